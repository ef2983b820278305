// Heaplens's allocation library against a plain run and against heaptrack
// (when installed): an allocation-heavy program of 4 threads and 10 million
// malloc/free pairs, timed each way, with the slowdown ratios. Then the
// inspector's side: fetching 1,000,000 live nodes and their stacks and
// grouping them. Prints the times; never run by the tests.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

  double plain = timeRun({program, "churn"}, {});
  double ours = timeRun({program, "churn"}, {"LD_PRELOAD=" + library});
  std::printf("10M malloc/free pairs, 4 threads\n");
  std::printf("  plain            %7.2f s\n", plain);
  std::printf("  libHeaplens      %7.2f s   x%.1f\n", ours, ours / plain);
  if (::access("/usr/bin/heaptrack", X_OK) == 0) {
    char dir[] = "/tmp/bench-heaplens-XXXXXX";
    std::string out = std::string(::mkdtemp(dir)) + "/trace";
    double theirs = timeRun({"/usr/bin/heaptrack", "-o", out, program, "churn"}, {});
    std::printf("  heaptrack        %7.2f s   x%.1f\n", theirs, theirs / plain);
    std::string rm = std::string("rm -rf ") + dir;
    if (std::system(rm.c_str()) != 0) std::printf("  (could not remove %s)\n", dir);
  } else {
    std::printf("  heaptrack        not installed\n");
  }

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
  return 0;
}
