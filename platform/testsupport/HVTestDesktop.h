// HVTestDesktop: one application on a real X server, for the desktop tests
// of the applications. A private directory (the application's HOME and
// XDG_RUNTIME_DIR), Xvfb on a display it picks itself, the application
// started with the environment that makes it use that server, xdotool for
// windows, keys and clicks, xwd for the screen. Every wait is on a
// condition with a bound. What the session started ends with it, also when
// an assertion ends the test early.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "panelor/backend/sdl/testing/XDesktop.h"
#include "testsupport/HVTestScoped.h"
#include "testsupport/HVTestWait.h"

class HVTestDesktop {
 public:
  // A window's place on the screen and its size, as the X server has them.
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };

  // The directory is made at once, under /tmp with the prefix.
  explicit HVTestDesktop(const std::string& prefix) : dir_(prefix) {}
  ~HVTestDesktop() {
    stopApp();
    endProcessesLeft();
  }
  HVTestDesktop(const HVTestDesktop&) = delete;
  HVTestDesktop& operator=(const HVTestDesktop&) = delete;

  // The session's own directory; empty when it could not be made.
  const std::string& dir() const { return dir_.path(); }
  // The X display, ":N", once started.
  const std::string& display() const { return x_.name; }

  // Starts the X server; xdotool and xwd must be installed too. Empty when
  // the session is ready, else why a test cannot run here.
  std::string start() {
    if (dir().empty()) return "no temporary directory";
    std::string xvfb = xdesktop::findProgram("Xvfb");
    xdotool_ = xdesktop::findProgram("xdotool");
    xwd_ = xdesktop::findProgram("xwd");
    if (xvfb.empty()) return "Xvfb is not installed";
    if (xdotool_.empty()) return "xdotool is not installed";
    if (xwd_.empty()) return "xwd (x11-apps) is not installed";
    return x_.start(xvfb, dir());
  }

  // --- The application -------------------------------------------------

  // Starts the program (argv[0] a path; one at a time) on the session's
  // server, its output in dir()/app.log. extraEnvironment holds more
  // NAME=value pairs.
  void launch(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<std::string> env = {"DISPLAY=" + display(), "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + dir(),
                                    "XDG_RUNTIME_DIR=" + dir()};
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    app_ = xdesktop::spawn(argv, env, dir() + "/app.log");
    appStatus_ = 0;
    appEnded_ = false;
  }
  // Whether the application has ended; does not wait.
  bool appEnded() {
    if (app_ > 0 && !appEnded_ && ::waitpid(app_, &appStatus_, WNOHANG) == app_) appEnded_ = true;
    return appEnded_;
  }
  // Waits until the application ends by itself; true when it exited (not
  // killed by a signal) in time.
  bool waitForAppExit(double seconds) {
    return HVTestWaitFor([&] { return appEnded(); }, seconds, 0.05) && WIFEXITED(appStatus_);
  }
  // The status the application exited with; -1 while it runs or when a
  // signal ended it.
  int exitStatus() {
    return appEnded() && WIFEXITED(appStatus_) ? WEXITSTATUS(appStatus_) : -1;
  }
  // Ends the application (SIGTERM; SIGKILL when that is not heeded in 10
  // seconds). True when it was still running, false when it had ended on
  // its own (or was never started).
  bool stopApp() {
    if (app_ <= 0) return false;
    bool running = !appEnded();
    if (running) {
      ::kill(app_, SIGTERM);
      if (!HVTestWaitFor([&] { return appEnded(); }, 10, 0.02)) {
        ::kill(app_, SIGKILL);
        ::waitpid(app_, &appStatus_, 0);
        appEnded_ = true;
      }
    }
    app_ = -1;
    return running;
  }
  // What the application wrote to its output so far.
  std::string log() const { return xdesktop::slurp(dir() + "/app.log"); }

  // The processes not yet ended that run the program (the name of its
  // file) with this session's HOME: those the application started.
  std::vector<pid_t> processesNamed(const std::string& program) const {
    std::vector<pid_t> out;
    for (pid_t pid : processesOfSession())
      if (programOf(pid) == program) out.push_back(pid);
    return out;
  }

  // --- Windows, keys and clicks (xdotool) ---------------------------------

  // Runs xdotool with the arguments; its exit status. What it printed is
  // in output() until the next run.
  int xdo(std::vector<std::string> args) {
    args.insert(args.begin(), xdotool_);
    return xdesktop::waitFor(xdesktop::spawn(args, {"DISPLAY=" + display()}, dir() + "/xdotool.out"));
  }
  std::string output() const { return xdesktop::slurp(dir() + "/xdotool.out"); }
  // output() by lines.
  std::vector<std::string> lines() const {
    std::string out = output();
    std::vector<std::string> ls;
    for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
      ls.push_back(out.substr(at, nl - at));
    return ls;
  }
  // Keys as xdotool names them ("alt+s", "Return") to the focused window.
  void key(const std::string& keys) { xdo({"key", keys}); }
  // Text typed key by key, delayMs between them.
  void type(const std::string& text, int delayMs = 12) { xdo({"type", "--delay", std::to_string(delayMs), text}); }
  // A click of the first button at a point of the window, or of the screen
  // when window is empty, with a key held (xdotool's name, "shift") when
  // one is given. It comes no sooner than the double-click time after the
  // click before, so that two clicks never make a double click.
  void click(const std::string& window, int x, int y, const std::string& holding = "") {
    std::vector<std::string> args = {"mousemove"};
    if (!window.empty()) args.insert(args.end(), {"--window", window});
    args.insert(args.end(), {std::to_string(x), std::to_string(y)});
    if (!holding.empty()) args.insert(args.end(), {"keydown", holding});
    args.insert(args.end(), {"click", "1"});
    if (!holding.empty()) args.insert(args.end(), {"keyup", holding});
    HVTestWaitFor([&] { return Clock::now() >= lastClick_ + kDoubleClickTime; }, 1, 0.01);
    xdo(args);
    lastClick_ = Clock::now();
  }

  // The windows whose title matches (a regular expression), oldest first;
  // only those on the screen when shownOnly.
  std::vector<std::string> windowsNamed(const std::string& title, bool shownOnly = false) {
    std::vector<std::string> args = {"search", "--name", title};
    if (shownOnly) args.insert(args.begin() + 1, "--onlyvisible");
    if (xdo(args) != 0) return {};
    std::vector<std::string> ws = lines();
    std::sort(ws.begin(), ws.end(),
              [](const std::string& a, const std::string& b) { return std::stol(a) < std::stol(b); });
    return ws;
  }
  // The newest window with the title once there are at least that many,
  // looked up anew at each try; empty when there are not in time.
  std::string waitForWindow(const std::string& title, std::size_t atLeast = 1, double seconds = 30,
                            bool shownOnly = false) {
    std::vector<std::string> ws;
    HVTestWaitFor([&] { return (ws = windowsNamed(title, shownOnly)).size() >= atLeast; }, seconds, 0.1);
    return ws.size() >= atLeast ? ws.back() : std::string();
  }
  // Focuses the window and waits until the X server says it has the
  // focus; false at once when the window is gone.
  bool focus(const std::string& window) {
    bool gone = false;
    bool focused = HVTestWaitFor(
        [&] {
          if (xdo({"getwindowname", window}) != 0) return gone = true;
          xdo({"windowfocus", window});
          return xdo({"getwindowfocus"}) == 0 && !lines().empty() && lines()[0] == window;
        },
        10, 0.1);
    return focused && !gone;
  }
  // Focuses the newest shown window with the title, looking it up again
  // when the one found goes away (the platform may make a window anew as it
  // first shows it); empty when none takes the focus in time.
  std::string focusWindow(const std::string& title, double seconds = 30) {
    std::string w;
    if (HVTestWaitFor([&] { return !(w = waitForWindow(title, 1, 2, true)).empty() && focus(w); }, seconds, 0.1))
      return w;
    return "";
  }
  // The window's place and size; none when the window is gone.
  std::optional<Geometry> geometry(const std::string& window) {
    if (xdo({"getwindowgeometry", "--shell", window}) != 0) return std::nullopt;
    Geometry g;
    int found = 0;
    auto field = [&](const std::string& line, const char* key, int& to) {
      std::size_t n = std::char_traits<char>::length(key);
      if (line.compare(0, n, key) != 0) return;
      to = std::atoi(line.c_str() + n);
      ++found;
    };
    for (const std::string& l : lines()) {
      field(l, "X=", g.x);
      field(l, "Y=", g.y);
      field(l, "WIDTH=", g.width);
      field(l, "HEIGHT=", g.height);
    }
    if (found != 4) return std::nullopt;
    return g;
  }

  // --- The screen (xwd) -----------------------------------------------

  // The screen's pixels now, an X window dump; empty when xwd failed.
  std::string screen() {
    if (xdesktop::waitFor(
            xdesktop::spawn({xwd_, "-root", "-silent", "-display", display(), "-out", dir() + "/screen.xwd"}, {},
                            dir() + "/xwd.log")) != 0)
      return "";
    return xdesktop::slurp(dir() + "/screen.xwd");
  }
  // A screenshot as dir()/name, a PNG, with a copy in PANELOR_SCREENSHOT_DIR
  // when that names a directory; the number of its colours, 0 when there is
  // none (a blank screen has one).
  int shoot(const std::string& name) {
    if (screen().empty()) return 0;
    std::string png = dir() + "/" + name;
    int colours = xdesktop::xwdToPNG(dir() + "/screen.xwd", png);
    if (colours > 0) keep(png, name);
    return colours;
  }
  // A copy of the file (a picture the application wrote, say) as name in
  // PANELOR_SCREENSHOT_DIR when that names a directory.
  static void keep(const std::string& file, const std::string& name) {
    if (const char* to = std::getenv("PANELOR_SCREENSHOT_DIR")) {
      std::error_code ec;
      std::filesystem::copy_file(file, std::string(to) + "/" + name, std::filesystem::copy_options::overwrite_existing,
                                 ec);
    }
  }
  // Waits until the screen differs from before and then holds still (the
  // application has drawn what the input did); false when it did not
  // change in time.
  bool waitForChange(const std::string& before, double seconds = 10) {
    if (!HVTestWaitFor([&] { return screen() != before; }, seconds, 0.1)) return false;
    waitForStill();
    return true;
  }
  // Waits until two screens in a row are alike.
  bool waitForStill(double seconds = 3) {
    std::string last = screen();
    return HVTestWaitFor(
        [&] {
          std::string now = screen();
          bool still = now == last;
          last = std::move(now);
          return still;
        },
        seconds, 0.1);
  }
  // Runs the action and waits for what it changes on the screen.
  bool andWait(const std::function<void()>& action, double seconds = 10) {
    std::string before = screen();
    action();
    return waitForChange(before, seconds);
  }

 private:
  static std::string procFile(pid_t pid, const char* file) {
    return xdesktop::slurp("/proc/" + std::to_string(pid) + "/" + file);
  }
  // The name of the file the process runs (of its first argument).
  static std::string programOf(pid_t pid) {
    std::string cmd = procFile(pid, "cmdline");
    cmd = cmd.substr(0, cmd.find('\0'));
    return cmd.substr(cmd.rfind('/') + 1);
  }
  static bool isRunning(pid_t pid) {
    std::string stat = procFile(pid, "stat");
    auto paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
  }
  // Every process, but this one, that runs with this session's HOME.
  std::vector<pid_t> processesOfSession() const {
    std::vector<pid_t> out;
    if (dir().empty()) return out;
    const std::string home = std::string(1, '\0') + "HOME=" + dir() + std::string(1, '\0');
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
      std::string name = e.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      pid_t pid = static_cast<pid_t>(std::stol(name));
      if (pid == ::getpid() || !isRunning(pid)) continue;
      std::string env = std::string(1, '\0') + procFile(pid, "environ");
      if (env.find(home) != std::string::npos) out.push_back(pid);
    }
    return out;
  }
  // What the application left running (an index server, a debugged
  // program): asked to end, then killed.
  void endProcessesLeft() {
    std::vector<pid_t> left = processesOfSession();
    for (pid_t p : left) ::kill(p, SIGTERM);
    if (!HVTestWaitFor([&] { return processesOfSession().empty(); }, 5, 0.05))
      for (pid_t p : processesOfSession()) ::kill(p, SIGKILL);
  }

  using Clock = std::chrono::steady_clock;
  // Longer than the time within which the window server makes two clicks
  // one double click.
  static constexpr std::chrono::milliseconds kDoubleClickTime{600};

  // Destroyed in reverse: the X server goes before the directory.
  HVTestTemporaryDirectory dir_;
  xdesktop::XServer x_;
  std::string xdotool_, xwd_;
  pid_t app_ = -1;
  int appStatus_ = 0;
  bool appEnded_ = false;
  Clock::time_point lastClick_{};
};
