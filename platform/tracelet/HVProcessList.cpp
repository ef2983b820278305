/*
 * Walks /proc once, keeps the numeric directories that belong to the calling user and turns each
 * into an entry through HVProcessEntryFor, which also serves callers that already hold a pid.
 * Nothing is cached, so a list is a snapshot and a process in it may be gone by the time it is
 * used.
 */
#include "tracelet/HVProcessList.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

bool HVProcessEntryFor(pid_t pid, HVProcessEntry* entry) {
  std::string dir = "/proc/" + std::to_string(pid);
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return false;
  entry->pid = pid;
  entry->path.clear();
  char buf[4096];
  // readlink writes no terminating zero, so the string is built from the returned length; a
  // failure gives -1 and leaves the path empty.
  ssize_t n = ::readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
  if (n > 0) entry->path.assign(buf, static_cast<std::size_t>(n));
  const std::string deleted = " (deleted)";
  if (entry->path.size() > deleted.size() &&
      entry->path.compare(entry->path.size() - deleted.size(), deleted.size(), deleted) == 0)
    entry->path.resize(entry->path.size() - deleted.size());
  std::string comm;
  std::ifstream in(dir + "/comm");
  std::getline(in, comm);
  // With an empty path find_last_of gives npos, and npos + 1 wraps to 0, so base is empty and comm
  // supplies the name.
  std::string base = entry->path.substr(entry->path.find_last_of('/') + 1);
  // comm is cut to 15 bytes; the executable's name is whole.
  entry->name = !base.empty() ? base : comm;
  return true;
}

std::vector<HVProcessEntry> HVProcessesOfThisUser() {
  std::vector<HVProcessEntry> out;
  DIR* d = ::opendir("/proc");
  if (!d) return out;
  uid_t me = ::getuid();
  pid_t self = ::getpid();
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // strtol must use up the whole name: "self" stops at its first letter and is skipped, "1234"
    // passes.
    if (!end || *end || pid <= 0 || pid == self) continue;
    struct stat st;
    if (::stat((std::string("/proc/") + e->d_name).c_str(), &st) != 0 || st.st_uid != me) continue;
    HVProcessEntry entry;
    // A process can end between the two stat calls; it is then left out.
    if (HVProcessEntryFor(static_cast<pid_t>(pid), &entry)) out.push_back(std::move(entry));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const HVProcessEntry& a, const HVProcessEntry& b) { return a.pid < b.pid; });
  return out;
}
