// Test helpers for Brimwork's start-up: a private home directory (so the
// user's defaults and key bindings stay out), a fresh headless window server
// and a shared application of Brimwork's class with its controller.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/EditManager.h"
#include "core/EditManagerApplication.h"
#include "panelor/HVApplication.h"
#include "panelor/HVKeyBindingManager.h"
#include "panelor/HVWindowServer.h"
#include "panelor/backend/headless/HVHeadlessServer.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVUserDefaults.h"
#include "testsupport/HVTestLog.h"
#include "testsupport/HVTestScoped.h"

// Kept under the name the Brimwork tests know it by.
using ScopedEnv = HVTestScopedEnv;

// Runs a test inside its own home directory with the built application as
// main bundle and a headless server; everything is put back afterwards.
class BrimworkFixture {
 public:
  BrimworkFixture() : session_("HVSESSIONNAME", nullptr), testSession_("TEST_HVSESSIONNAME", nullptr) {
    HVFileManager& fm = HVFileManager::defaultManager();
    home_ = *fm.createTemporaryDirectory("bw-startup");
    oldHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home_.c_str(), 1);
    // Names this test registers stay among its own, away from other test
    // programs and from a Brimwork the user runs.
    runtime_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", home_.c_str());
    HVUserDefaults::resetStandardUserDefaults();
    HVApplication::releaseSharedApplication();
    auto server = std::make_unique<HVHeadlessServer>();
    server_ = server.get();
    HVSetWindowServer(std::move(server));
    HVBundle::setMainBundlePath(BW_APP_DIR);
    keys_ = HVKeyBindingManager::sharedManager().dictionary();
    processName_ = HVProcessInfo::processInfo().processName();
    EditManagerApplication::resetFirstRunForTesting();
  }
  ~BrimworkFixture() {
    if (auto* app = EditManagerApplication::shared())
      if (EditManager* em = app->editManager()) em->closeConnections();
    HVApplication::releaseSharedApplication();
    HVKeyBindingManager::sharedManager().setDictionary(keys_);
    HVProcessInfo::processInfo().setProcessName(processName_);
    const char* argv[] = {"core_tests", nullptr};
    HVProcessInfo::setArguments(1, argv);
    HVBundle::setMainBundlePath("");
    setenv("HOME", oldHome_.c_str(), 1);
    HVUserDefaults::resetStandardUserDefaults();
    runtime_.reset();
    HVFileManager::defaultManager().removePath(home_);
  }
  const std::string& home() const { return home_; }
  HVHeadlessServer* server() const { return server_; }

  // Brimwork's application with a controller made and set up, not yet run.
  EditManagerApplication* makeApplication() {
    auto* app = static_cast<EditManagerApplication*>(
        HVApplication::sharedApplicationOfClass(EditManagerApplication::staticClass()));
    controller_ = HVMake<EditManager>();
    controller_->init();
    app->setDelegate(controller_.get());
    return app;
  }

 private:
  ScopedEnv session_, testSession_;
  std::unique_ptr<ScopedEnv> runtime_;
  std::string home_, oldHome_, processName_;
  HVHeadlessServer* server_ = nullptr;
  HVDictionary keys_;
  HVRef<EditManager> controller_;
};
