// For the stop tests: whether any process of a group still runs (zombies,
// which hold nothing and wait only to be collected, do not count).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "plinthar/HVRunLoop.h"
#include "testsupport/HVTestWait.h"

inline bool BWTestGroupRuns(int group) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    int ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == group && state != 'Z') return true;
  }
  return false;
}

// Whether the process runs (a zombie does not).
inline bool BWTestProcessRuns(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Serves the run loop while waiting for the group to end.
inline bool BWTestWaitForGroupEnd(int group, double seconds = 10) {
  return HVTestWaitFor(
      [&] {
        HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.01);
        return !BWTestGroupRuns(group);
      },
      seconds);
}
