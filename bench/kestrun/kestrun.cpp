// bench_kestrun: writes and reads back the precompiled-header image of a
// large header set (the C library's and Linux's headers) in both byte
// orders, and checks 100 current images as the checker command does.
#include "kestrun/Precomp.h"
#include "kestrun/PrecompCheck.h"
#include "kestrun/PrecompCompiler.h"
#include "kestrun/TokenBufferStream.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>
#include "plinthar/HVToolUsage.h"

using namespace kestrun;
namespace fs = std::filesystem;

namespace {

// Keeps up to 511 characters of the first line the command prints and drops the newline, so the
// result can be joined into a path. It is empty when the pipe cannot be opened or nothing is
// printed.
std::string firstLine(const char* command)
{
    std::string out;
    if (FILE* p = ::popen(command, "r")) {
        char b[512];
        if (std::fgets(b, sizeof b, p))
            out = b;
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv)
{
  // Takes no arguments: any is refused, so that "--help" does not start a long run.
  if (argc > 1) {
    const HVToolUsage usage("bench_kestrun", "usage: bench_kestrun (no arguments)\n", 2);
    // Help is given when it is the sole argument; together with others it counts as a usage error.
    return HVToolUsage::isHelp(argv[1]) && argc == 2 ? usage.help() : usage.error();
  }
    const fs::path dir = fs::temp_directory_path() / ("bench-kestrun-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string text;
    // Headers that are not installed are left out, so the image's size depends on the machine and
    // times compare well only between runs on the same one.
    for (const char* h : {"stdio.h", "stdlib.h", "string.h", "unistd.h", "pthread.h", "signal.h", "time.h",
                          "fcntl.h", "ctype.h", "errno.h", "linux/tcp.h", "linux/fs.h", "linux/perf_event.h",
                          "linux/bpf.h", "linux/kvm.h", "linux/nl80211.h", "linux/rtnetlink.h"})
        if (fs::exists(std::string("/usr/include/") + h))
            text += std::string("#include <") + h + ">\n";
    const std::string all = (dir / "all.h").string();
    std::ofstream(all) << text;

    PrecompCompiler c;
    c.header = all;
    // gcc's own directory supplies headers such as stddef.h, which the C library's headers
    // include. Where gcc prints no multiarch name, the second entry comes down to /usr/include/
    // again.
    c.headerDirs = {firstLine("gcc -print-file-name=include"), "/usr/include/" + firstLine("gcc -print-multiarch"),
                    "/usr/include"};
    c.defines = {"__x86_64__=1", "__GNUC__=4", "__GNUC_MINOR__=2", "__STDC_VERSION__=199901L"};
    c.defaultDirs = false;
    // One compiler object builds both images; nothing but the byte order changes between them, so
    // the two rows can be compared.
    for (ByteOrder order : {LittleEndian, BigEndian}) {
        c.order = order;
        std::ostringstream diag;
        std::string image;
        auto t0 = std::chrono::steady_clock::now();
        const bool ok = c.build(image, diag);
        const double write = seconds(t0);
        t0 = std::chrono::steady_clock::now();
        // Reads the bytes just built, straight from memory, so this time has no disk access for
        // the image in it. A failed build still comes through here and is reported as FAILED
        // below.
        auto p = Precomp::selectBestPrecomp(image.data(), image.size(), "all.p");
        const double read = seconds(t0);
        std::printf("%s-endian: %s, %zu bytes, %zu headers; write %.3f s, read %.4f s\n",
                    order == LittleEndian ? "little" : "big", ok && p ? "ok" : "FAILED", image.size(),
                    p ? p->headers_count() : 0, write, read);
    }

    // 100 current images of small headers that include a shared one.
    std::ofstream(dir / "shared.h") << "extern int shared;\n";
    std::vector<std::string> images;
    for (int i = 0; i < 100; ++i) {
        PrecompCompiler one;
        one.header = (dir / ("h" + std::to_string(i) + ".h")).string();
        // The stream is a temporary, closed at the end of this statement, so the header is
        // complete on disk before run reads it. For i = 7, h7.h declares v7 and its image is h7.p.
        std::ofstream(one.header) << "#include \"shared.h\"\n#include <stdio.h>\nextern int v" << i << ";\n";
        one.output = (dir / ("h" + std::to_string(i) + ".p")).string();
        one.headerDirs = c.headerDirs;
        one.defines = c.defines;
        one.defaultDirs = false;
        std::ostringstream d;
        // An image that could not be made is not checked, so the total printed at the end can be
        // below 100.
        if (one.run(d) == 0)
            images.push_back(one.output);
    }
    std::ostringstream diag;
    // Nothing is put into this buffer. It is declared before the engine, whose stream holds its
    // address, so that it is destroyed after it.
    TokenBuffer input(10);
    Cpp engine(std::make_unique<TokenBufferStream>(&input), &diag, nullptr, "kestrun");
    for (const auto& d : c.headerDirs)
        engine.addSysPath(d);
    engine.initialize(nullptr, false, false, true);
    PrecompCheck check(engine, &diag);
    // One engine and one checker serve all the images, and setting them up is not part of the
    // time.
    auto t0 = std::chrono::steady_clock::now();
    int current = 0;
    for (const auto& p : images)
        current += check.isPrecompStillCurrent(p);
    std::printf("checked %zu images (%d current) in %.3f s\n", images.size(), current, seconds(t0));
    fs::remove_all(dir);
    return 0;
}
