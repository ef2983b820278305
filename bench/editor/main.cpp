// Benchmark of the editor on a generated 100,000-line C file in a base text
// view with colouring: open and colour the first screen; jump to the
// middle and to the end and draw; keystrokes in the middle with
// re-colouring and redraw; mapping positions through edits; undo of a
// batch of edits. Prints each figure beside the goal it is held to.
//   bench_editor [lines]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"

namespace {
using Clock = std::chrono::steady_clock;
double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

long peakKB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

std::u16string cFile(int lines) {
  static const char16_t* body[] = {
      u"static int counter = 0;\n",
      u"/* Adds the value to the running total of the table,\n",
      u"   and answers the new total. */\n",
      u"int add_value(struct table *t, int value) {\n",
      u"\tif (t == NULL || value < 0)\n",
      u"\t\treturn -1; // refused\n",
      u"\tt->total += value; t->count++;\n",
      u"\tprintf(\"%d items, total %d\\n\", t->count, t->total);\n",
      u"\treturn t->total + 0x10 - 1.5e2;\n",
      u"}\n",
      u"\n",
      u"#define LIMIT(x) ((x) > 100 ? 100 : (x))\n",
  };
  std::u16string s;
  s.reserve(static_cast<std::size_t>(lines) * 32);
  for (int i = 0; i < lines; ++i) s += body[i % 12];
  return s;
}

struct Stats {
  double total = 0, worst = 0, first = 0;
  int n = 0;
  void add(double t) {
    if (n == 0) first = t;
    total += t;
    worst = std::max(worst, t);
    ++n;
  }
  double mean() const { return n ? total / n : 0; }
};
}  // namespace

