/*
 * Carries out merge writes on the local disk and publishes the same operations as selectors for
 * callers in other processes. writeData and copyPath first make sure that the destination's parent
 * exists, and give up with false if it cannot be made. The selector table at the end unpacks the
 * arguments and calls the virtual methods of JuxtalCopyProtocol, so it serves any subclass and not
 * just FileWriter.
 */
#include "juxtal/FileWriter.h"

#include <cerrno>
#include <sys/stat.h>

#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"

namespace juxtal {

bool directoryExistsOrCreate(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  // An existing path settles the answer at once: a plain file in the way gives false and is left
  // alone.
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::string parent = HVPathByDeletingLastComponent(path);
  // Parents are made first: for /a/b/c with only /a present, the recursion makes /a/b, then
  // /a/b/c. It stops at a path that is its own parent or has none, which would otherwise recurse
  // without end.
  if (!parent.empty() && parent != path && !directoryExistsOrCreate(parent)) return false;
  // Another thread or process may create the directory between the stat above and this call, so
  // EEXIST is success if a directory is there now. The process umask narrows the mode 0777.
  return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

HVRef<FileWriter> FileWriter::shared() {
  // A local static is initialized once, even when several threads make the first call together.
  static HVRef<FileWriter> writer = HVMake<FileWriter>();
  return writer;
}

bool FileWriter::createDirectoryAtPath(const std::string& path) {
  return HVFileManager::defaultManager().createDirectoryAtPath(path, false);
}

bool FileWriter::writeData(const HVData& data, const std::string& path) {
  const std::string parent = HVPathByDeletingLastComponent(path);
  // An empty parent means a bare file name, which needs no directory made.
  if (!parent.empty() && !directoryExistsOrCreate(parent)) return false;
  return HVFileManager::defaultManager().writeAtomically(
      path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

bool FileWriter::removeFileAtPath(const std::string& path) { return HVFileManager::defaultManager().removePath(path); }

bool FileWriter::copyPath(const std::string& source, const std::string& destination) {
  const std::string parent = HVPathByDeletingLastComponent(destination);
  if (!parent.empty() && !directoryExistsOrCreate(parent)) return false;
  // Filled in by the failed copy; its message goes only to the log, as the caller gets just false.
  HVFileError error;
  if (!HVFileManager::defaultManager().copyPath(source, destination, &error)) {
    HVLog("couldn't copy %@ to %@ (%@)", source, destination, error.message);
    return false;
  }
  return true;
}

// The copy operations as other processes reach them (selectors of two
// arguments take an array).
HV_CLASS_DEFINE_NAMED(
    JuxtalCopyProtocol, "JuxtalCopyProtocol",
    {"createDirectoryAtPath:",
     [](HVObject& self, const HVValue& path) {
       return HVValue(static_cast<JuxtalCopyProtocol&>(self).createDirectoryAtPath(path.stringValue()));
     }},
    {"writeData:toPath:",
     [](HVObject& self, const HVValue& args) {
       // The arguments come from outside, so their count and the data type are checked before use;
       // a malformed call is answered like a failed write.
       if (args.count() != 2 || !args.at(0).isData()) return HVValue(false);
       return HVValue(static_cast<JuxtalCopyProtocol&>(self).writeData(args.at(0).data(), args.at(1).stringValue()));
     }},
    {"removeFileAtPath:",
     [](HVObject& self, const HVValue& path) {
       return HVValue(static_cast<JuxtalCopyProtocol&>(self).removeFileAtPath(path.stringValue()));
     }},
    {"copyPath:toPath:",
     [](HVObject& self, const HVValue& args) {
       if (args.count() != 2) return HVValue(false);
       return HVValue(
           static_cast<JuxtalCopyProtocol&>(self).copyPath(args.at(0).stringValue(), args.at(1).stringValue()));
     }},
    {"comparisonDidEnd:",
     [](HVObject& self, const HVValue& set) {
       static_cast<JuxtalCopyProtocol&>(self).comparisonDidEnd(set);
       // There is no result to report, so an empty value goes back instead of a truth value.
       return HVValue();
     }})
HV_CLASS_DEFINE_NAMED(FileWriter, "FileWriter")

}  // namespace juxtal
