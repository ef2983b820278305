/*
 * Collects names of precompiled headers from arguments, list files or directory scans, then checks
 * each image and rebuilds the ones that are missing or stale. run reads the options and fills
 * precomps_, and checkPrecomps walks that collection once at the end. Each existing image is
 * judged by one shared preprocessor engine, created at the first question. Rebuilding is left to a
 * separate cc process, run for one image at a time.
 */
#include "kestrun/PrecompList.h"

#include "kestrun/TokenBufferStream.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cerrno>
#include <cstring>
#include <fstream>

extern char** environ;

namespace kestrun {

const char* const PROGRAM_NAME = "kestrun";
// The trailing slash matters, because a list's name is appended directly.
const char* const PRECOMP_PROD_LIST_PATH = "/ZarvoLibrary/SystemResources/PrecompLists/";
const char* const SYSTEM_HEADER_PATH = "/ZarvoDeveloper/Headers/";
const char* const LOCAL_HEADER_PATH = "/LocalDeveloper/Headers/";

PrecompList::PrecompList(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

PrecompList::~PrecompList() = default;

bool PrecompList::isPrecompFileName(const std::string& name) {
  return name.size() >= 2 && name.compare(name.size() - 2, 2, ".p") == 0;
}

void PrecompList::usage() {
  err_ << "Usage: " << PROGRAM_NAME << " [-all]                # the default, uses all lists\n"
       << "                   [-precomps p1 p2 ...]\n"
       << "                   [-precompList <list>] # looks for <list> in " << PRECOMP_PROD_LIST_PATH << "\n"
       << "                   [-find_all_precomps]\n"
       << "                   [-output <precompDir>]\n"
       << "                   [-precompFlags <cc -precomp flags>]\n"
       << "                   [-skipIfMissing]  # update is default\n"
       << "                   [-checkOnly]     # fix is default \n"
       << "                   [-relroot <path>] # / is default\n"
       << "                   [-help]\n";
}

// Options act in the order they are met: list paths are built from root_ at that moment, so a root
// has to be given before the options that read lists or scan directories. The result is 0 or 1
// rather than the failure count, since a process exit status keeps only the low eight bits and 256
// failures would look like success.
int PrecompList::run(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "-precomps") {
      // Names are taken up to the first argument not ending in .p, which is then read as an
      // option. Even with no names the default lists are no longer used.
      namesGiven_ = true;
      while (i + 1 < args.size() && isPrecompFileName(args[i + 1])) addPrecomp(args[++i]);
    } else if (a == "-update" || a == "-precompFlags") {
      // Everything after this option belongs to the compiler, so it has to come last; it also
      // overrides an earlier -checkOnly or -skipIfMissing.
      mode_ = Update;
      setPrecompFlags(std::vector<std::string>(args.begin() + long(i) + 1, args.end()));
      break;
    } else if (a == "-output" && hasValue) {
      outputDir_ = args[++i];
    } else if (a == "-all") {
      namesGiven_ = true;
      if (!addAllPrecompProductLists(PRECOMP_PROD_LIST_PATH)) return 1;
    } else if (a == "-find_all_precomps") {
      namesGiven_ = true;
      findAllPrecompsInDir(SYSTEM_HEADER_PATH, true);
      findAllPrecompsInDir(LOCAL_HEADER_PATH, true);
    } else if (a == "-precompList" && hasValue) {
      namesGiven_ = true;
      if (!addPrecompProductList(args[++i], PRECOMP_PROD_LIST_PATH)) return 1;
    } else if (a == "-help") {
      usage();
      return 1;
    } else if (a == "-skipIfMissing") {
      mode_ = SkipIfMissing;
    } else if (a == "-checkOnly") {
      mode_ = CheckOnly;
    } else if (a == "-relroot" && hasValue) {
      setRoot(args[++i]);
    } else {
      usage();
      return 1;
    }
  }
  if (!namesGiven_ && !addAllPrecompProductLists(PRECOMP_PROD_LIST_PATH)) return 1;
  return checkPrecomps() == 0 ? 0 : 1;
}

bool PrecompList::addAllPrecompProductLists(const std::string& listDir) {
  const std::string path = root_ + "/" + listDir;
  DIR* d = ::opendir(path.c_str());
  if (!d) {
    err_ << "kestrun: could not open " << path << "\n";
    return false;
  }
  // The names are copied and the directory closed before any list is read; the first list that
  // fails ends the whole run.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  ::closedir(d);
  for (const std::string& n : names)
    if (!addPrecompProductList(n, listDir)) return false;
  return true;
}

bool PrecompList::addPrecompProductList(const std::string& list, const std::string& listDir) {
  const std::string path = root_ + listDir + list;
  out_ << "reading " << path << "\n";
  // A list is a regular file: anything else (a FIFO would wait for a
  // writer) is not opened.
  struct stat st;
  std::ifstream in;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) in.open(path);
  if (!in.is_open()) {
    err_ << "kestrun: could not open " << path << ".\n";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank lines are counted too, so the number in the message matches the file. An overlong line
    // is skipped without failing the list.
    ++number;
    if (line.empty()) continue;
    if (line.size() > PathMax - 1) {
      err_ << "kestrun: " << path << ":" << number << ": line longer than " << (PathMax - 1)
           << " characters, skipped\n";
      continue;
    }
    addPrecomp(line);
  }
  return true;
}

