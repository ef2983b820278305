// Benchmark of the gdb annotation parser: a 1,000-frame backtrace and a
// 500-row breakpoint table, each parsed 10,000 times by one parser. Counts
// every operator new to show when the pools stop growing. Exits non-zero
// when the backtrace still allocates after its warm-up passes.
//   bench_gdbparse [passes]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "buildrun/GdbAnnotationParser2.h"
#include "plinthar/HVToolUsage.h"

namespace {
// Initialized at compile time, so it is ready for allocations made by the constructors of other
// globals before main.
std::atomic<unsigned long long> gNewCalls{0};
}

// Replaces the global operator for the whole program, so allocations inside the parser and the
// libraries it calls are counted too. Direct calls of malloc are not.
void* operator new(std::size_t n) {
  ++gNewCalls;
  // malloc(0) may return null, which would look like a failure here, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Goes through the single form, so an array counts once.
void* operator new[](std::size_t n) { return operator new(n); }
// Memory comes from malloc above, so each form of delete has to hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Kept as a string of its own: written directly before a word such as arg-begin or field-begin,
// the hex escape would swallow the first letter as another digit.
const std::string K = "\x1a\x1a";

std::string arg(const std::string& name, const std::string& flags, const std::string& value) {
  return K + "arg-begin\n" + name + "\n" + K + "arg-name-end\n=\n" + K + "arg-value " + flags + "\n" + value + "\n" +
         K + "arg-end\n";
}

std::string field(const std::string& name, const std::string& value) {
  return K + "field-begin -\n" + name + "\n" + K + "field-name-end\n = \n" + K + "field-value\n" + value + "\n" + K +
         "field-end\n";
}

std::string backtrace(int frames) {
  const char* functions[] = {"depth_reached", "draw_shape", "render_scene_with_transforms", "main",
                             "std::vector<point>::_M_realloc_insert", "qsort_r"};
  std::string s;
  for (int i = 0; i < frames; ++i) {
    char address[32];
    std::snprintf(address, sizeof address, "0x%012lx", 0x555555555000ul + static_cast<unsigned long>(i) * 0x40ul);
    s += "\n" + K + "frame-begin " + std::to_string(i) + " " + address + "\n";
    s += K + "frame-address\n" + address + "\n" + K + "frame-address-end\n in \n";
    s += K + "frame-function-name\n" + functions[i % 6] + "\n" + K + "frame-args\n (\n";
    s += arg("depth", "-", std::to_string(frames - i)) + ", \n";
    // Written out by hand because the value is a structure: name, origin and sides, where origin
    // holds x and y in turn. This makes the parser go two levels down within an argument.
    s += K + "arg-begin\ns\n" + K + "arg-name-end\n=\n" + K + "arg-value -\n{\n" +
         field("name", "0x555555556008 \"square\"") + ", \n" + K + "field-begin -\norigin\n" + K +
         "field-name-end\n = \n" + K + "field-value\n{\n" + field("x", std::to_string(i)) + ", \n" + field("y", "4") +
         "}\n" + K + "field-end\n, \n" + field("sides", "4") + "}\n" + K + "arg-end\n, \n";
    s += arg("label", "*", "0x555555556008 \"a label of some length\"") + ")\n";
    s += K + "frame-source-begin\n at \n" + K + "frame-source-file\nsrc/geometry/shapes.c\n" + K +
         "frame-source-file-end\n:\n" + K + "frame-source-line\n" + std::to_string(100 + i) + "\n" + K +
         "frame-source-end\n";
    // Repeats the line number and address given earlier in the same frame, so the two places must
    // be changed together.
    s += "\n" + K + "source /home/user/src/geometry/shapes.c:" + std::to_string(100 + i) + ":3000:beg:" + address + "\n";
    s += K + "frame-end\n";
  }
  return s + "\n" + K + "annotation-end\n";
}

std::string breakpointTable(int rows) {
  const char* headers[] = {"Number", "Type", "Disposition", "Enabled", "Address", "What"};
  std::string s = "\n" + K + "breakpoints-headers\n";
  for (int c = 0; c < 6; ++c) s += K + "field " + std::to_string(c) + "\n" + headers[c] + "\n";
  // The Commands column is number 9, not 6, and the rows below use the same number for it.
  s += K + "field 9\nCommands\n" + K + "breakpoints-table\n";
  for (int r = 1; r <= rows; ++r) {
    s += K + "record\n";
    s += K + "field 0\n" + std::to_string(r) + "   \n";
    s += K + "field 1\nbreakpoint     \n";
    s += K + "field 2\nkeep \n";
    // Every third row is disabled, and every tenth has a commands field that the other rows leave
    // out, so the rows are not all of one shape.
    s += K + "field 3\n" + (r % 3 ? "y" : "n") + "   \n";
    // The sum is written in decimal, but its twelve digits also read as hexadecimal: row 1 gives
    // 0x0000555555551001.
    s += K + "field 4\n0x0000" + std::to_string(555555551000 + r) + " \n";
    s += K + "field 5\nin draw_shape at src/geometry/shapes.c:" + std::to_string(r) + "\n";
    if (r % 10 == 0) s += K + "field 9\ncommands-start\n        silent\n        print scale\ncommands-end\n";
  }
  return s + K + "breakpoints-table-end\n\n" + K + "annotation-end\n";
}

struct Run {
  std::vector<unsigned long long> allocationsPerPass;
  double seconds = 0;
};

// Parses the same text again and again with the parser it is given, which keeps its state between
// passes and between calls. A pass counts as good when the expected bit is set.
Run run(GdbAnnotationParser& parser, const std::string& text, int passes, unsigned expectedBit) {
  Run r;
  // Keeps the list from growing inside the timed loop. The counts would not show such growth, as
  // each difference is taken before it is stored.
  r.allocationsPerPass.reserve(static_cast<std::size_t>(passes));
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < passes; ++i) {
    // Taken before setString, so whatever that call allocates for the text belongs to the pass as
    // well.
    unsigned long long before = gNewCalls.load();
    parser.setString(text);
    parser.parse();
    r.allocationsPerPass.push_back(gNewCalls.load() - before);
    // Without this check a text the parser gave up on would be reported as a very fast pass.
    if (!(parser.parsed() & expectedBit)) {
      std::fprintf(stderr, "bench_gdbparse: text did not parse\n");
      std::exit(2);
    }
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

// Allocations per pass, first passes one by one, the rest summed.
unsigned long long report(const char* what, const Run& r, std::size_t bytes, int units, const char* unit) {
  const std::size_t n = r.allocationsPerPass.size();
  unsigned long long later = 0;
  // Counted from one, with 0 for no allocation at all. Passes allocating 900, 12, 0 and 0 times
  // give 2 here and a later sum of 0.
  std::size_t lastAllocating = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= 2) later += r.allocationsPerPass[i];
    if (r.allocationsPerPass[i]) lastAllocating = i + 1;
  }
  // The factors are turned into double before multiplying. 10,000 passes over 1,000 frames in 2
  // seconds print as 5.00 M frames/s.
  std::printf("%s: %zu passes in %.2f s: %.0f passes/s, %.1f MB/s, %.2f M %s/s\n", what, n, r.seconds, n / r.seconds,
              n * double(bytes) / r.seconds / 1e6, n * double(units) / r.seconds / 1e6, unit);
  std::printf("  operator new calls: pass 1: %llu, pass 2: %llu, passes 3-%zu: %llu (last pass that allocated: %zu)\n",
              r.allocationsPerPass[0], n > 1 ? r.allocationsPerPass[1] : 0ULL, n, later, lastAllocating);
  return later;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = HVToolUsage("bench_gdbparse", "usage: bench_gdbparse [passes >= 3]\n", 2).check(argc, argv))
    return *status;
  const int passes = argc > 1 ? std::atoi(argv[1]) : 10000;
  // The first two passes are the warm-up and the verdict rests on the third onwards, so with fewer
  // than three there would be nothing to judge.
  if (passes < 3) {
    std::fprintf(stderr, "usage: bench_gdbparse [passes >= 3]\n");
    return 2;
  }
  // Both texts are built before the first run, so their many allocations stay out of the counts.
  const std::string frames = backtrace(1000);
  const std::string table = breakpointTable(500);
  auto parser = makeGdbAnnotationParser();

  std::printf("backtrace: 1000 frames, %zu bytes; breakpoint table: 500 rows, %zu bytes\n", frames.size(), table.size());
  // The backtrace goes first, while the parser is new, so its first two passes show the whole
  // warm-up.
  Run bt = run(*parser, frames, passes, GdbAnnotationParser::ParsedStackFrames);
  unsigned long long btLater = report("backtrace", bt, frames.size(), 1000, "frames");
  Run bp = run(*parser, table, passes, GdbAnnotationParser::ParsedBreakpoints);
  // The sum is printed but not kept: allocations for the table do not affect the exit status.
  report("breakpoint table", bp, table.size(), 500, "rows");
  std::printf("  (table rows are dictionaries handed to the breakpoint manager: they are built anew for every table)\n");
  // Status 1 means the backtrace went on allocating; bad arguments and a text that did not parse
  // give 2.
  if (btLater) {
    std::fprintf(stderr, "bench_gdbparse: the backtrace still allocates after its warm-up passes\n");
    return 1;
  }
  return 0;
}
