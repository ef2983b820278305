// Test helpers for documents: Brimwork's application and controller on the
// headless server in a private home, the document services installed, the
// autosave directory inside that home, and alerts answered from a script.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/BWDefaults.h"
#include "core/tests/BrimworkTestSupport.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVRunLoop.h"
#include "projects/FileEditor.h"

// Answers alerts in turn from `script` (the default button once it runs
// out) and records every message.
struct ScriptedAlerts {
  std::deque<int> script;
  std::vector<std::string> asked;
  HVAlertHandler old;
  ScriptedAlerts() {
    old = HVSetAlertHandler([this](const HVAlertRequest& r) {
      asked.push_back(r.message);
      if (script.empty()) return HVAlertDefaultReturn;
      int a = script.front();
      script.pop_front();
      return a;
    });
  }
  ~ScriptedAlerts() { HVSetAlertHandler(old); }
  bool saw(const std::string& text) const {
    for (const auto& m : asked)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  ::chmod(path.c_str(), mode);
}

inline mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_ = std::make_unique<BrimworkFixture>();
    state_ = std::make_unique<ScopedEnv>("XDG_STATE_HOME", nullptr);
    app_ = fixture_->makeApplication();
    controller_ = dynamic_cast<EditManager*>(app_->delegate());
    BWInstallDocuments();
    alerts_ = std::make_unique<ScriptedAlerts>();
    dir_ = fixture_->home() + "/src";
    HVFileManager::defaultManager().createDirectoryAtPath(dir_, true);
  }
  void TearDown() override {
    alerts_.reset();
    state_.reset();
    fixture_.reset();
  }
  // A file of the test's source directory with these bytes.
  std::string file(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    std::string p = dir_ + "/" + name;
    writeFile(p, bytes, mode);
    return p;
  }
  FileEditor* docFor(const std::string& path) {
    return dynamic_cast<FileEditor*>(controller_->findEditorForFile(path));
  }
  // Opens the file in a window; its view.
  HVTextView* open(const std::string& path) { return controller_->openFileNamed(path); }
  // Types through the view, as a user would (the document may refuse).
  bool type(HVTextView* view, unsigned at, const std::u16string& text, unsigned replacing = 0) {
    return view->replaceCharactersInRange(HVRange{at, replacing}, text);
  }
  ScriptedAlerts& alerts() {
    if (!alerts_) alerts_ = std::make_unique<ScriptedAlerts>();
    return *alerts_;
  }
  std::string autosaveDir() const { return fixture_->home() + "/.local/state/Brimwork/autosave"; }

  std::unique_ptr<BrimworkFixture> fixture_;
  std::unique_ptr<ScopedEnv> state_;
  std::unique_ptr<ScriptedAlerts> alerts_;
  EditManagerApplication* app_ = nullptr;
  EditManager* controller_ = nullptr;
  std::string dir_;
};