void PrecompList::findAllPrecompsInDir(const std::string& dir, bool top) {
  // The set lives for one top-level scan and is shared by its whole recursion.
  std::set<std::pair<dev_t, ino_t>> seen;
  scan(top ? root_ + "/" + dir : dir, seen);
}

void PrecompList::scan(const std::string& dir, std::set<std::pair<dev_t, ino_t>>& seen) {
  struct stat ds;
  // stat follows links, so a directory is known by its device and inode, not by its path. A link
  // back to a parent is thus found in seen and ends there instead of recursing forever.
  if (::stat(dir.c_str(), &ds) != 0 || !seen.insert({ds.st_dev, ds.st_ino}).second)
    return;  // unreadable, or reached again through a link
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  // Closing the directory before descending keeps a deep tree from holding one open descriptor per
  // level.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  ::closedir(d);
  for (const std::string& n : names) {
    const std::string path = dir + "/" + n;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) continue;  // a dangling link does not end the scan
    if (S_ISDIR(st.st_mode))
      scan(path, seen);
    else if (isPrecompFileName(n))
      addPrecomp(path);
  }
}

bool PrecompList::isPrecompCurrent(const std::string& path) {
  // The engine is built once and reused for all images, so flags_ must be final before the first
  // check. Its input is an empty token buffer, as no source is read here; the stream holds a plain
  // pointer to input_, which therefore has to outlive the engine.
  if (!engine_) {
    input_ = std::make_unique<TokenBuffer>(10);
    auto in = std::make_unique<TokenBufferStream>(input_.get());
    engine_ = std::make_unique<Cpp>(std::move(in), &diag_, nullptr, PROGRAM_NAME);
    for (const std::string& f : flags_) {
      if (f.rfind("-F", 0) == 0)
        engine_->addFrameworkPath(f.substr(2));
      else if (f.rfind("-I", 0) == 0)
        engine_->addSysPath(f.substr(2));
    }
    // The search paths are added first, in the same order as when an image is built.
    engine_->initialize(nullptr, true, true, true);
    check_ = std::make_unique<PrecompCheck>(*engine_, &diag_);
  }
  return check_->isPrecompStillCurrent(path);
}

// The header is found by swapping the last letter of the name, so dir/foo.p is built from
// dir/foo.h. It comes from name, not path: the output directory moves the image but not its
// source. The name must not be empty.
bool PrecompList::rebuild(const std::string& name, const std::string& path) {
  std::string source = name;
  source.back() = 'h';
  std::vector<std::string> argv = {"cc", "-precomp", source, "-o", path};
  argv.insert(argv.end(), flags_.begin(), flags_.end());
  // The joined text serves only the length limit and the echo. cc gets the separate strings
  // without a shell, so a space or quote in a path stays part of its argument.
  std::string command;
  for (const std::string& a : argv) command += (command.empty() ? "" : " ") + a;
  if (command.size() > CommandMax - 1) {
    err_ << "kestrun: the command to rebuild " << path << " is longer than " << (CommandMax - 1)
         << " characters; not run\n";
    return false;
  }
  out_ << command << "\n";
  // Flushed so that the command appears ahead of the compiler's own messages.
  out_.flush();
  std::vector<char*> av;
  // These pointers lead into argv's strings, so argv must stay unchanged until the spawn.
  for (std::string& a : argv) av.push_back(a.data());
  av.push_back(nullptr);
  pid_t pid = 0;
  // The error number is returned, not left in errno.
  const int rc = ::posix_spawnp(&pid, "cc", nullptr, nullptr, av.data(), environ);
  if (rc != 0) {
    err_ << "kestrun: could not run cc: " << std::strerror(rc) << "\n";
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      err_ << "kestrun: lost the compiler rebuilding " << path << "\n";
      return false;
    }
  // Death by a signal counts as failure, just like a nonzero exit status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    err_ << "kestrun: rebuilding " << path << " failed\n";
    return false;
  }
  return true;
}

// Counts overlong paths and failed rebuilds. An image that is merely reported as missing or stale
// adds nothing, so a check-only run can return 0 with stale images listed.
int PrecompList::checkPrecomps() {
  int failures = 0;
  const size_t count = precomps_.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string& name = precomps_[i];
    const std::string path = outputDir_ + name;
    if (path.size() > PathMax - 1) {
      err_ << "kestrun: path longer than " << (PathMax - 1) << " characters: " << path << "\n";
      ++failures;
      continue;
    }
    struct stat st;
    bool build = false;
    if (::stat(path.c_str(), &st) != 0) {
      out_ << name << " does not exist";
      // SkipIfMissing affects only absent images; a stale one is still rebuilt in that mode.
      if (mode_ == SkipIfMissing) {
        out_ << "...skipping.\n";
      } else if (mode_ == CheckOnly) {
        out_ << ".\n";
      } else {
        out_ << "...building.\n";
        build = true;
      }
    } else if (isPrecompCurrent(path)) {
      out_ << name << "...ok.\n";
    } else {
      out_ << name << " is no longer current";
      if (mode_ == CheckOnly) {
        out_ << ".\n";
      } else {
        out_ << "...rebuilding.\n";
        build = true;
      }
    }
    if (build && !rebuild(name, path)) ++failures;
  }
  out_.flush();
  return failures;
}

}  // namespace kestrun
