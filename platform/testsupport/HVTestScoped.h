// Scoped changes to the process a test makes, undone when the scope ends,
// also when an assertion ends the test early: an environment variable, the
// working directory, a temporary directory.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// Sets (or, for a null value, removes) a variable; puts back what was there.
class HVTestScopedEnv {
 public:
  HVTestScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* o = std::getenv(name)) old_ = o;
    set(value);
  }
  ~HVTestScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
  HVTestScopedEnv(const HVTestScopedEnv&) = delete;
  HVTestScopedEnv& operator=(const HVTestScopedEnv&) = delete;
  void set(const char* value) {
    if (value)
      ::setenv(name_.c_str(), value, 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A new directory under /tmp, removed with all it holds when the scope ends
// (kept when PANELOR_KEEP_OUTPUT is set). path() is empty if it could not
// be made.
class HVTestTemporaryDirectory {
 public:
  explicit HVTestTemporaryDirectory(const std::string& prefix = "test") {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~HVTestTemporaryDirectory() {
    std::error_code ec;
    if (!path_.empty() && !std::getenv("PANELOR_KEEP_OUTPUT")) std::filesystem::remove_all(path_, ec);
  }
  HVTestTemporaryDirectory(const HVTestTemporaryDirectory&) = delete;
  HVTestTemporaryDirectory& operator=(const HVTestTemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Makes dir the working directory; goes back where it was.
class HVTestScopedWorkingDirectory {
 public:
  explicit HVTestScopedWorkingDirectory(const std::string& dir) {
    std::error_code ec;
    old_ = std::filesystem::current_path(ec).string();
    entered_ = ::chdir(dir.c_str()) == 0;
  }
  ~HVTestScopedWorkingDirectory() {
    if (entered_ && !old_.empty()) (void)::chdir(old_.c_str());
  }
  HVTestScopedWorkingDirectory(const HVTestScopedWorkingDirectory&) = delete;
  HVTestScopedWorkingDirectory& operator=(const HVTestScopedWorkingDirectory&) = delete;
  bool entered() const { return entered_; }

 private:
  std::string old_;
  bool entered_ = false;
};
