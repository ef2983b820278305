// PageReport: what folioscan prints for one page of the file: the page's
// virtual address and the defined symbols on it, or why there are none.
#pragma once

#include <cstdint>
#include <string>

#include "MachImage.h"

// File page N starts at the virtual address (N + 1) x pageSize (the text
// segment of an executable starts one page above address 0).
std::string reportPage(long long page, std::uint64_t pageSize, const MachImage& image);
