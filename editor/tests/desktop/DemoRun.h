// DemoRun: one run of a desktop demo program in the session. The demo
// shows its window, writes "ready" in the directory it is given, stays the
// seconds it is given and ends; the screen is taken while it shows.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testsupport/HVTestDesktop.h"

struct DemoRun {
  bool ready = false;   // it wrote "ready" in time
  int colours = 0;      // of the screen taken then; 0 when there is none
  bool exited = false;  // it ended by itself in time
  int status = -1;      // its exit status
  std::string log;      // what it wrote
};

inline DemoRun runDemo(HVTestDesktop& desktop, const std::string& program, const std::string& file,
                       const std::string& shot) {
  const std::string dir = desktop.dir();
  DemoRun run;
  desktop.launch({std::string(BW_BIN_DIR) + "/" + program, dir, "3", file});
  run.ready = HVTestWaitFor([&] { return xdesktop::exists(dir + "/ready") || desktop.appEnded(); }, 30, 0.05) &&
              xdesktop::exists(dir + "/ready");
  if (!run.ready) {
    run.log = desktop.log();
    return run;
  }
  run.colours = desktop.shoot(shot);
  run.exited = desktop.waitForAppExit(60);
  run.status = desktop.exitStatus();
  run.log = desktop.log();
  return run;
}

// What every demo run shows: it ended by itself with status 0 on the SDL
// window server, wrote its window's picture (a copy kept as keptAs)
// and the screen was taken.
inline void expectDemoRan(const DemoRun& run, const HVTestDesktop& desktop, const std::string& picture,
                          const std::string& keptAs) {
  EXPECT_TRUE(run.exited) << run.log;
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_NE(run.log.find("server sdl"), std::string::npos) << run.log;
  EXPECT_TRUE(xdesktop::exists(desktop.dir() + "/" + picture)) << run.log;
  HVTestDesktop::keep(desktop.dir() + "/" + picture, keptAs);
  EXPECT_GT(run.colours, 0) << xdesktop::slurp(desktop.dir() + "/xwd.log");
}
