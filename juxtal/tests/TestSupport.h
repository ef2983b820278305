// Helpers of the Juxtal tests: a temporary directory, files, a recorder of
// alerts that answers for the user, and a fake window factory.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "juxtal/ComparisonUI.h"
#include "plinthar/HVAlertPanel.h"

namespace jxtest {

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X's in place, so it needs the writable buffer of t and not a
    // constant string.
    std::string t = (std::filesystem::temp_directory_path() / "jxtest-XXXXXX").string();
    path_ = mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    // A test may have taken rights away from the directory, and remove_all could then not list or
    // empty it. Both calls report through ec, so the destructor does not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  std::string path(const std::string& rel = "") const { return rel.empty() ? path_ : path_ + "/" + rel; }
  std::string write(const std::string& rel, const std::string& bytes) const {
    const std::string p = path(rel);
    // An ofstream does not create directories: write("x/y.txt", ...) needs x to be there first.
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string script(const std::string& rel, const std::string& body) const {
    const std::string p = write(rel, "#!/bin/sh\n" + body);
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p;
  }

 private:
  std::string path_;
};

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Records every alert and answers with the next scripted answer (the
// default button when the script has run out).
class AlertRecorder {
 public:
  AlertRecorder() {
    // The handler captures this, so the recorder must stay at its address until the destructor
    // puts the previous handler back. Recorders that overlap must end in the reverse order of
    // their making.
    previous_ = HVSetAlertHandler([this](const HVAlertRequest& r) {
      alerts.push_back(r);
      if (next_ < answers.size()) return answers[next_++];
      return HVAlertDefaultReturn;
    });
  }
  ~AlertRecorder() { HVSetAlertHandler(previous_); }
  std::vector<HVAlertRequest> alerts;
  std::vector<int> answers;

 private:
  std::size_t next_ = 0;
  HVAlertHandler previous_;
};

class FakeUI : public juxtal::ComparisonUI {
 public:
  struct Opened {
    std::string kind;
    HVValue set;
  };
  std::vector<Opened> opened;
  bool loads = true;
  std::string pasteboard;

  OpenResult openDirectoryComparison(const HVValue& set) override { return open("directory", set); }
  OpenResult openFileComparison(const HVValue& set) override { return open("file", set); }
  bool putStringOnPasteboard(const std::string& text) override {
    pasteboard = text;
    return true;
  }

 private:
  OpenResult open(const std::string& kind, const HVValue& set) {
    // With loads set to false the caller sees a window that could not be loaded, and nothing is
    // added to opened.
    if (!loads) return {false, {}};
    opened.push_back({kind, set});
    return {true, HVMake<HVObject>()};
  }
};

}  // namespace jxtest
