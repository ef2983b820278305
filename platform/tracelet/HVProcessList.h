// HVProcessList: the processes of this user, read from /proc, with their
// names (the executable's file name) and paths.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct HVProcessEntry {
  pid_t pid = 0;
  std::string name;
  std::string path;  // empty when the executable cannot be read
};

// The processes whose real user is the caller's, by process id; the caller
// itself is left out.
std::vector<HVProcessEntry> HVProcessesOfThisUser();
// One process's entry; false when there is no such process.
bool HVProcessEntryFor(pid_t pid, HVProcessEntry* entry);
