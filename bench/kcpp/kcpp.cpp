// Preprocesses a fixed list of real translation units with kcpp and with
// gcc -E in one run and prints the time ratio; then lexes every file under
// /usr/include and prints the lexer's throughput.
#include "kestrun/Lex.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sstream>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "plinthar/HVToolUsage.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string capture(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Runs argv to completion with output discarded; false when it failed.
bool runQuiet(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
  // Takes no arguments: any is refused, so that "--help" does not start a long run.
  if (argc > 1) {
    const HVToolUsage usage("bench_kcpp", "usage: bench_kcpp (no arguments)\n", 2);
    return HVToolUsage::isHelp(argv[1]) && argc == 2 ? usage.help() : usage.error();
  }
    const fs::path self = fs::canonical("/proc/self/exe");
    const std::string kcpp = (self.parent_path() / "kcpp").string();
    const std::string gccInclude = capture("gcc -print-file-name=include");
    const std::string multiarch = "/usr/include/" + capture("gcc -print-multiarch");
    std::vector<std::string> includes = {"-I" + gccInclude, "-I" + multiarch, "-I/usr/include"};
    const std::vector<std::string> predefined = {"-Dmc68000=1", "-Dm68k=1", "-DZarvo=1", "-Dunix=1",
                                                 "-D__MACH__=1", "-D__BIG_ENDIAN__=1",
                                                 "-D__ARCHITECTURE__=\"m68k\""};
    struct Unit {
        std::string path;
        std::vector<std::string> extra;
    };
    std::vector<Unit> units;
    std::vector<std::string> linux;
    for (const auto& e : fs::directory_iterator("/usr/include/linux"))
        if (e.is_regular_file() && e.path().extension() == ".h")
            linux.push_back(e.path().string());
    std::sort(linux.begin(), linux.end());
    for (const auto& p : linux)
        units.push_back({p, {}});
    for (const char* g : {"stdio.h", "stdlib.h", "string.h", "unistd.h", "signal.h", "pthread.h", "math.h",
                          "time.h", "fcntl.h", "sys/socket.h", "netinet/in.h", "dirent.h"})
        units.push_back({std::string("/usr/include/") + g, {"-D__x86_64__"}});
    const int repeat = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;

    double kTime = 0, gTime = 0;
    int kFail = 0, gFail = 0;
    for (int r = 0; r < repeat; ++r) {
        for (const Unit& u : units) {
            std::vector<std::string> k = {kcpp, "-o", "/dev/null"};
            k.insert(k.end(), includes.begin(), includes.end());
            k.insert(k.end(), u.extra.begin(), u.extra.end());
            k.push_back(u.path);
            std::vector<std::string> g = {"gcc", "-E", "-P", "-undef", "-nostdinc", "-std=gnu89", "-o", "/dev/null"};
            g.insert(g.end(), predefined.begin(), predefined.end());
            g.insert(g.end(), includes.begin(), includes.end());
            g.insert(g.end(), u.extra.begin(), u.extra.end());
            g.push_back("-xc");
            g.push_back(u.path);
            auto t0 = Clock::now();
            kFail += !runQuiet(k);
            auto t1 = Clock::now();
            gFail += !runQuiet(g);
            auto t2 = Clock::now();
            kTime += std::chrono::duration<double>(t1 - t0).count();
            gTime += std::chrono::duration<double>(t2 - t1).count();
        }
    }
    std::printf("preprocess %zu units x %d: kcpp %.3f s (%d with problems), gcc -E %.3f s (%d failed), "
                "ratio kcpp/gcc %.2f\n",
                units.size(), repeat, kTime, kFail, gTime, gFail, kTime / gTime);

    // Lex every file under /usr/include.
    size_t files = 0, bytes = 0, tokens = 0;
    double lexTime = 0;
    std::ostringstream sink;
    for (auto it = fs::recursive_directory_iterator("/usr/include", fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        std::error_code ec;
        if (!it->is_regular_file(ec))
            continue;
        auto t0 = Clock::now();
        kestrun::ZRNamedStream s = kestrun::ZRNamedStream::fromPath(it->path().string());
        if (!s.ok())
            continue;
        const size_t size = s.size();
        // Each file with its own string table, as a lexer made on its own has.
        kestrun::Lex lex(std::move(s), &sink, nullptr, 1);
        while (lex.nextToken()->type() != kestrun::eos)
            ++tokens;
        lexTime += std::chrono::duration<double>(Clock::now() - t0).count();
        ++files;
        bytes += size;
        sink.str("");
    }
    std::printf("lex /usr/include: %zu files, %.1f MB, %zu tokens in %.3f s: %.0f MB/s\n", files, bytes / 1e6,
                tokens, lexTime, bytes / 1e6 / lexTime);
    return 0;
}
