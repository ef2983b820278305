// JuxtalCopyProtocol: the file writes a merge needs. Juxtal calls the
// client's delegate when the comparison's set carries one ("CopyDelegate"),
// else its own FileWriter. Every operation answers true on success.
#pragma once

#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVValue.h"

namespace juxtal {

class JuxtalCopyProtocol : public HVObject {
  HV_CLASS(JuxtalCopyProtocol, HVObject)

 public:
  virtual bool createDirectoryAtPath(const std::string& path) = 0;
  virtual bool writeData(const HVData& data, const std::string& path) = 0;
  virtual bool removeFileAtPath(const std::string& path) = 0;
  virtual bool copyPath(const std::string& source, const std::string& destination) = 0;
  // Told once, when the comparison made for this client has ended (its
  // window closed, or a file comparison saved its merge). Optional: a
  // delegate that does not care ignores it.
  virtual void comparisonDidEnd(const HVValue& fileSet) {}
};

// Makes sure a directory exists: true when the path is a directory or could
// be made one, parents first.
bool directoryExistsOrCreate(const std::string& path);

}  // namespace juxtal
