// What a launched program gets from its launch settings: the environment
// (chosen variables, the library search path from the chosen DLL paths), and
// the trace lines the launcher writes about it.
#pragma once

#include <map>
#include <string>
#include <vector>

using BWEnvironment = std::map<std::string, std::string>;

struct LaunchRow {
  LaunchRow() = default;
  LaunchRow(std::string v, std::string n = {}, bool u = true) : value(std::move(v)), name(std::move(n)), use(u) {}
  std::string value;   // an argument, a path, or a variable's value
  std::string name;    // a variable's name (environment rows only)
  bool use = true;     // "UseThisRow"
};

struct LaunchSettings {
  std::string executablePath;
  std::string workingDirectory;  // "" = the executable's directory
  std::vector<LaunchRow> args, env, dllPaths;
};

// The chosen arguments in order.
std::vector<std::string> BWLaunchArguments(const LaunchSettings& s);
// The chosen variables on top of `inherited`, LD_LIBRARY_PATH from the
// chosen DLL paths followed by the inherited value, empty parts dropped (an
// empty part would search the working directory), and HVUnbufferedIO=YES.
// Log lines go to *log.
BWEnvironment BWExecutableEnvironment(const LaunchSettings& s, const BWEnvironment& inherited,
                                      std::vector<std::string>* log = nullptr);
// Joins search-path lists with ":", leaving out empty parts.
std::string BWJoinSearchPath(const std::vector<std::string>& parts);
// True for a variable whose value stays out of traces: its name holds PASS,
// TOKEN, SECRET or KEY (in any case).
bool BWIsSecretVariable(const std::string& name);
// "NAME=value" per variable, the value of a secret one as "<hidden>".
std::vector<std::string> BWEnvironmentTrace(const BWEnvironment& env);
// The calling process's environment.
BWEnvironment BWProcessEnvironment();