int main(int argc, char** argv) {
  int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
  // "jumps" as the second argument stops after the jumps (for profiling).
  bool jumpsOnly = argc > 2 && std::string(argv[2]) == "jumps";
  // "keys": stops after the keystrokes.
  bool keysOnly = argc > 2 && std::string(argv[2]) == "keys";
  std::u16string text = cFile(lines);
  const double W = 800, H = 900;
  long baseKB = peakKB();

  auto t0 = Clock::now();
  auto doc = HVMake<TextDocument>();
  doc->setFileName("bench.c");
  auto view = HVMake<GenericText>(HVMakeRect(0, 0, W, H));
  view->setFont(HVFont::userFixedPitchFontOfSize(12));
  view->replaceTextStorage(HVRef<HVTextStorage>(doc->textStorage()));
  doc->setText(text);
  view->sizeToFit();
  auto t0b = Clock::now();
  auto ctx = HVGraphicsContext::imageContext(static_cast<int>(W), static_cast<int>(H), true);
  auto draw = [&](double y) {
    HVFocusGuard focus(ctx);
    ctx->gsave();
    ctx->translate(0, -y);
    view->drawRect(HVMakeRect(0, y, W, H));
    ctx->grestore();
  };
  draw(0);
  auto t1 = Clock::now();
  // What a window does after a change: draws again the part of the screen
  // the view marked (the rest of the window keeps its pixels).
  auto drawMarked = [&](double y) {
    HVRect marked = HVIntersectionRect(view->invalidRect(), HVMakeRect(0, y, W, H));
    view->setNeedsDisplay(false);
    if (HVIsEmptyRect(marked)) return 0.0;
    HVFocusGuard focus(ctx);
    ctx->gsave();
    ctx->translate(0, -y);
    ctx->rectClip(marked);
    view->drawRect(marked);
    ctx->grestore();
    return marked.size.height;
  };

  // Jumps: the middle line and the last line drawn.
  auto t2 = Clock::now();
  double midY = view->yPositionForLine(lines / 2);
  draw(midY);
  auto t3 = Clock::now();
  double endY = std::max(0.0, view->yPositionForLine(lines) - H / 2);
  draw(endY);
  auto t4 = Clock::now();
  if (jumpsOnly) {
    std::printf("jump to the middle %.2f ms, to the end %.2f ms\n", ms(t2, t3), ms(t3, t4));
    return 0;
  }

  // Keystrokes in the middle: typed through the view (undo recorded),
  // re-coloured, redrawn.
  long at = view->positionFromLine(lines / 2) + 5;
  view->setSel(at);
  Stats keys, edits, draws, full;
  double drawnHeight = 0;
  view->setNeedsDisplay(false);
  for (int k = 0; k < (keysOnly ? 2000 : 200); ++k) {
    auto a = Clock::now();
    view->insertText(std::u16string(k % 20 == 19 ? u"\n" : (k % 7 == 3 ? u"/" : u"x")));
    auto b = Clock::now();
    drawnHeight += drawMarked(midY);
    auto c = Clock::now();
    if (k % 10 == 0) {
      // For comparison: the whole screen drawn again.
      auto f0 = Clock::now();
      draw(midY);
      full.add(ms(f0, Clock::now()));
    }
    keys.add(ms(a, c));
    edits.add(ms(a, b));
    draws.add(ms(b, c));
  }
  if (keysOnly) {
    std::printf("keystroke %.2f ms mean, %.2f worst\n", keys.mean(), keys.worst);
    return 0;
  }
  // The comment-opening keystroke: "/*" typed at the top of the screen.
  view->setSel(view->positionFromLine(lines / 2));
  auto c0 = Clock::now();
  view->insertText(std::u16string(u"/"));
  view->insertText(std::u16string(u"*"));
  draw(midY);
  auto c1 = Clock::now();

  MyTextStorage* ts0 = doc->textStorage();
  unsigned colored = 0;
  for (const HVRange& r : ts0->coloredRanges()) colored += r.length;

  // Mapping 10,000 positions through 1,000 edits.
  std::mt19937 rng(1);
  int before = doc->currentTime();
  MyTextStorage* ts = doc->textStorage();
  for (int e = 0; e < 1000; ++e) {
    unsigned p = rng() % ts->length();
    if (e % 3 == 0)
      ts->replaceCharactersInRange({p, std::min(3u, ts->length() - p)}, u"");
    else
      ts->replaceCharactersInRange({p, 0}, u"ab");
    doc->closeTopUndo();
  }
  std::vector<long> positions(10000);
  for (auto& p : positions) p = static_cast<long>(rng() % text.size());
  auto m0 = Clock::now();
  std::vector<long> mapped = positions;
  doc->transformPositionsFromTime(mapped, before, true);
  auto m1 = Clock::now();
  long sum = 0, wrong = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    sum += mapped[i];
    if (i % 100 == 0 && mapped[i] != doc->transformPositionFromTime(positions[i], before, true)) ++wrong;
  }
  auto m2 = Clock::now();
  for (long p : positions) sum += doc->transformPositionFromTime(p, before, true) * 0;
  auto m3 = Clock::now();

  // Undo of a batch of 1,000 edits.
  doc->batchUndos();
  for (int e = 0; e < 1000; ++e) {
    unsigned p = rng() % ts->length();
    ts->replaceCharactersInRange({p, 0}, u"q");
    doc->closeTopUndo();
  }
  doc->unbatchUndos();
  auto u0 = Clock::now();
  doc->undo(view.get());
  auto u1 = Clock::now();

  auto verdict = [](double v, double goal) { return v < goal ? "ok" : "over"; };
  std::printf("bench_editor: %d lines, %zu UTF-16 units\n", lines, text.size());
  std::printf("open, colour and draw the first screen: %8.2f ms   (goal < 50 ms: %s)\n", ms(t0, t1),
              verdict(ms(t0, t1), 50));
  std::printf("  of which the text set into the storage (line index built): %.2f ms\n", ms(t0, t0b));
  std::printf("jump to the middle line and draw:       %8.2f ms   (goal < 16 ms: %s)\n", ms(t2, t3),
              verdict(ms(t2, t3), 16));
  std::printf("jump to the last line and draw:         %8.2f ms   (goal < 16 ms: %s)\n", ms(t3, t4),
              verdict(ms(t3, t4), 16));
  std::printf("keystroke in the middle + colour + draw: %7.2f ms mean, %.2f ms worst, %.2f ms the first of %d"
              "   (goal worst < 5 ms: %s)\n",
              keys.mean(), keys.worst, keys.first, keys.n, verdict(keys.worst, 5));
  std::printf("  of which the edit (undo record, line index, colour, layout): %.2f ms mean, %.2f worst;"
              " the redraw %.2f ms mean, %.2f worst\n",
              edits.mean(), edits.worst, draws.mean(), draws.worst);
  std::printf("  the redraw covered %.0f points of the 900 on average; the whole screen drawn takes %.2f ms mean, %.2f worst\n",
              drawnHeight / keys.n, full.mean(), full.worst);
  std::printf("typing \"/*\" (rest of the screen becomes comment): %.2f ms\n", ms(c0, c1));
  std::printf("mapping 10,000 positions through 1,000 edits: %.2f ms   (goal < 10 ms: %s; %ld of 100 checked differ)\n",
              ms(m0, m1), verdict(ms(m0, m1), 10), wrong);
  std::printf("  the same one position at a time:     %8.2f ms\n", ms(m2, m3));
  std::printf("undo of a 1,000-edit batch:             %8.2f ms\n", ms(u0, u1));
  std::printf("characters coloured after the jumps and typing: %u of %zu\n", colored, text.size());
  std::printf("peak memory: %ld KB (%ld KB above the start)\n", peakKB(), peakKB() - baseKB);
  return 0;
}
