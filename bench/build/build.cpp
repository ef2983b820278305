// Benchmark of the Build panel's engine: a build whose compiler reports
// 10,000 warnings through hvcc and the make-message channel into the list,
// while the log streams. Compared with the same build run by make with the
// plain compiler and no channel. Meanwhile a keystroke goes into an editor
// view on every pass of the run loop; the slowest pass is reported.
//   bench_build [warnings]
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "buildrun/Maker.h"
#include "editor/GenericText.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVRunLoop.h"

using Clock = std::chrono::steady_clock;

static double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int main(int argc, char** argv) {
  int warnings = argc > 1 ? std::atoi(argv[1]) : 10000;
  char tmpl[] = "/tmp/bench-build-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  {
    std::ofstream src(dir + "/many.c");
    for (int i = 0; i < warnings; ++i) src << "int f" << i << "(void) { int unused" << i << "; return 0; }\n";
    std::ofstream mk(dir + "/Makefile");
    mk << "many.o: many.c\n\t$(CC) -Wall -c many.c -o many.o\nclean:\n\trm -f many.o\n";
  }
  std::string exe = HVProcessInfo::processInfo().executablePath();
  std::string bin = exe.substr(0, exe.rfind('/'));

  // The peer: make and gcc alone, output to a file.
  auto t0 = Clock::now();
  std::string plain = "cd '" + dir + "' && make -s CC=gcc >/dev/null 2>&1; rm -f many.o";
  if (std::system(plain.c_str()) < 0) return 1;
  double plainMs = ms(Clock::now() - t0);

  auto maker = HVMake<Maker>();
  auto& s = maker->settings();
  s.buildTool = "/usr/bin/make";
  s.cc = bin + "/hvcc";
  s.projectDirectory = dir;
  auto editor = HVMake<GenericText>(HVMakeRect(0, 0, 400, 300));
  double slowestKey = 0;
  long keys = 0;
  t0 = Clock::now();
  if (!maker->build()) {
    std::fprintf(stderr, "build did not start: %s\n", maker->status().c_str());
    return 1;
  }
  // A keystroke waits at most one pass of the loop (the 5 ms pause
  // included) and its own handling: the slowest such wait is reported.
  auto last = Clock::now();
  while (maker->isBuilding()) {
    HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.005);
    editor->insertText(std::u16string(u"x"));
    auto now = Clock::now();
    slowestKey = std::max(slowestKey, ms(now - last));
    last = now;
    ++keys;
  }
  double panelMs = ms(Clock::now() - t0);
  std::size_t listed = maker->messages().messages().size();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("warnings reported: %d, listed: %zu (counted %d)\n", warnings, listed, maker->messages().warningCount());
  std::printf("make + gcc alone:               %8.0f ms\n", plainMs);
  std::printf("make + hvcc + channel + list:   %8.0f ms  (%.0f alerts/s)\n", panelMs, listed / (panelMs / 1000));
  std::printf("log: %zu characters; keystrokes meanwhile: %ld, longest wait for one %.2f ms\n", maker->shellText()->text().size(),
              keys, slowestKey);
  std::system(("rm -rf '" + dir + "'").c_str());
  return listed == static_cast<std::size_t>(warnings) ? 0 : 2;
}
