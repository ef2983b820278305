// CopyDelegate: juxtreq's writer of merge results when it was asked to wait
// ("-wait"): Juxtal calls it for the merges of the comparison it opened for
// this process. Like Juxtal's FileWriter, except that a failed copy is not
// logged here (Juxtal sees the answer). It also learns when the comparison
// ends, which ends the wait.
#pragma once

#include <atomic>

#include "juxtal/JuxtalCopyProtocol.h"

class CopyDelegate : public juxtal::JuxtalCopyProtocol {
  HV_CLASS(CopyDelegate, juxtal::JuxtalCopyProtocol)

 public:
  bool createDirectoryAtPath(const std::string& path) override;
  bool writeData(const HVData& data, const std::string& path) override;
  bool removeFileAtPath(const std::string& path) override;
  bool copyPath(const std::string& source, const std::string& destination) override;
  void comparisonDidEnd(const HVValue& fileSet) override;

  bool comparisonEnded() const { return ended_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> ended_{false};
};
