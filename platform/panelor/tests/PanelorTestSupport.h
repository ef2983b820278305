// Shared fixture of the panelor tests: a fresh headless window server, a
// test clock on the main run loop, defaults in a private home, and no
// shared application left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "panelor/HVApplication.h"
#include "panelor/HVWindowServer.h"
#include "panelor/backend/headless/HVHeadlessServer.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVClock.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVUserDefaults.h"

class PanelorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = HVFileManager::defaultManager().createTemporaryDirectory("panelor-test");
    ASSERT_TRUE(dir);
    home_ = *dir;
    oldHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home_.c_str(), 1);
    HVUserDefaults::resetStandardUserDefaults();
    auto server = std::make_unique<HVHeadlessServer>();
    server_ = server.get();
    HVSetWindowServer(std::move(server));
    clock_ = std::make_shared<HVTestClock>();
    HVRunLoop::currentRunLoop()->setClock(clock_);
    // No panel is ever shown for an alert in these tests unless one asks.
    previousAlert_ = HVSetAlertHandler([](const HVAlertRequest&) { return HVAlertDefaultReturn; });
    app_ = HVApplication::sharedApplication();
  }

  void TearDown() override {
    HVApplication::releaseSharedApplication();
    HVSetAlertHandler(previousAlert_);
    HVRunLoop::currentRunLoop()->runUntilIdle();
    HVRunLoop::currentRunLoop()->setClock(nullptr);
    HVUserDefaults::resetStandardUserDefaults();
    setenv("HOME", oldHome_.c_str(), 1);
    if (!std::getenv("PANELOR_KEEP_OUTPUT")) HVFileManager::defaultManager().removePath(home_);
  }

  std::string outputPath(const std::string& name) const { return home_ + "/" + name; }

  HVHeadlessServer* server_ = nullptr;
  HVApplication* app_ = nullptr;
  std::shared_ptr<HVTestClock> clock_;
  std::string home_;
  std::string oldHome_;
  HVAlertHandler previousAlert_;
};
