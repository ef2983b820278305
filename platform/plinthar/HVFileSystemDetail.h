// Helpers shared by the file manager, the directory enumerator and the mapped
// file; not for use outside the layer.
#pragma once

#include <sys/stat.h>

#include <string>

#include "plinthar/HVFileManager.h"

namespace hv_detail {

HVFileAttributes attributesFromStat(const struct stat& st);
// Fills error (when given) from errno value code; answers false.
bool fail(HVFileError* error, int code, const std::string& path, const std::string& what);
// "dir/name", without doubling a "/".
std::string joinPath(const std::string& dir, const std::string& name);
// Sorted names in an open directory (without "." and ".."); takes over and
// closes the descriptor. False (errno set) when reading fails.
bool readNames(int dirfd, std::vector<std::string>& names);

}  // namespace hv_detail
