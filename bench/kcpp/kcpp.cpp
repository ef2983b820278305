// Preprocesses a fixed list of real translation units with kcpp and with
// gcc -E in one run and prints the time ratio; then one large unit (the
// installed headers of several libraries) with kcpp and with the compiler's
// own preprocessor (cc1 -E), side by side, with their peak memory; then
// lexes every file under /usr/include and prints the lexer's throughput,
// and the lexer's memory on one large text with and without its tokens kept.
#include "kestrun/Lex.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sstream>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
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
// maxRssKb receives the child's peak resident size when given.
bool runQuiet(const std::vector<std::string>& args, long* maxRssKb = nullptr)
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
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (maxRssKb)
        *maxRssKb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Resident memory now, in KB.
long selfRssKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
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

    // One large unit: every installed header of the list, both preprocessors
    // given the same directories and macros, run alternately.
    {
        std::string unitText;
        std::vector<std::string> unitIncludes = includes;
        for (const char* dir : {"/usr/include/glib-2.0", "/usr/lib/x86_64-linux-gnu/glib-2.0/include",
                                "/usr/include/libxml2"})
            if (fs::exists(dir))
                unitIncludes.insert(unitIncludes.begin(), std::string("-I") + dir);
        int headers = 0;
        for (const char* h : {"glib.h", "gio/gio.h", "openssl/ssl.h", "openssl/evp.h", "libxml/parser.h",
                              "libxml/tree.h", "X11/Xlib.h", "X11/Xutil.h", "sqlite3.h", "zlib.h", "curses.h",
                              "cairo/cairo.h"}) {
            bool found = false;
            for (const char* dir : {"/usr/include/", "/usr/include/glib-2.0/", "/usr/include/libxml2/"})
                found = found || fs::exists(std::string(dir) + h);
            if (!found)
                continue;
            unitText += std::string("#include <") + h + ">\n";
            ++headers;
        }
        const fs::path unit = fs::temp_directory_path() / ("bench-kcpp-" + std::to_string(::getpid()) + ".c");
        std::ofstream(unit) << unitText;
        const std::string cc1 = capture("gcc -print-prog-name=cc1");
        const std::vector<std::string> unitMacros = {"-D__x86_64__", "-D__GNUC__=12"};
        std::vector<std::string> k = {kcpp, "-o", "/dev/null"};
        k.insert(k.end(), unitMacros.begin(), unitMacros.end());
        k.insert(k.end(), unitIncludes.begin(), unitIncludes.end());
        k.push_back(unit.string());
        std::vector<std::string> c = {cc1, "-E", "-quiet", "-P", "-undef", "-nostdinc", "-o", "/dev/null"};
        c.insert(c.end(), unitMacros.begin(), unitMacros.end());
        c.insert(c.end(), unitIncludes.begin(), unitIncludes.end());
        c.push_back(unit.string());
        const int runs = 7;
        std::vector<double> kt, ct;
        long kRss = 0, cRss = 0;
        bool kOk = true, cOk = true;
        for (int r = 0; r < runs; ++r) {
            auto t0 = Clock::now();
            kOk = runQuiet(k, &kRss) && kOk;
            kt.push_back(seconds(t0));
            t0 = Clock::now();
            cOk = runQuiet(c, &cRss) && cOk;
            ct.push_back(seconds(t0));
        }
        fs::remove(unit);
        std::sort(kt.begin(), kt.end());
        std::sort(ct.begin(), ct.end());
        std::printf("large unit (%d library headers), median of %d: kcpp %.1f ms (%s, %ld KB peak), cc1 -E %.1f ms "
                    "(%s, %ld KB peak), ratio kcpp/cc1 %.2f\n",
                    headers, runs, kt[runs / 2] * 1e3, kOk ? "ok" : "problems", kRss, ct[runs / 2] * 1e3,
                    cOk ? "ok" : "failed", cRss, kt[runs / 2] / ct[runs / 2]);
    }

    // Lex every file under /usr/include: first read them all, then time the
    // lexer alone (each file with its own string table, as a lexer made on
    // its own has, and its tokens not kept), in five passes over all files
    // whose best and median are given, as this machine's speed varies from
    // one second to the next; the time with the reading is given as well.
    size_t files = 0, bytes = 0, tokens = 0;
    double readTime = 0;
    std::ostringstream sink;
    std::vector<std::pair<std::string, std::string>> texts;
    for (auto it = fs::recursive_directory_iterator("/usr/include", fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        std::error_code ec;
        if (!it->is_regular_file(ec))
            continue;
        auto t0 = Clock::now();
        kestrun::ZRNamedStream s = kestrun::ZRNamedStream::fromPath(it->path().string());
        readTime += seconds(t0);
        if (s.ok())
            texts.emplace_back(it->path().string(), std::string(s.data(), s.size()));
    }
    std::vector<double> passes;
    for (int pass = 0; pass < 5; ++pass) {
        files = bytes = tokens = 0;
        double lexTime = 0;
        for (const auto& [name, text] : texts) {
            kestrun::ZRNamedStream s = kestrun::ZRNamedStream::fromText(name, text);
            auto t0 = Clock::now();
            kestrun::Lex lex(std::move(s), &sink, nullptr, 1);
            lex.setTokensKept(false);
            while (lex.nextToken()->type() != kestrun::eos)
                ++tokens;
            lexTime += seconds(t0);
            ++files;
            bytes += text.size();
            sink.str("");
        }
        passes.push_back(lexTime);
    }
    texts.clear();
    std::sort(passes.begin(), passes.end());
    const double best = passes.front(), median = passes[passes.size() / 2];
    std::printf("lex /usr/include: %zu files, %.1f MB, %zu tokens: lexing best of 5 %.3f s, %.0f MB/s, %.1f ns a token; "
                "median %.3f s, %.0f MB/s; with reading the files %.3f s, %.0f MB/s\n",
                files, bytes / 1e6, tokens, best, bytes / 1e6 / best, best * 1e9 / double(tokens), median,
                bytes / 1e6 / median, best + readTime, bytes / 1e6 / (best + readTime));

    // Memory of one large text (the C library's headers over and over, 64 MB),
    // lexed without its tokens kept and then with them.
    {
        std::string text;
        for (const char* h : {"stdio.h", "stdlib.h", "string.h", "unistd.h", "signal.h", "pthread.h", "math.h",
                              "time.h", "fcntl.h"}) {
            std::ifstream in(std::string("/usr/include/") + h);
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (!text.empty()) {
            std::string big;
            while (big.size() < (64u << 20))
                big += text;
            for (bool kept : {false, true}) {
                // The text's own copy is made before memory is first read.
                kestrun::ZRNamedStream input = kestrun::ZRNamedStream::fromText("big.h", big);
                const long before = selfRssKb();
                auto t0 = Clock::now();
                size_t n = 0;
                long grown = 0;
                {
                    kestrun::Lex lex(std::move(input), &sink, nullptr, 1);
                    lex.setTokensKept(kept);
                    while (lex.nextToken()->type() != kestrun::eos)
                        ++n;
                    grown = selfRssKb() - before;  // the lexer still holds what it kept
                }
                const double t = seconds(t0);
                sink.str("");
                std::printf("lex %.0f MB in memory, tokens %s: %zu tokens, %.0f MB/s, resident memory grew %ld KB\n",
                            big.size() / 1e6, kept ? "kept" : "not kept", n, big.size() / 1e6 / t, grown);
            }
        }
    }
    return 0;
}
