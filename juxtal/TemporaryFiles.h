// TemporaryFiles: where filter outputs, substituted contents and the word
// comparison's token files go: exclusive files in the user's private
// temporary directory (mode 0700), and a per-comparison list of files to
// delete.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plinthar/HVClass.h"

namespace juxtal {

// The user's private temporary directory (the file manager's).
const std::string& privateTemporaryDirectory();

// Creates a new file named after base (its last component, a period and six
// random characters) in the private directory, exclusively, with the given
// bytes; written through a temporary file and a rename when atomic. Nothing
// when it cannot be made.
std::optional<std::string> writeTemporaryFile(const std::string& base, std::string_view bytes, bool atomic = false);

// The files a comparison made, deleted when it ends: by processFilesToDelete
// or when the list goes away with the comparison that holds it. Adding and
// deleting are guarded by the list's own lock (the walk thread adds too).
class TemporaryFileList : public HVObject {
  HV_CLASS(TemporaryFileList, HVObject)

 public:
  ~TemporaryFileList() override;
  void add(const std::string& path);
  void processFilesToDelete();
  std::vector<std::string> paths() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> paths_;
};

}  // namespace juxtal
