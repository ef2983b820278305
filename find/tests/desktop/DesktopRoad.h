// Driving Brimwork on an X server for the find desktop tests: xdotool runs,
// windows looked up by title, focus and screen changes waited for (never
// a fixed pause standing in for the application's work).
#pragma once

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
  // The windows whose title matches, oldest first (only those on the
  // screen when shownOnly).
  std::vector<std::string> windowsNamed(const std::string& title, bool shownOnly = false) {
    std::vector<std::string> args = {"search", "--name", title};
    if (shownOnly) args.insert(args.begin() + 1, "--onlyvisible");
    if (run(args) != 0) return {};
    std::vector<std::string> ws = lines();
    std::sort(ws.begin(), ws.end(), [](const std::string& a, const std::string& b) { return std::stol(a) < std::stol(b); });
    return ws;
  }
  // The newest window with the title once there are at least that many.
  std::string waitForWindow(const std::string& title, std::size_t atLeast = 1, double seconds = 30,
                            bool shownOnly = false) {
    std::vector<std::string> ws;
    until([&] { return (ws = windowsNamed(title, shownOnly)).size() >= atLeast; }, seconds);
    return ws.size() >= atLeast ? ws.back() : std::string();
  }
  // Focuses a window and waits until the X server says it has it; false
  // at once when the window is gone.
  bool focus(const std::string& w) {
    bool gone = false;
    bool focused = until(
        [&] {
          if (run({"getwindowname", w}) != 0) return gone = true;
          run({"windowfocus", w});
          return run({"getwindowfocus"}) == 0 && !lines().empty() && lines()[0] == w;
        },
        10);
    return focused && !gone;
  }
  // Focuses the newest shown window with the title, looking again when the
  // one found goes away (the platform may make a window anew as it first
  // shows it); empty when none takes the focus in time.
  std::string focusWindow(const std::string& title, double seconds = 30) {
    std::string w;
    if (until([&] { return !(w = waitForWindow(title, 1, 2, true)).empty() && focus(w); }, seconds)) return w;
    return "";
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
  // A window's top left corner on the screen.
  bool origin(const std::string& w, int& x, int& y) {
    if (run({"getwindowgeometry", "--shell", w}) != 0) return false;
    int found = 0;
    for (const std::string& l : lines()) {
      if (l.rfind("X=", 0) == 0) x = std::stoi(l.substr(2)), ++found;
      if (l.rfind("Y=", 0) == 0) y = std::stoi(l.substr(2)), ++found;
    }
    return found == 2;
  }
  // The darkest pixel of a rectangle of a window in a screen dump, as its
  // brightest channel (0 black text, 85 the grey of disabled titles, 255
  // white); 256 when the window or the rectangle is not on the screen.
  int darkest(const std::string& xwd, const std::string& w, int left, int top, int right, int bottom) {
    int ox = 0, oy = 0;
    if (!origin(w, ox, oy)) return 256;
    int least = 256;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) {
        long px = pixel(xwd, ox + x, oy + y);
        if (px >= 0) least = std::min(least, int(std::max({px >> 16 & 0xff, px >> 8 & 0xff, px & 0xff})));
      }
    return least;
  }
  // A pixel of a 24- or 32-bit X window dump as 0xRRGGBB, -1 outside it.
  static long pixel(const std::string& d, int x, int y) {
    if (d.size() < 100) return -1;
    std::uint32_t headerSize = be32(d, 0), width = be32(d, 16), height = be32(d, 20), byteOrder = be32(d, 28),
                  bpp = be32(d, 44), bytesPerLine = be32(d, 48), ncolors = be32(d, 76);
    if ((bpp != 24 && bpp != 32) || x < 0 || y < 0 || std::uint32_t(x) >= width || std::uint32_t(y) >= height) return -1;
    std::size_t i = headerSize + std::size_t(ncolors) * 12 + std::size_t(y) * bytesPerLine + std::size_t(x) * (bpp / 8);
    if (i + 4 > d.size()) return -1;
    auto byte = [&](std::size_t k) { return long(static_cast<unsigned char>(d[i + k])); };
    return byteOrder ? (bpp == 24 ? byte(0) << 16 | byte(1) << 8 | byte(2) : byte(1) << 16 | byte(2) << 8 | byte(3))
                     : byte(2) << 16 | byte(1) << 8 | byte(0);
  }
  int shoot(const std::string& png) {
    screen();
    return xwdToPNG(dir_ + "/screen.xwd", png);
  }

 private:
  std::string display_, dir_, xdotool_, xwd_;
};

// Ends the index servers started for a test's home directory: one serves
// every later client of its user until told to stop, so it outlives the
// application the test ends.
inline void endIndexServersOf(const std::string& home) {
  DIR* proc = opendir("/proc");
  if (!proc) return;
  while (dirent* e = readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    if (pid <= 0) continue;
    std::string at = std::string("/proc/") + e->d_name, cmd = slurp(at + "/cmdline");
    std::string program = cmd.substr(0, cmd.find('\0'));
    const std::string name = "/toolvane-server";
    if (program.size() < name.size() || program.compare(program.size() - name.size(), name.size(), name) != 0) continue;
    std::string env = std::string(1, '\0') + slurp(at + "/environ") + std::string(1, '\0');
    if (env.find(std::string(1, '\0') + "HOME=" + home + std::string(1, '\0')) != std::string::npos) kill(pid, SIGTERM);
  }
  closedir(proc);
}

}  // namespace findroad
