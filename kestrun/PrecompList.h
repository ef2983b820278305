// The checker command: gathers the names of precompiled headers from list
// files, the command line or a scan of the header directories, checks each
// against the headers it was built from and, by mode, rebuilds missing or
// stale ones with the compiler's -precomp.
#pragma once

#include "kestrun/Cpp.h"
#include "kestrun/PrecompCheck.h"

#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kestrun {

extern const char* const PROGRAM_NAME;
extern const char* const PRECOMP_PROD_LIST_PATH;
extern const char* const SYSTEM_HEADER_PATH;
extern const char* const LOCAL_HEADER_PATH;

class PrecompList {
 public:
  enum Mode { CheckOnly = 0, SkipIfMissing = 1, Update = 2 };
  static constexpr size_t PathMax = 1024;     // paths, with their NUL
  static constexpr size_t CommandMax = 2048;  // a rebuild command, with its NUL

  PrecompList(std::ostream& out, std::ostream& err);
  ~PrecompList();

  // Processes the options, gathers the names and runs the loop; answers
  // the exit status: 0 when every name was handled, 1 for usage errors,
  // unopenable lists and failed rebuilds or refused names.
  int run(const std::vector<std::string>& args);

  void addPrecomp(const std::string& name) { precomps_.push_back(name); }
  void setRoot(const std::string& root) { root_ = root; }
  void setPrecompFlags(std::vector<std::string> flags) { flags_ = std::move(flags); }
  static bool isPrecompFileName(const std::string& name);
  // False after reporting an unopenable directory or list.
  bool addAllPrecompProductLists(const std::string& listDir);
  bool addPrecompProductList(const std::string& list, const std::string& listDir);
  void findAllPrecompsInDir(const std::string& dir, bool top);
  // Answers the number of failures.
  int checkPrecomps();
  bool isPrecompCurrent(const std::string& path);

  const std::vector<std::string>& precomps() const { return precomps_; }
  int mode() const { return mode_; }
  // The engine's hidden diagnostics (the reasons images were refused).
  std::string diagnostics() const { return diag_.str(); }

 private:
  void usage();
  // Runs the compiler with an argument vector; false when it could not
  // be started or did not succeed.
  bool rebuild(const std::string& name, const std::string& path);
  void scan(const std::string& dir, std::set<std::pair<dev_t, ino_t>>& seen);

  std::ostream& out_;
  std::ostream& err_;
  std::vector<std::string> precomps_;
  int mode_ = Update;
  std::string root_;
  std::vector<std::string> flags_;
  std::string outputDir_;
  bool namesGiven_ = false;

  // The engine that checks every image, made on the first check.
  std::ostringstream diag_;
  std::unique_ptr<TokenBuffer> input_;
  std::unique_ptr<Cpp> engine_;
  std::unique_ptr<PrecompCheck> check_;
};

}  // namespace kestrun
