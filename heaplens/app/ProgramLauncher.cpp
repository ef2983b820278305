/*
 * Finds the preload library, builds a child environment that names it, resolves an application
 * bundle to the executable inside, and spawns the program. The launch function builds the
 * environment itself but does neither lookup, so a caller resolves the library and the bundle
 * first and passes in the results.
 */
#include "heaplens/app/ProgramLauncher.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "plinthar/HVBundle.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVPropertyList.h"

extern char** environ;

namespace fs = std::filesystem;

std::string HeaplensLibraryPath() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  std::vector<fs::path> candidates;
  if (!ec) {
    fs::path dir = self.parent_path();
    candidates = {dir / "libHeaplens.so", dir / "../../lib/libHeaplens.so", dir / "../lib/libHeaplens.so"};
  }
  candidates.push_back("/usr/local/lib/libHeaplens.so");
  candidates.push_back("/usr/lib/libHeaplens.so");
  // The first candidate that exists wins, so the list's order is its priority: paths relative to
  // the running binary come before the installed ones.
  for (const auto& c : candidates)
    if (fs::exists(c, ec)) return fs::weakly_canonical(c, ec).string();
  return {};
}

std::vector<std::string> HeaplensLaunchEnvironment(const std::vector<std::string>& environment,
                                                   const std::string& library) {
  std::vector<std::string> out;
  std::string preload;
  bool had = false;
  for (const auto& e : environment) {
    // Entries for the variable are left out of the copy and a single one is added at the end. If
    // the input holds several, the last value is the one extended.
    if (e.rfind("LD_PRELOAD=", 0) == 0) {
      had = true;
      preload = e.substr(11);
      continue;
    }
    out.push_back(e);
  }
  // An empty existing value counts as none, which avoids a leading colon.
  out.push_back("LD_PRELOAD=" + (had && !preload.empty() ? preload + ":" + library : library));
  return out;
}

std::string HeaplensProgramPath(const std::string& path) {
  fs::path p(path);
  while (!p.empty() && p.filename().empty()) p = p.parent_path();  // a trailing slash
  // The loop above has reduced "X.app/" to "X.app", so the extension test sees both forms alike.
  // Other paths go back exactly as given, trailing slash included.
  if (p.extension() != ".app") return path;
  std::string executable = p.stem().string();
  auto info = HVFileManager::defaultManager().contentsAtPath((p / "Info.plist").string());
  if (!info) info = HVFileManager::defaultManager().contentsAtPath((p / "Resources/Info.plist").string());
  if (info) {
    auto plist = HVPropertyListTryFromString(std::string(info->bytes.begin(), info->bytes.end()));
    if (plist && plist->isDictionary()) {
      auto it = plist->dictionary().find("HVExecutable");
      if (it != plist->dictionary().end() && it->second.isString() && !it->second.string().empty())
        executable = it->second.string();
    }
  }
  return (p / executable).string();
}

pid_t HeaplensLaunchProgram(const std::vector<std::string>& argv, const std::string& library, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program";
    return -1;
  }
  if (library.empty()) {
    if (error) *error = "the allocation library libHeaplens.so was not found";
    return -1;
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env = HeaplensLaunchEnvironment(env, library);
  // These pointers lead into the strings of argv and env, so neither vector may change before the
  // spawn call returns.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  // The spawn functions return the error number instead of setting errno, hence strerror(rc)
  // below.
  int rc = argv[0].find('/') == std::string::npos
               ? posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data())
               : posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data());
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return -1;
  }
  // Nothing here waits for the child; reaping it is left to the caller.
  return pid;
}
