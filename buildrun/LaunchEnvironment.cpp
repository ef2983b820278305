/*
 * Turns launch rows into what a child process receives. Rows switched on become arguments and
 * variables, and the chosen library paths are joined ahead of the inherited ones.
 * BWExecutableEnvironment works on a copy of the inherited map, which BWProcessEnvironment can
 * supply, and BWEnvironmentTrace renders such a map as text with some values hidden by name.
 */
#include "buildrun/LaunchEnvironment.h"

#include <algorithm>
#include <cctype>

extern char** environ;

std::vector<std::string> BWLaunchArguments(const LaunchSettings& s) {
  std::vector<std::string> out;
  for (const auto& r : s.args)
    if (r.use) out.push_back(r.value);
  return out;
}

std::string BWJoinSearchPath(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& list : parts) {
    std::size_t start = 0;
    // Each pass takes the part up to the next colon, or to the end of the list, and keeps it
    // unless it is empty: "/a::/b" adds /a and /b, joined as "/a:/b".
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) out += (out.empty() ? "" : ":") + list.substr(start, end - start);
      start = end + 1;
    }
  }
  return out;
}

BWEnvironment BWExecutableEnvironment(const LaunchSettings& s, const BWEnvironment& inherited,
                                      std::vector<std::string>* log) {
  BWEnvironment env = inherited;
  BWEnvironment chosen;
  for (const auto& r : s.env)
    if (r.use && !r.name.empty()) chosen[r.name] = r.value;
  for (const auto& [k, v] : chosen) env[k] = v;
  std::vector<std::string> paths;
  for (const auto& r : s.dllPaths)
    if (r.use && !r.value.empty()) paths.push_back(r.value);
  if (!paths.empty()) {
    if (chosen.count("LD_LIBRARY_PATH") && log)
      log->push_back("Launcher: set both DLL paths and LD_LIBRARY_PATH env. variable; using DLL paths");
    // Read from inherited, not env, where a chosen LD_LIBRARY_PATH has already replaced the
    // inherited value.
    if (auto it = inherited.find("LD_LIBRARY_PATH"); it != inherited.end()) paths.push_back(it->second);
    env["LD_LIBRARY_PATH"] = BWJoinSearchPath(paths);
  }
  env["HVUnbufferedIO"] = "YES";
  return env;
}

bool BWIsSecretVariable(const std::string& name) {
  std::string up = name;
  std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return std::toupper(c); });
  for (const char* word : {"PASS", "TOKEN", "SECRET", "KEY"})
    if (up.find(word) != std::string::npos) return true;
  return false;
}

std::vector<std::string> BWEnvironmentTrace(const BWEnvironment& env) {
  std::vector<std::string> lines;
  for (const auto& [k, v] : env) lines.push_back(k + "=" + (BWIsSecretVariable(k) ? std::string("<hidden>") : v));
  return lines;
}

BWEnvironment BWProcessEnvironment() {
  BWEnvironment env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    // Splits at the first equals sign, so "A=b=c" gives A the value "b=c".
    if (auto eq = kv.find('='); eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  return env;
}
