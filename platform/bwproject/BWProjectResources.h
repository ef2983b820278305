// The framework's data files (the key table and one table per project
// type), built into the library so that every program finds them without
// an installation. Used by BWProject and BWProjectType only.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

// The key table (Keys.plist).
std::string_view BWProjectKeyTableText();
// (file name, text) of every project type table, in file-name order.
const std::vector<std::pair<std::string_view, std::string_view>>& BWProjectTypeTableTexts();
