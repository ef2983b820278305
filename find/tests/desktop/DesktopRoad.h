// Driving Brimwork on an X server for the find desktop tests: xdotool runs,
// windows looked up by title, focus and screen changes waited for (never
// a fixed pause standing in for the application's work).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "panelor/backend/sdl/testing/XDesktop.h"

namespace findroad {

using namespace xdesktop;

class Desktop {
 public:
  Desktop(std::string display, std::string dir, std::string xdotool, std::string xwd)
      : display_(std::move(display)), dir_(std::move(dir)), xdotool_(std::move(xdotool)), xwd_(std::move(xwd)) {}

  int run(std::vector<std::string> args) {
    args.insert(args.begin(), xdotool_);
    return waitFor(spawn(args, {"DISPLAY=" + display_}, dir_ + "/xdotool.out"));
  }
  std::vector<std::string> lines() {
    std::string out = slurp(dir_ + "/xdotool.out");
    std::vector<std::string> ws;
    for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) ws.push_back(out.substr(at, nl - at));
    return ws;
  }
  // Polls until done answers true or the time is up.
  static bool until(const std::function<bool()>& done, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      usleep(100000);
    }
    return done();
  }
  // The windows whose title matches, oldest first.
  std::vector<std::string> windowsNamed(const std::string& title) {
    if (run({"search", "--name", title}) != 0) return {};
    std::vector<std::string> ws = lines();
    std::sort(ws.begin(), ws.end(), [](const std::string& a, const std::string& b) { return std::stol(a) < std::stol(b); });
    return ws;
  }
  // The newest window with the title once there are at least that many.
  std::string waitForWindow(const std::string& title, std::size_t atLeast = 1, double seconds = 30) {
    std::vector<std::string> ws;
    until([&] { return (ws = windowsNamed(title)).size() >= atLeast; }, seconds);
    return ws.size() >= atLeast ? ws.back() : std::string();
  }
  // Focuses a window and waits until the X server says it has it.
  bool focus(const std::string& w) {
    return until(
        [&] {
          run({"windowfocus", w});
          return run({"getwindowfocus"}) == 0 && !lines().empty() && lines()[0] == w;
        },
        10);
  }
  // The screen's pixels now (an X window dump).
  std::string screen() {
    if (waitFor(spawn({xwd_, "-root", "-silent", "-display", display_, "-out", dir_ + "/screen.xwd"}, {},
                      dir_ + "/xwd.log")) != 0)
      return "";
    return slurp(dir_ + "/screen.xwd");
  }
  // Waits until the screen differs from before and then holds still for
  // a moment (the application has drawn what the input did).
  bool waitForChange(const std::string& before, double seconds = 10) {
    std::string now;
    if (!until([&] { return (now = screen()) != before; }, seconds)) return false;
    until(
        [&] {
          std::string next = screen();
          bool still = next == now;
          now = next;
          return still;
        },
        3);
    return true;
  }
  // Runs the action and waits for what it changes on the screen.
  bool andWait(const std::function<void()>& action, double seconds = 10) {
    std::string before = screen();
    action();
    return waitForChange(before, seconds);
  }
  int shoot(const std::string& png) {
    screen();
    return xwdToPNG(dir_ + "/screen.xwd", png);
  }

 private:
  std::string display_, dir_, xdotool_, xwd_;
};

}  // namespace findroad
