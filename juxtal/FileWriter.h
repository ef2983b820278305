// FileWriter: Juxtal's own writer of merge results on the local file system,
// used when a comparison's set has no client copy delegate.
#pragma once

#include "juxtal/JuxtalCopyProtocol.h"

namespace juxtal {

class FileWriter : public JuxtalCopyProtocol {
  HV_CLASS(FileWriter, JuxtalCopyProtocol)

 public:
  // The single instance, made on first use.
  static HVRef<FileWriter> shared();

  bool createDirectoryAtPath(const std::string& path) override;
  // Parent made sure of, then written through a temporary file and a rename.
  bool writeData(const HVData& data, const std::string& path) override;
  // The file, or the whole tree.
  bool removeFileAtPath(const std::string& path) override;
  // Parent made sure of, then the file or tree copied (the destination must
  // not exist); a failure is logged "couldn't copy %@ to %@ (%@)" and
  // answered false.
  bool copyPath(const std::string& source, const std::string& destination) override;
};

}  // namespace juxtal
