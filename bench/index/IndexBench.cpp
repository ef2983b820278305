// Indexes a real C tree (default /usr/include/linux, Debian's
// linux-libc-dev) through the index server, side by side with ctags -R over
// the same tree in one run; then re-indexes after touching one file and
// times prefix queries over the whole index, through the connection and in
// the store itself.
//
//   bench_index [tree [big tree]]     TOOLVANE_WORKERS=n sets the server's workers
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "plinthar/HVRunLoop.h"
#include "toolvane/QvClient.h"
#include "toolvane/QvIndexStore.h"
#include "toolvane/QvSymbolKind.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counts load messages from the index server, which is how main learns that background work has
// ended. For each timed load, main makes the request on the server's proxy objects and then runs
// the run loop until a counter passes the value it had before. The counters only grow, so a later
// wait compares with a noted value and not with zero.
class BenchDelegate : public HVObject {
  HV_CLASS(BenchDelegate, HVObject)
 public:
  void sourcesDidLoad(const HVValue&) { ++batches; }
  void projectDidLoad(const HVValue&) { ++projects; }
  int batches = 0, projects = 0;
};
// Binds the full message names, with their two or three argument parts, to methods that take a
// single HVValue and ignore it: only the arrival of a message matters here.
HV_CLASS_DEFINE(BenchDelegate, {"sourcesDidLoad:withErrors:inProject:", HVMethodOf(&BenchDelegate::sourcesDidLoad)},
                {"projectDidLoad:withErrors:", HVMethodOf(&BenchDelegate::projectDidLoad)})

namespace {

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Takes its vector by value, so sorting leaves the caller's samples in order. An even count gives
// the upper of the two middle values: 60 samples answer index 30, the 31st smallest. The vector
// must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Tree {
  std::string dir;  // the project
  // Paths of the links inside dir, not of the files in the tree.
  std::vector<std::string> files;
  // Sizes of the files that the links lead to.
  std::uintmax_t bytes = 0;
};

