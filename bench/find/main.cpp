// Project find against ripgrep and grep -r in one run: a fixed string and
// a regular expression over a tree of headers (a copy of /usr/include
// unless a directory is given), each tool counting every match.
//
//   bench_find [tree] [--runs N] [--workers N]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/services/BWFindServices.h"
#include "find/Find.h"
#include "find/FindTaskManager.h"
#include "plinthar/HVRunLoop.h"

namespace fs = std::filesystem;

namespace {

// Answers the find from a list that main fills once, so the timed runs do not include main's walk
// of the directory.
struct Tree : BWProjectFileSource {
  std::string dir;
  std::vector<std::string> files;
  bool hasProject() override { return true; }
  std::string projectDirectory() override { return dir; }
  std::vector<std::string> projectFiles() override { return files; }
  std::optional<std::string> currentFile() override { return std::nullopt; }
};

struct Owner : FindOwner {
  bool done = false;
  void finishAsynchronousFind() override { done = true; }
};

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Makes a new Find for each call and turns its asynchronous end into a plain return: the run loop
// turns until the owner is told. Owner and info are locals, so the function must not return while
// the find is still at work.
long ours(Tree& tree, const std::string& pattern, bool regex) {
  Owner owner;
  FindInfo info;
  info.findText = pattern;
  info.regularExpression = regex;
  auto f = HVMake<Find>();
  f->initFromInfo(info, &owner, nullptr, &tree);
  f->execute();
  // Gives up after 600 seconds. The process then exits instead of returning, which leaves the
  // owner on the stack in place for a find still running.
  HVRunLoop::currentRunLoop()->runUntil([&] { return owner.done; }, 600);
  if (!owner.done) {
    std::cerr << "find did not finish\n";
    std::exit(1);
  }
  return f->numResults();
}

std::string quote(const std::string& s) {
  std::string q = "'";
  // Inside single quotes the shell takes everything literally except the quote itself, so that one
  // is closed, escaped and opened again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Gives -1 when the shell cannot be started or prints no number. The exit status is not looked at:
// a tool that fails to start leaves awk or wc to print 0.
long runCount(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  long n = -1;
  if (std::fscanf(p, "%ld", &n) != 1) n = -1;
  pclose(p);
  return n;
}

template <class F>
std::pair<double, long> best(int runs, F f) {
  // The shortest time is kept, but the count is that of the last run. The caller passes at least
  // one run, or this start value would be returned.
  double t = 1e30;
  long n = 0;
  for (int i = 0; i < runs; ++i) {
    double a = now();
    n = f();
    t = std::min(t, now() - a);
  }
  return {t, n};
}

}  // namespace

int main(int argc, char** argv) {
  std::string tree;
  int runs = 3;
  unsigned workers = FindTaskManager::workerCount();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option given last, without its value, fails the i + 1 test and falls through to the usage
    // message.
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--workers" && i + 1 < argc) workers = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    else if (!a.empty() && a[0] == '-') {
      std::cerr << "usage: bench_find [tree] [--runs N] [--workers N]\n";
      return 2;
    } else tree = a;
  }
  FindTaskManager::setWorkerCount(workers);
  // Stays empty when a tree is given; the end of main removes a directory only if this is set, so
  // a tree named by the user is never deleted.
  std::string tmp;
  if (tree.empty()) {
    tmp = (fs::temp_directory_path() / ("bench-find-" + std::to_string(::getpid()))).string();
    std::cerr << "copying /usr/include to " << tmp << " ...\n";
    if (std::system(("cp -r /usr/include " + quote(tmp)).c_str()) != 0) {
      std::cerr << "copy failed\n";
      return 1;
    }
    tree = tmp;
  }
  Tree t;
  t.dir = tree;
  std::uintmax_t bytes = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(tree, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // is_regular_file follows links, so links are ruled out first. grep -r and rg do not follow
    // the links they meet either, and the counts have to agree.
    if (it->is_symlink() || !it->is_regular_file()) continue;
    t.files.push_back(it->path().string());
    bytes += it->file_size();
  }
  std::sort(t.files.begin(), t.files.end());
  std::printf("tree %s: %zu files, %.1f MB; %u workers (rg -j %u); best of %d\n", tree.c_str(), t.files.size(),
              bytes / 1e6, workers, workers, runs);
  struct Case {
    const char* name;
    std::string ours, ere;
    bool regex;
  } cases[] = {
      {"fixed string", "__attribute__", "__attribute__", false},
      {"regular expression", "#define [A-Z_]+_H", "#define [A-Z_]+_H", true},
  };
  int status = 0;
  for (const Case& c : cases) {
    auto [to, no] = best(runs, [&] { return ours(t, c.ours, c.regex); });
    // grep needs -E for this syntax, while rg reads a pattern as a regular expression unless told
    // -F.
    std::string flag = c.regex ? "-E" : "-F";
    std::string rgFlag = c.regex ? "" : "-F";
    auto [tr, nr] = best(runs, [&] {
      // rg prints path:count for each file and awk adds up the last field, so a colon in a path
      // does no harm: counts of 3 and 2 give 5. The s+0 prints 0 when nothing matched.
      return runCount("rg -uuu -a --no-messages --count-matches -j " + std::to_string(workers) + " " + rgFlag +
                      " -e " + quote(c.ere) + " " + quote(tree) + " | awk -F: '{s+=$NF} END {print s+0}'");
    });
    auto [tg, ng] = best(runs, [&] {
      // With -o each match gets its own line, so wc counts matches and not matching lines, as the
      // other two do.
      return runCount("grep -r -a -o " + flag + " -e " + quote(c.ere) + " " + quote(tree) + " 2>/dev/null | wc -l");
    });
    // The ratios divide our time by the other tool's: 0.50 means half its time.
    std::printf("%-20s brimwork %8.3f s %8ld | rg %8.3f s %8ld | grep -r %8.3f s %8ld | x rg %.2f, x grep %.2f%s\n",
                c.name, to, no, tr, nr, tg, ng, to / tr, to / tg, no == nr && no == ng ? "" : "  COUNTS DIFFER");
    if (no != nr || no != ng) status = 1;
  }
  if (!tmp.empty()) fs::remove_all(tmp, ec);
  return status;
}
