// An image read from a file named by a path, for icons and pictures that
// Brimwork finds by path rather than by name.
#pragma once

#include <string>

#include "dps/HVImage.h"

// The picture of the file; null when the file cannot be read as one.
HVRef<HVImage> BWImageFromFile(const std::string& path);
