// The layer itself on the SDL window server of a fresh Xvfb, for tests that
// drive the server in this process. DISPLAY and the server choice are put
// back, the application released and the directory removed when it goes.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "panelor/HVApplication.h"
#include "panelor/HVWindowServer.h"
#include "panelor/backend/sdl/HVSDLServer.h"
#include "panelor/backend/sdl/testing/XDesktop.h"
#include "plinthar/HVFileManager.h"

class InProcessSDL {
 public:
  InProcessSDL() = default;
  InProcessSDL(const InProcessSDL&) = delete;
  InProcessSDL& operator=(const InProcessSDL&) = delete;

  // Empty when Xvfb runs, else why the test is skipped.
  std::string start(const std::string& name) {
    std::string xvfb = xdesktop::findProgram("Xvfb");
    if (xvfb.empty()) return "Xvfb is not installed";
    dir_ = HVFileManager::defaultManager().createTemporaryDirectory(name);
    if (!dir_) return "no temporary directory";
    return x_.start(xvfb, *dir_);
  }
  // The application, made anew, on the SDL server of that display; false
  // when SDL cannot open it or the layer chose another server.
  bool useSDL() {
    if (const char* d = std::getenv("DISPLAY")) oldDisplay_ = d;
    setenv("DISPLAY", x_.name.c_str(), 1);
    if (!HVSDLServerAvailable()) return false;
    setenv("HV_WINDOW_SERVER", "sdl", 1);
    switched_ = true;
    HVApplication::releaseSharedApplication();
    HVSetWindowServer(nullptr);
    server_ = dynamic_cast<HVSDLServer*>(&HVCurrentWindowServer());
    if (!server_) return false;
    HVApplication::sharedApplication();
    return true;
  }
  HVSDLServer& server() { return *server_; }
  const std::string& dir() const { return *dir_; }

  ~InProcessSDL() {
    if (switched_) {
      HVApplication::releaseSharedApplication();
      HVSetWindowServer(nullptr);
      unsetenv("HV_WINDOW_SERVER");
    }
    if (!x_.name.empty() && oldDisplay_)
      setenv("DISPLAY", oldDisplay_->c_str(), 1);
    else if (!x_.name.empty())
      unsetenv("DISPLAY");
    if (dir_) HVFileManager::defaultManager().removePath(*dir_);
  }

 private:
  std::optional<std::string> dir_;
  xdesktop::XServer x_;
  std::optional<std::string> oldDisplay_;
  bool switched_ = false;
  HVSDLServer* server_ = nullptr;
};
