// Benchmark of word completion in a window holding five generated
// 20,000-line C files, one text view each: the first candidate (collecting
// the words of all five views, ranking and putting the first one in) and
// each next candidate of the same run, for prefixes matching few and many
// words. Prints each figure beside its goal.
//   bench_completion [lines]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/BWDefaults.h"
#include "editor/Completion.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVString.h"

namespace {
using Clock = std::chrono::steady_clock;
double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Each file has its own identifiers (value_<file>_<n>, table_<n>, ...).
std::u16string cFile(int file, int lines) {
  std::string s;
  s.reserve(static_cast<std::size_t>(lines) * 40);
  char buf[160];
  for (int i = 0; i < lines; ++i) {
    switch (i % 5) {
      // Here i is a multiple of five, so 20,000 lines give 4,000 value_ words per file, and the
      // file number keeps them apart: 20,000 over five files. The table_ words start again after
      // 997 and are the same in each file.
      case 0: std::snprintf(buf, sizeof buf, "int value_%d_%d = table_%d;\n", file, i, i % 997); break;
      // i ends in 1 or 6 here, so i % 50 takes just ten values: 1, 6, 11 and so on up to 46.
      case 1: std::snprintf(buf, sizeof buf, "\tif (counter > limit_%d) return total;\n", i % 50); break;
      case 2: std::snprintf(buf, sizeof buf, "\tprintf(\"%%d\\n\", add_value(t, %d));\n", i); break;
      case 3: std::snprintf(buf, sizeof buf, "/* the table holds %d items */\n", i); break;
      default: std::snprintf(buf, sizeof buf, "}\n"); break;
    }
    s += buf;
  }
  return HVUTF16FromUTF8(s);
}

class QuietText : public GenericText {
 public:
  using GenericText::GenericText;
  // Not owned, and null until main sets it. The two undo overrides use it unchecked, so it must be
  // set before the first edit through the view.
  TextDocument* doc = nullptr;
  void batchUndos() override { doc->batchUndos(); }
  void unbatchUndos() override { doc->unbatchUndos(); }
  void beep() override {}
  void beep(const std::string&) override {}
  void tink() override {}
};
}  // namespace

int main(int argc, char** argv) {
  int lines = argc > 1 ? std::max(10, std::atoi(argv[1])) : 20000;
  putDefaultBoolValue("caseInsensitiveCompletion", true);
  // Handed to all five documents and declared ahead of them, so it is destroyed after them.
  EditClock clock;
  HVRef<HVWindow> window = HVMake<HVWindow>(HVMakeRect(0, 0, 1000, 800), HVTitledWindowMask);
  std::vector<HVRef<TextDocument>> docs;
  std::vector<HVRef<QuietText>> views;
  for (int f = 0; f < 5; ++f) {
    docs.push_back(HVMake<TextDocument>(clock));
    views.push_back(HVMake<QuietText>(HVMakeRect(0, f * 160.0, 1000, 160)));
    views.back()->replaceTextStorage(HVRef<HVTextStorage>(docs.back()->textStorage()));
    views.back()->doc = docs.back().get();
    docs.back()->setMostRecentView(views.back().get());
    docs.back()->setText(cFile(f, lines));
    window->contentView()->addSubview(HVRef<HVView>(views.back().get()));
  }
  // File number 2 is the one typed into: value_2_1 matches words of this view's own text, while
  // value_ needs the other four views as well.
  QuietText& view = *views[2];
  TextDocument& doc = *docs[2];
  std::printf("completion in a window of 5 views x %d lines (%zu characters each)\n", lines,
              doc.textStorage()->string().size());
  // The counts hold for the default 20,000 lines. For value_2_1 the multiples of five beginning
  // with 1 are 2 of two digits, 20 of three, 200 of four and 2,000 of five: 2,222.
  struct Run {
    const char* prefix;
    const char* what;
  } runs[] = {{"limit_", "10 words"}, {"value_2_1", "2,222 words"}, {"value_", "20,000 words"}, {"t", "words on t"}};
  // Each run seven times: the machine may be shared, so the median counts.
  for (const Run& r : runs) {
    std::u16string prefix = HVUTF16FromUTF8(r.prefix);
    std::vector<double> firsts;
    double worstNext = 0, totalNext = 0;
    int nextCount = 0, candidates = 0;
    for (int rep = 0; rep < 7; ++rep) {
      long at = static_cast<long>(doc.textStorage()->string().size()) / 2;
      // Moves from the middle of the text to the start of the next line, so the prefix is not
      // joined to a word before it.
      at = static_cast<long>(doc.textStorage()->string().find(u'\n', static_cast<std::size_t>(at))) + 1;
      view.setSel(at);
      view.insertText(prefix + u" ");
      // The caret goes between the prefix and the space, which keeps the prefix from running into
      // the text of the line.
      view.setSel(at + static_cast<long>(prefix.size()));
      auto t0 = Clock::now();
      view.doCommandBySelector(HVSelector("complete:"));
      firsts.push_back(ms(t0, Clock::now()));
      // The count is known only after the first candidate. At most 50 steps are timed, and at
      // least one, so the mean never divides by zero.
      int steps = std::min(50, std::max(1, completionState().numCompletions));
      for (int i = 0; i < steps; ++i) {
        auto a = Clock::now();
        view.doCommandBySelector(HVSelector("complete:"));
        double t = ms(a, Clock::now());
        worstNext = std::max(worstNext, t);
        totalNext += t;
        ++nextCount;
      }
      candidates = completionState().numCompletions;
      view.doCommandBySelector(HVSelector("moveForward:"));
      doc.undo(&view);
      doc.undo(&view);
    }
    // With seven sorted times, index 3 is the median and index 0 the best. The figures for the
    // next candidate are pooled over all seven repetitions instead, up to 350 steps.
    std::sort(firsts.begin(), firsts.end());
    std::printf("  %-14s %6d candidates: first median %6.2f ms, best %6.2f ms (goal < 20 ms); "
                "next mean %5.3f ms, worst %5.3f ms (goal < 2 ms)\n",
                r.what, candidates, firsts[firsts.size() / 2], firsts[0], totalNext / nextCount, worstNext);
  }
  // A missed goal shows in the printed figures alone; the exit status does not depend on it.
  return 0;
}
