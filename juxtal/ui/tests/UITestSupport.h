// Shared fixture of Juxtal's window tests: a fresh headless window server, a
// test clock, defaults in a private home, an alert recorder that answers for
// the user, and the application controller; plus a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "juxtal/DiffController.h"
#include "juxtal/FileSet.h"
#include "juxtal/ui/DiffAppController.h"
#include "juxtal/ui/FileDiffController.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWindowServer.h"
#include "panelor/backend/headless/HVHeadlessServer.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVClock.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVUserDefaults.h"

namespace jxui {

// Reads the bytes unchanged, and gives an empty string when the file can't be opened.
inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "p1\np2\n..." for the numbers from..to-1, each line naming its number.
inline std::string numbered(int from, int to, const std::string& tag = "line") {
  std::string s;
  for (int i = from; i < to; ++i) s += tag + " " + std::to_string(i) + "\n";
  return s;
}

// Tests drive the windows through controller_, set answers, savePath and mergeDirectory to play
// the user, and read alerts to see what was asked. SetUp replaces process-wide state such as HOME,
// the window server, the clock and the alert handler, so tests built on it can't run side by side
// in one process.
class JuxtalUITest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = HVFileManager::defaultManager().createTemporaryDirectory("jxui-test");
    ASSERT_TRUE(dir);
    home_ = *dir;
    // The value is copied into a string because the pointer from getenv may not survive the setenv
    // below.
    oldHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    // HOME must change before the defaults are reset, so that the defaults used by the test belong
    // to the temporary home.
    setenv("HOME", home_.c_str(), 1);
    HVUserDefaults::resetStandardUserDefaults();
    HVBundle::setMainBundlePath(JX_APP_DIR);
    auto server = std::make_unique<HVHeadlessServer>();
    // The plain pointer is taken before ownership moves to the window system; tests use it to
    // query the server, for example for its beep count.
    server_ = server.get();
    HVSetWindowServer(std::move(server));
    clock_ = std::make_shared<HVTestClock>();
    HVRunLoop::currentRunLoop()->setClock(clock_);
    // Answers are used up in order, and an alert beyond the last one gets the default return. With
    // answers = {HVAlertOtherReturn}, the first alert gets that value and the second the default.
    // The handler captures this, so it must not outlive the fixture.
    previousAlert_ = HVSetAlertHandler([this](const HVAlertRequest& r) {
      alerts.push_back(r);
      if (nextAnswer_ < answers.size()) return answers[nextAnswer_++];
      return HVAlertDefaultReturn;
    });
    app_ = HVApplication::sharedApplication();
    controller_ = HVMake<juxtal::ui::DiffAppController>();
    juxtal::ui::setDiffController(controller_.get());
    // Both runners read their member when called, so a test can set it at any time before the
    // panel would open; left unset, it yields no path.
    controller_->setSavePanelRunner([this]() -> std::optional<std::string> { return savePath; });
    controller_->setMergeDirectoryRunner([this](bool) -> std::optional<std::string> { return mergeDirectory; });
  }

  void TearDown() override {
    // Walks a copy of the list, so that closing a window may change the controller's own list
    // without disturbing the loop.
    for (const auto& w : std::vector<HVRef<HVObject>>(controller_->differs()))
      if (auto* f = dynamic_cast<juxtal::ui::FileDiffController*>(w.get())) {
        // The edited mark is cleared first so that closing has no unsaved merge to ask about.
        f->window()->setDocumentEdited(false);
        f->close();
      }
    // The global pointer is cleared before the controller is released, so it never points at a
    // dead object.
    juxtal::ui::setDiffController(nullptr);
    controller_ = nullptr;
    HVApplication::releaseSharedApplication();
    HVSetAlertHandler(previousAlert_);
    // Pending work is run off while the test clock and the temporary home still exist.
    HVRunLoop::currentRunLoop()->runUntilIdle();
    HVRunLoop::currentRunLoop()->setClock(nullptr);
    HVUserDefaults::resetStandardUserDefaults();
    HVBundle::setMainBundlePath("");
    setenv("HOME", oldHome_.c_str(), 1);
    // With an error code, a failed removal doesn't throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  std::string path(const std::string& rel) const { return home_ + "/" + rel; }
  std::string write(const std::string& rel, const std::string& bytes) const {
    const std::string p = path(rel);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  // A file comparison window of two texts (and an ancestor when given).
  HVRef<juxtal::ui::FileDiffController> compare(const std::string& left, const std::string& right,
                                                const std::string& ancestor = "", const std::string& merge = "") {
    // The file names are fixed, so a second call in the same test overwrites the files of the
    // first.
    const std::string a = write("cmp/left.txt", left), b = write("cmp/right.txt", right);
    std::optional<std::string> x;
    // An empty string means no ancestor at all, so an empty ancestor file can't be asked for this
    // way.
    if (!ancestor.empty()) x = write("cmp/ancestor.txt", ancestor);
    std::optional<std::string> m;
    if (!merge.empty()) m = merge;
    HVRef<HVObject> w = controller_->engine().doDiffForFileSet(juxtal::dictionaryForFiles(a, b, x, m, ""));
    return HVCast<juxtal::ui::FileDiffController>(w);
  }

  HVHeadlessServer* server_ = nullptr;
  HVApplication* app_ = nullptr;
  std::shared_ptr<HVTestClock> clock_;
  HVRef<juxtal::ui::DiffAppController> controller_;
  std::vector<HVAlertRequest> alerts;
  std::vector<int> answers;
  std::optional<std::string> savePath;
  std::optional<std::string> mergeDirectory;
  std::string home_;

 private:
  std::string oldHome_;
  HVAlertHandler previousAlert_;
  // Index of the next unused answer; it only moves forward, so a test that assigns answers again
  // after an alert must allow for those already used.
  std::size_t nextAnswer_ = 0;
};

}  // namespace jxui
