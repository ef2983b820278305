// HVFileManager: every file-system operation of the suite on paths given as
// strings: attributes, directory listings and walks, trees (create, copy,
// move, remove), symbolic links, atomic writes, mapped reads and private
// temporary files. The core's file helpers, the project save thread, Juxtal's
// merges and the tools all go through it.
//
// Errors: nothing here raises. An operation answers false (or an empty
// optional) and, when the caller passes an HVFileError, fills it with the
// system error number, the path concerned and a readable message. The
// manager holds no state and may be used from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plinthar/HVMappedFile.h"
#include "plinthar/HVValue.h"

enum class HVFileType { Regular, Directory, SymbolicLink, Other };

struct HVFileAttributes {
  HVFileType type = HVFileType::Other;
  std::uint64_t size = 0;
  HVDate modificationDate;
  std::uint32_t permissions = 0;  // the mode's low 12 bits (07777)
  std::uint32_t ownerID = 0;
  std::uint32_t groupID = 0;
  std::uint64_t device = 0;  // file-system number
  std::uint64_t inode = 0;   // file number within it
  std::uint64_t linkCount = 0;
};

struct HVFileError {
  int code = 0;         // errno of the failing call
  std::string path;     // the path it was about
  std::string message;  // e.g. "cannot create directory /a/b: Permission denied"
};

class HVDirectoryEnumerator;

class HVFileManager {
 public:
  // The shared instance.
  static HVFileManager& defaultManager();

  // --- Attributes ---------------------------------------------------------
  // The attributes of the item itself (traverseLink false: a link is
  // described as a link) or of what a link points to (true).
  std::optional<HVFileAttributes> attributesOfItemAtPath(const std::string& path, bool traverseLink,
                                                         HVFileError* error = nullptr) const;
  // Whether something exists there, links followed (a dangling link does not
  // count); isDirectory tells whether it is a directory.
  bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;
  // Access tests for the effective user (root reads and writes anything).
  bool isReadableFileAtPath(const std::string& path) const;
  bool isWritableFileAtPath(const std::string& path) const;
  bool isExecutableFileAtPath(const std::string& path) const;
  // Whether the item (a link itself, not its target) could be removed: its
  // directory is writable and searchable and, when that directory is sticky,
  // the user owns the item or the directory.
  bool isDeletableFileAtPath(const std::string& path) const;
  // Sets the permission bits (07777) of the item itself. A symbolic link has
  // no permissions of its own: it is refused (its target is never changed).
  bool changePermissions(const std::string& path, std::uint32_t permissions, HVFileError* error = nullptr) const;

  // --- Directories --------------------------------------------------------
  // The names in a directory in byte order, without "." and "..".
  std::optional<std::vector<std::string>> directoryContentsAtPath(const std::string& path,
                                                                  HVFileError* error = nullptr) const;
  // A depth-first walk below a directory (see HVDirectoryEnumerator); null
  // when the path is not a directory that can be read.
  std::unique_ptr<HVDirectoryEnumerator> enumeratorAtPath(const std::string& path, bool followLinks = false,
                                                          HVFileError* error = nullptr) const;
  // Creates the directory with the mode (less the umask). With intermediates
  // the missing parents are made too and an existing directory is success;
  // without, the parent must exist and the path must not.
  bool createDirectoryAtPath(const std::string& path, bool withIntermediates, std::uint32_t mode = 0777,
                             HVFileError* error = nullptr) const;

  // --- Trees --------------------------------------------------------------
  // Copies a file, link or whole directory tree to a destination that must
  // not exist. Links are copied as links; permissions and modification
  // dates are kept. A directory is never copied into itself. On failure
  // everything the copy created is removed again; what was already at the
  // destination is never touched.
  bool copyPath(const std::string& source, const std::string& destination, HVFileError* error = nullptr) const;
  // Moves (renames) to a destination that must not exist; across file
  // systems the tree is copied and the source then removed. When the copy
  // fails the source is untouched; when removing the source fails, false is
  // answered and both copies are left in place (nothing is lost).
  bool movePath(const std::string& source, const std::string& destination, HVFileError* error = nullptr) const;
  // Removes a file, link or directory tree. A link is removed, never
  // followed, at any depth, so nothing outside the tree is touched. Goes on
  // after an entry that cannot be removed and answers false at the end.
  bool removePath(const std::string& path, HVFileError* error = nullptr) const;

  // --- Links and the current directory -----------------------------------
  bool createSymbolicLinkAtPath(const std::string& path, const std::string& destination,
                                HVFileError* error = nullptr) const;
  // The text of the link (as stored, not resolved).
  std::optional<std::string> destinationOfSymbolicLinkAtPath(const std::string& path,
                                                             HVFileError* error = nullptr) const;
  bool changeCurrentDirectoryPath(const std::string& path, HVFileError* error = nullptr) const;
  std::string currentDirectoryPath() const;

  // --- Contents -----------------------------------------------------------
  std::optional<HVData> contentsAtPath(const std::string& path, HVFileError* error = nullptr) const;
  // Creates or replaces the file with the data, atomically (writeAtomically).
  bool createFileAtPath(const std::string& path, const HVData& contents,
                        std::optional<std::uint32_t> permissions = std::nullopt, HVFileError* error = nullptr) const;
  // Writes a temporary file in the same directory (created exclusively),
  // syncs it and renames it over the path. Readers see the old or the new
  // contents, never a part. On failure the old file is intact and no
  // temporary file is left. A replaced file keeps its permissions (unless
  // given); a new one gets 0666 less the umask. When the path is a symbolic
  // link, the file it points to is replaced and the link is kept.
  bool writeAtomically(const std::string& path, std::string_view bytes,
                       std::optional<std::uint32_t> permissions = std::nullopt, HVFileError* error = nullptr) const;
  // The name writeAtomically's temporary file for the path begins with
  // (beside it, followed by six random characters): for removing those a
  // killed writer left.
  static std::string temporaryPrefixFor(const std::string& path);
  // The whole file mapped read-only.
  std::optional<HVMappedFile> mappedContentsAtPath(const std::string& path, HVFileError* error = nullptr) const {
    return HVMappedFile::map(path, error);
  }

  // --- Temporary files ----------------------------------------------------
  // The user's private temporary directory, "<TMPDIR or /tmp>/hvtmp-<uid>",
  // made with mode 0700 when missing and checked to be a real directory owned
  // by the user and closed to others. Empty (and error set) when it cannot be
  // made safe, for instance when another user owns that name.
  std::string temporaryDirectory(HVFileError* error = nullptr) const;
  // A new file there named prefix + six random characters + suffix, created
  // exclusively with mode 0600. The descriptor goes to fd when given (the
  // caller closes it), else it is closed.
  std::optional<std::string> createTemporaryFile(const std::string& prefix, const std::string& suffix = "",
                                                 int* fd = nullptr, HVFileError* error = nullptr) const;
  // A new directory there (mode 0700) named prefix + six random characters.
  std::optional<std::string> createTemporaryDirectory(const std::string& prefix, HVFileError* error = nullptr) const;
};
