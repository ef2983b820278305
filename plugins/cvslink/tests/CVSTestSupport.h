// A private home, a CVS repository made with the real cvs, and work areas
// checked out of it, for the adaptor's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "bwscm/SCMCommandRunner.h"
#include "bwscm/SCMController.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVUserDefaults.h"
#include "plugins/cvslink/CVSAdaptor.h"

// Builds a throwaway home, a CVS repository and a work area for a test, and takes them down again.
// SetUp looks for cvs, points the environment into a temporary root, resets the shared defaults
// and controller, then imports five small files as module mod and checks them out into work_.
// Tests act through perform(), which goes by way of the controller, while run() calls cvs directly
// to prepare a situation. Environment, defaults and controller are shared by the whole process, so
// two of these fixtures cannot be active at once.
inline std::string findCvs() {
  for (const char* p : {"/usr/bin/cvs", "/usr/local/bin/cvs", "/bin/cvs"})
    if (access(p, X_OK) == 0) return p;
  return {};
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// but nothing is thrown.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CVSRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cvs_ = findCvs();
    // The skip comes before root_ is set, so TearDown returns at once and leaves the environment
    // as it was.
    if (cvs_.empty()) GTEST_SKIP() << "cvs is not installed";
    auto dir = HVFileManager::defaultManager().createTemporaryDirectory("cvslink");
    ASSERT_TRUE(dir);
    root_ = *dir;
    if (const char* h = std::getenv("HOME")) oldHome_ = h;
    if (const char* c = std::getenv("CVSROOT")) oldRoot_ = c;
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
    repository_ = root_ + "/repo";
    setenv("CVSROOT", repository_.c_str(), 1);
    HVUserDefaults::resetStandardUserDefaults();
    HVUserDefaults::standardUserDefaults()->registerDefaults(
        {{"CVSDefaults", HVValue(HVDictionary{{"path", HVValue(cvs_)}})}});
    CVSAdaptor::resetForTesting();
    SCMController::sharedInstance().resetForTesting();
    ASSERT_TRUE(SCMController::sharedInstance().registerAdaptorClass(CVSAdaptor::staticClass()));
    // Borrowed from the controller, which was reset just before, so the front entry is the class
    // registered above. TearDown resets the controller again, and the pointer must not be used
    // after that.
    adaptor_ = SCMController::sharedInstance().adaptors().front().get();

    run({"init"}, root_);
    HVFileManager::defaultManager().createDirectoryAtPath(root_ + "/import", true);
    for (const char* f : {"a.c", "b.c", "c.c", "d.c", "f.c"})
      writeFile(root_ + "/import/" + f, std::string("line one of ") + f + "\nline two\nline three\n");
    // cvs import takes the tree of the directory it runs in. The arguments after the message are
    // the module, the vendor tag and the release tag.
    run({"-Q", "import", "-m", "start", "mod", "vendor", "start"}, root_ + "/import");
    work_ = checkout("work");
  }

  void TearDown() override {
    if (root_.empty()) return;
    HVFileManager::defaultManager().removePath(root_);
    if (oldHome_) setenv("HOME", oldHome_->c_str(), 1);
    if (oldRoot_)
      setenv("CVSROOT", oldRoot_->c_str(), 1);
    else
      unsetenv("CVSROOT");
    unsetenv("XDG_STATE_HOME");
    HVUserDefaults::resetStandardUserDefaults();
    SCMController::sharedInstance().resetForTesting();
  }

  // cvs itself, outside the adaptor, for setting the scene.
  SCMCommandResult run(const std::vector<std::string>& args, const std::string& dir) {
    SCMCommandResult r = SCMCommandRunner::run(cvs_, args, {}, dir);
    // A failed command is recorded but does not stop the test, so later failures may only be its
    // consequences.
    EXPECT_EQ(r.status, 0) << r.errorOutput;
    return r;
  }
  std::string checkout(const std::string& name) {
    run({"-Q", "checkout", "-d", name, "mod"}, root_);
    return root_ + "/" + name;
  }
  std::string at(const std::string& name) const { return work_ + "/" + name; }
  std::uint32_t bits(const std::string& path) {
    const SCMFileStatus* s = SCMController::sharedInstance().statusTable().statusForFile(path);
    return s ? s->bits() : 0xdead;
  }
  bool perform(SCMOperation op, const SCMFiles& files, const HVDictionary& options = {}) {
    return SCMController::sharedInstance().perform(op, files, options);
  }

  std::string cvs_, root_, repository_, work_;
  std::optional<std::string> oldHome_, oldRoot_;
  SCMAdaptor* adaptor_ = nullptr;
};
