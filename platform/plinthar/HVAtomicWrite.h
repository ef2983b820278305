// Private helper of the archiver and the user defaults: replaces a file
// atomically (temporary file in the same directory, fsync, rename). Other
// code writes files through HVFileManager.
#pragma once

#include <string>
#include <string_view>

namespace hv_detail {
// Creates missing parent directories (mode 0755) when asked. The new file
// keeps the mode of the file it replaces, else gets `mode`. Answers false
// (errno set, the old file untouched) on failure.
bool writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0644,
                         bool createDirs = false);
// Creates a directory and its missing parents (mode 0755).
bool createDirectories(const std::string& dir);
// The whole file, or false when it cannot be read.
bool readWholeFile(const std::string& path, std::string& bytes);
}  // namespace hv_detail