// A project with one entry per C file of the tree (links, as project
// entries are plain names); C++ library headers are left out.
Tree makeProject(const std::string& tree, const std::string& dir) {
  Tree t;
  t.dir = dir;
  fs::create_directories(dir);
  std::string list;
  std::set<std::string> seen;
  // Directories that may not be read are passed over instead of ending the walk with an exception.
  // Links to directories are not entered, as the options do not ask for it.
  for (auto it = fs::recursive_directory_iterator(tree, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    const auto& e = *it;
    if (e.is_directory() && (e.path().filename() == "c++" || e.path().filename().string().find("++") != std::string::npos)) {
      // Without this the continue would skip only the directory's own entry, and the walk would
      // still go down into it.
      it.disable_recursion_pending();
      continue;
    }
    const std::string ext = e.path().extension().string();
    // is_regular_file follows links, so a link to a header passes here; the set of canonical paths
    // below keeps such a file from being taken twice.
    if (!e.is_regular_file() || (ext != ".h" && ext != ".c")) continue;
    std::string name = fs::relative(e.path(), tree).string();
    // The project is flat, so the path below the tree becomes the name: can/raw.h turns into
    // can_raw.h.
    std::replace(name.begin(), name.end(), '/', '_');
    // Names are written between quotes in the project file with no escaping, so one with a quote,
    // a space or another unlisted character is left out.
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") != std::string::npos)
      continue;
    std::error_code ec;
    // A file reached by several paths counts once. When canonical fails it answers an empty path
    // and sets ec, which is tested after the insertion, so that file is skipped too.
    if (!seen.insert(fs::canonical(e.path(), ec).string()).second || ec) continue;
    // Two paths can flatten to one name, as a/b.h and a_b.h do. The second link then fails with ec
    // set, and the file is left out of the list, the count and the bytes alike.
    fs::create_symlink(e.path(), dir + "/" + name, ec);
    if (ec) continue;
    list += (list.empty() ? "\"" : ", \"") + name + "\"";
    t.files.push_back(dir + "/" + name);
    t.bytes += e.file_size();
  }
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the server is asked to open the project.
  std::ofstream(dir + "/BW.project") << "{ FILESTABLE = { H_FILES = (" << list
                                     << "); }; PROJECTNAME = Bench; PROJECTTYPE = Tool; }\n";
  return t;
}

// ctags -R over the tree: seconds and tags.
std::pair<double, long> runCtags(const std::string& tree, const std::string& tags) {
  const auto c0 = Clock::now();
  // The measured time includes starting the shell and ctags; counting the tags comes after the
  // second clock reading.
  const int rc = std::system(("ctags -R --exclude='c++' -f " + tags + " " + tree + " 2>/dev/null").c_str());
  const auto c1 = Clock::now();
  long count = 0;
  std::ifstream in(tags);
  std::string line;
  // Lines that begin with an exclamation mark are the tag file's own header entries, not symbols.
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '!') ++count;
  // A failure is only reported: the time and whatever tags were written are still returned, and
  // the benchmark goes on.
  if (rc != 0) std::printf("ctags failed (%d): is universal-ctags installed?\n", rc);
  return {seconds(c0, c1), count};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tree = argc > 1 ? argv[1] : "/usr/include/linux";
  if (!fs::is_directory(tree)) {
    std::cerr << "bench_index: no directory " << tree << "\n";
    return 1;
  }
  char tmpl[] = "/tmp/bench-index-XXXXXX";
  const std::string root = ::mkdtemp(tmpl);
  fs::create_directories(root + "/run");
  // The XDG base directory rules want the runtime directory open to its owner alone. Both
  // variables are set before the connection is made, so that the run does not use the user's own
  // runtime and cache directories.
  fs::permissions(root + "/run", fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);

  const Tree t = makeProject(tree, root + "/project");
  const auto& files = t.files;
  const std::string dir = t.dir;
  std::printf("tree %s: %zu files, %.1f MB\n", tree.c_str(), files.size(), double(t.bytes) / 1e6);
  const auto [ctagsTime, tagCount] = runCtags(tree, root + "/tags");
  std::printf("ctags -R:           %7.3f s, %ld tags\n", ctagsTime, tagCount);

  auto delegate = HVMake<BenchDelegate>();
  auto s0 = Clock::now();
  auto server = connectToQvServer(delegate.get(), "", 0, false);
  if (!server) {
    std::cerr << "bench_index: the index server did not start\n";
    return 1;
  }
  auto s1 = Clock::now();
  HVRef<HVObject> project = server->perform("openProject:", HVValue(dir)).object();
  const auto i0 = Clock::now();
  // The load goes on in the background after this call, so the clock stops only when the run loop
  // has delivered projectDidLoad to the delegate.
  project->perform("loadProjectDataInBackground::", HVValue::makeArray({true, true}));
  HVRunLoop::currentRunLoop()->runUntil([&] { return delegate->projects > 0; }, 3600);
  const auto i1 = Clock::now();
  // Asked after the second clock reading, so the count is not part of the indexing time.
  const std::int64_t symbols = project->perform("symbolCount").integerValue();
  (void)tagCount;
  const char* workers = std::getenv("TOOLVANE_WORKERS");
  const double ours = seconds(i0, i1);
  std::printf("server start:       %7.3f s\n", seconds(s0, s1));
  // The ratio is the index time over ctags' time: 2.0 s against 1.6 s prints 1.25x, and a value
  // below 1 means the index was faster.
  std::printf("full index:         %7.3f s, %lld records (%s workers); %.2fx ctags' time\n", ours,
              static_cast<long long>(symbols), workers ? workers : "default", ours / ctagsTime);

  // Touch one file and index it again.
  const std::string one = files[files.size() / 2];
  std::vector<double> reindex;
  // Opened once, outside the loop, so that the samples time the load and not the opening.
  HVRef<HVObject> source =
      server->perform("openSourceFor:inProject:", HVValue::makeArray({one, HVValue(project)})).object();
  for (int i = 0; i < 5; ++i) {
    struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ::utimensat(AT_FDCWD, fs::canonical(one).c_str(), now, 0);
    // Noted before the request, as earlier loads have already raised the counter: with 3 batches
    // seen so far, the wait ends at the fourth.
    const int before = delegate->batches;
    const auto r0 = Clock::now();
    source->perform("loadInBackground:", HVValue(true));
    HVRunLoop::currentRunLoop()->runUntil([&] { return delegate->batches > before; }, 60);
    reindex.push_back(seconds(r0, Clock::now()));
  }
  std::printf("re-index one file:  %7.1f ms (median of 5, %s)\n", median(reindex) * 1e3, fs::path(one).filename().c_str());

  // Prefix queries over a bigger index: the whole C part of the header
  // tree, indexed (and tagged) as well.
  const std::string bigTree = argc > 2 ? argv[2] : "/usr/include";
  const Tree big = makeProject(bigTree, root + "/big");
  const auto [bigCtags, bigTags] = runCtags(bigTree, root + "/bigtags");
  HVRef<HVObject> bigProject = server->perform("openProject:", HVValue(big.dir)).object();
  // The first project has already been counted, so the wait is for one more than this value, not
  // for any nonzero count.
  const int done = delegate->projects;
  const auto b0 = Clock::now();
  bigProject->perform("loadProjectDataInBackground::", HVValue::makeArray({true, true}));
  HVRunLoop::currentRunLoop()->runUntil([&] { return delegate->projects > done; }, 3600);
  const double bigTime = seconds(b0, Clock::now());
  const std::int64_t bigSymbols = bigProject->perform("symbolCount").integerValue();
  std::printf("tree %s: %zu files, %.1f MB; ctags -R %.3f s (%ld tags), full index %.3f s (%lld records), %.2fx\n",
              bigTree.c_str(), big.files.size(), double(big.bytes) / 1e6, bigCtags, bigTags, bigTime,
              static_cast<long long>(bigSymbols), bigTime / bigCtags);

  const char* prefixes[] = {"ETH", "SO_", "v4l2_", "IP", "snd_", "drm_", "NF", "__u", "g_str", "XK_", "sqlite3_b", "pthread_m"};
  HVRef<HVObject> query = server->perform("newSymbolQuery").object();
  query->perform("setNamesArePrefixes:", HVValue(true));
  // The same mask and prefix setting go into the store query below, so that both timings are for
  // the same question.
  query->perform("setAllowableSymbolTypes:", HVValue(std::int64_t(0x640FFFF)));
  std::vector<double> remote, local;
  size_t hits = 0;
  // Opens the project's database in this process, so the local times leave out the connection and
  // the server.
  QvIndexStore store(QvIndexStore::databasePathForProject(fs::canonical(big.dir + "/BW.project").string()));
  // Five rounds of 12 prefixes give 60 samples for each of the two ways.
  for (int round = 0; round < 5; ++round)
    for (const char* p : prefixes) {
      query->perform("setNamePattern:", HVValue(p));
      const auto q0 = Clock::now();
      const HVValue answer = bigProject->perform("batchQueryResults:", HVValue(query));
      remote.push_back(seconds(q0, Clock::now()));
      // Only the answers through the connection are counted. The average printed below is an
      // integer division, so 125 results over 60 queries show as 2.
      hits += answer.array().size();
      QvIndexStore::Query q;
      q.name = p;
      q.prefix = true;
      q.mask = 0x640FFFF;
      const auto l0 = Clock::now();
      const auto found = store.find(q);
      local.push_back(seconds(l0, Clock::now()));
    }
  std::printf("prefix query:       %7.2f ms through the connection, %.2f ms in the store (median over %zu queries, "
              "%zu results a query on average, over %lld records)\n",
              median(remote) * 1e3, median(local) * 1e3, remote.size(), hits / remote.size(),
              static_cast<long long>(bigSymbols));

  // The server is told to stop before its project and cache directories are removed.
  server->perform("shutdown:", HVValue());
  // Any value keeps the directory, even an empty one, as only the variable's presence is tested.
  if (std::getenv("BENCH_KEEP"))
    std::printf("kept %s\n", root.c_str());
  else
    fs::remove_all(root);
  return 0;
}
