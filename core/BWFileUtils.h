// File helpers of Brimwork: copies, moves, renames and removals with boolean
// results, the standard permissions for written files, a cached existence
// test, text-file tests and the link to the workspace. None of them raises.
#pragma once

#include <functional>
#include <string>
#include <vector>

class HVImage;
struct HVPoint;
class HVObject;

// Standard permissions (0777 or 0666 less the umask, by whether any execute
// bit is set) on a file, or on every entry below a directory.
bool ZRSetStandardProtection(const std::string& path);
// The canonical form of a path: standardised, then links resolved.
std::string ZRRealPath(const std::string& path);

bool ZRDoesPathExistLazy(const std::string& path);
bool ZRDoesFileExistLazy(const std::string& directory, const std::string& name);
bool ZRResetFilePresenceTable();

bool BWCopyFiles(const std::string& sourceDirectory, const std::string& sourceName,
                 const std::string& targetDirectory, const std::string& targetName);
bool ZRIsFileWritable(const std::string& path);
bool ZRsameInodes(const std::string& a, const std::string& b);
bool ZRMoveFiles(const std::string& sourceDirectory, const std::string& targetDirectory,
                 const std::vector<std::string>& names);
bool ZRCopyFiles(const std::string& sourceDirectory, const std::string& targetDirectory,
                 const std::vector<std::string>& names);
bool ZRCopyFile(const std::string& sourceDirectory, const std::string& targetDirectory, const std::string& name);
bool ZRRenameFile(const std::string& directory, const std::string& oldName, const std::string& newName);
bool ZRMakeDirectory(const std::string& path);
bool ZRRemoveFile(const std::string& path);
bool ZRRemoveDirFiles(const std::string& directory, const std::vector<std::string>& names);
// directory joined with file.
std::string ZRCatDirFile(const std::string& directory, const std::string& file);

// The workspace.
bool ZRDidFileSystemChange();
bool ZRNotifyFileSystemChanged();
bool ZRwmOpenDirFile(const std::string& directory, const std::string& name);
bool ZRwmSelectDirFile(const std::string& directory, const std::string& name);
bool ZRwmOpenDirFileAndSlideImage(const std::string& directory, const std::string& name, HVImage* image,
                                  const HVPoint& point, HVObject* view);

// How the workspace is reached; the UI layer fills it in when the
// application starts. Without one, opening and selecting answer false and the
// file-system change flag is kept here.
struct BWWorkspaceLink {
  std::function<bool(const std::string& path)> openFile;
  std::function<bool(const std::string& path, const std::string& rootPath)> selectFile;
  std::function<bool(const std::string& path, HVImage* image, const HVPoint& point, HVObject* view)> openFileSlidingImage;
  std::function<bool()> fileSystemChanged;
  std::function<void()> noteFileSystemChanged;
};
void BWSetWorkspaceLink(BWWorkspaceLink link);

// Text tests: the first 8092 bytes, or the whole file, hold no byte above 127.
bool AppearsToBeAscii(const std::string& path);
bool ZRIsAsciiFile(const std::string& path);
// Whether the path's extension is one of the default uneditableExtensions
// (read once, "p exe dll o obj a lib" when missing).
bool excludeFileFromViewing(const std::string& path);
