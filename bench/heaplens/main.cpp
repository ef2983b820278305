// Heaplens's allocation library against a plain run and against heaptrack
// (when installed), in one run: an allocation-heavy program of 4 threads and
// 10 million malloc/free pairs, Python building 500,000 dicts (with
// PYTHONMALLOC=malloc, so that every object goes through malloc) and Perl
// building a 500,000-key hash; each timed, with its peak memory and the
// ratios to the plain run. Then the inspector's side: fetching 1,000,000
// live nodes and their stacks, grouping them, and the unreferenced-block
// scan of that heap. Times are the best of three runs. Prints the figures;
// never run by the tests.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "heaplens/HeaplensClient.h"
#include "heaplens/MallocStacks.h"
#include "libheaplens/tests/PreloadedProgram.h"
#include "plinthar/HVToolUsage.h"

extern char** environ;

using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Runs argv with extra environment entries; answers the wall time, or -1.
double timeRun(std::vector<std::string> argv, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  auto start = Clock::now();
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double t = seconds(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

// Runs argv (with extra environment) in a child of its own, so that its
// peak memory (and that of anything it starts) is its own.
struct Measured {
  double seconds = -1;
  long peakKiB = 0;
};

Measured measure(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  auto start = Clock::now();
  pid_t helper = ::fork();
  if (helper == 0) {
    ::close(fds[0]);
    double t = timeRun(argv, extraEnv);
    rusage ru{};
    ::getrusage(RUSAGE_CHILDREN, &ru);
    long peak = t < 0 ? -1 : ru.ru_maxrss;
    if (::write(fds[1], &peak, sizeof peak) != sizeof peak) _exit(1);
    _exit(0);
  }
  ::close(fds[1]);
  long peak = -1;
  if (::read(fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
  ::close(fds[0]);
  ::waitpid(helper, nullptr, 0);
  Measured m;
  m.seconds = peak < 0 ? -1 : seconds(start);
  m.peakKiB = peak;
  return m;
}

// The best of three runs: the machine may be busy with other work.
Measured best(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
  Measured b;
  for (int i = 0; i < 3; ++i) {
    Measured m = measure(argv, extraEnv);
    if (m.seconds < 0) return m;
    if (b.seconds < 0 || m.seconds < b.seconds) b.seconds = m.seconds;
    b.peakKiB = std::max(b.peakKiB, m.peakKiB);
  }
  return b;
}

void compare(const char* title, const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& library) {
  std::printf("%s\n", title);
  Measured plain = best(argv, env);
  std::vector<std::string> preload = env;
  preload.push_back("LD_PRELOAD=" + library);
  Measured ours = best(argv, preload);
  auto line = [&](const char* who, const Measured& m) {
    if (m.seconds < 0) {
      std::printf("  %-12s failed\n", who);
      return;
    }
    std::printf("  %-12s %7.2f s  x%5.1f   peak %7.1f MiB  x%.2f\n", who, m.seconds, m.seconds / plain.seconds,
                m.peakKiB / 1024.0, double(m.peakKiB) / double(plain.peakKiB));
  };
  line("plain", plain);
  line("libHeaplens", ours);
  if (::access("/usr/bin/heaptrack", X_OK) != 0) {
    std::printf("  heaptrack    not installed\n");
    return;
  }
  char dir[] = "/tmp/bench-heaplens-XXXXXX";
  if (!::mkdtemp(dir)) return;
  std::vector<std::string> traced = {"/usr/bin/heaptrack", "-o", std::string(dir) + "/trace"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  line("heaptrack", best(traced, env));
  std::string rm = std::string("rm -rf ") + dir;
  if (std::system(rm.c_str()) != 0) std::printf("  (could not remove %s)\n", dir);
}

class BenchDelegate : public MallocStacksDelegate {
 public:
  explicit BenchDelegate(HeaplensClient& client) : client_(client) {}
  HeaplensName nameForPC(std::uint64_t pc) override { return &*names_.insert(std::to_string(pc)).first; }
  bool getStacks(const std::uint32_t* ids, std::size_t bytes, std::size_t count,
                 std::vector<std::uint64_t>& data) override {
    return client_.getStacks(ids, bytes, count, data) == 0;
  }

 private:
  HeaplensClient& client_;
  std::set<std::string> names_;
};

}  // namespace

int main(int argc, char** argv) {
  // Takes no arguments: any is refused, so that "--help" does not start a long run.
  if (argc > 1) {
    const HVToolUsage usage("bench_heaplens", "usage: bench_heaplens (no arguments)\n", 2);
    return HVToolUsage::isHelp(argv[1]) && argc == 2 ? usage.help() : usage.error();
  }
  const std::string program = std::string(BW_BIN_DIR_PATH) + "/bench_heaplens_alloc";
  const std::string library = std::string(BW_LIB_DIR_PATH) + "/libHeaplens.so";

  compare("10M malloc/free pairs, 4 threads, 3-frame stacks", {program, "churn"}, {}, library);
  if (::access("/usr/bin/python3", X_OK) == 0)
    compare("Python: 500,000 dicts (PYTHONMALLOC=malloc)",
            {"/usr/bin/python3", "-c", "d = [{'a': i, 'b': str(i)} for i in range(500000)]"},
            {"PYTHONMALLOC=malloc"}, library);
  if (::access("/usr/bin/perl", X_OK) == 0)
    compare("Perl: a hash of 500,000 keys", {"/usr/bin/perl", "-e", "my %h; $h{$_} = $_ for 1 .. 500000;"}, {},
            library);

  heaplens::testing::PreloadedProgram held({program, "hold", "1000000"});
  if (held.readLine() != "ready") {
    std::printf("the holding program did not start\n");
    return 1;
  }
  auto client = HeaplensClient::forProcess(held.pid());
  if (!client) {
    std::printf("no library in the holding program\n");
    return 1;
  }
  BenchDelegate delegate(*client);
  for (int run = 0; run < 3; ++run) {
    auto start = Clock::now();
    std::vector<heaplens::NodeRecord> nodes;
    int rc = client->getMallocData(heaplens::DataSetAll, nodes);
    double fetch = seconds(start);
    MallocStacks model;
    model.setDelegate(&delegate);
    auto groupStart = Clock::now();
    bool ok = rc == 0 && model.setMallocData(nodes.data(), nodes.size());
    double group = seconds(groupStart);
    std::printf("fetch %zu nodes %.3f s, stacks and grouping into %zu groups %.3f s%s\n", nodes.size(), fetch,
                model.compressedData().size(), group, ok ? "" : " (failed)");
  }
  for (int run = 0; run < 3; ++run) {
    auto start = Clock::now();
    std::vector<heaplens::NodeRecord> lost;
    int rc = client->getUnreferencedData(lost);
    std::printf("unreferenced-block scan of 1,000,000 live blocks %.3f s: %s, %zu reported\n", seconds(start),
                rc == 0 ? "done" : "failed", lost.size());
  }
  return 0;
}
