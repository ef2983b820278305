// grayAttributedString: a text drawn in dark gray (the look of disabled or
// secondary entries in lists). One shared attributed string per distinct
// text, kept for the life of the process. Main thread only.
#pragma once

#include <string>

#include "panelor/text/HVAttributedString.h"

HVRef<HVAttributedString> grayAttributedString(const std::string& text);
