// Benchmark of the text system on a 100,000-line C file: open it and lay
// out and draw the first screen, scroll to the middle, type a character
// there and redraw, then scroll to the end. Prints the times, how much was
// laid out after each step, and the peak memory.
//   bench_text [lines]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "panelor/text/HVLayoutManager.h"
#include "panelor/text/HVTextContainer.h"
#include "panelor/text/HVTextStorage.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVToolUsage.h"

namespace {
using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The highest resident size so far, which Linux gives in KB. It never falls, so the difference of
// two calls shows growth beyond the earlier peak and not what is in use now.
long peakKB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Repeats the ten lines in turn: 25 lines are two full rounds and the first five again. The "%d"
// stays as it is, since nothing formats it.
std::u16string cFile(int lines) {
  static const char16_t* body[] = {
      u"static int counter_%d = 0;\n",
      u"/* Adds the value to the running total of the table. */\n",
      u"int add_value(struct table *t, int value) {\n",
      u"\tif (t == NULL || value < 0)\n",
      u"\t\treturn -1;\n",
      u"\tt->total += value; t->count++;\n",
      u"\treturn t->total;\n",
      u"}\n",
      u"\n",
      u"#define LIMIT(x) ((x) > 100 ? 100 : (x))\n",
  };
  std::u16string s;
  // The ten lines have 263 units together, 26.3 on average, so 30 a line saves the string from
  // growing in a long file; 100,000 lines make 2,630,000 units.
  s.reserve(static_cast<std::size_t>(lines) * 30);
  for (int i = 0; i < lines; ++i) s += body[i % 10];
  return s;
}

struct View {
  HVRef<HVLayoutManager> lm;
  HVRef<HVGraphicsContext> ctx;
  double width, height;
  // Lays out and draws the screen whose top is at y, as a text view's
  // drawRect would.
  void display(double y) {
    HVFocusGuard focus(ctx);
    ctx->setFillColor(HVColor::whiteColor());
    ctx->rectFill(HVMakeRect(0, 0, width, height));
    // The query is in the text's coordinates, while the drawing below is shifted by -y: with y =
    // 5000, a line at 5010 lands at 10 in the image. The background goes first, or it would cover
    // the glyphs.
    HVRange visible = lm->glyphRangeForBoundingRect(HVMakeRect(0, y, width, height));
    lm->drawBackgroundForGlyphRange(visible, {0, -y});
    lm->drawGlyphsForGlyphRange(visible, {0, -y});
  }
};
}  // namespace

int main(int argc, char** argv) {
  const HVToolUsage usage("bench_text", "usage: bench_text [lines > 0]\n", 2);
  if (const auto status = usage.check(argc, argv)) return *status;
  int lines = 100000;
  if (argc > 2) return usage.error();
  if (argc == 2) {
    char* end = nullptr;
    const long n = std::strtol(argv[1], &end, 10);
    // strtol leaves end at the first character it can't use, so "12x" is refused. An empty
    // argument needs its own test, as end is then at the terminator too. The upper limit keeps the
    // cast to int in range.
    if (*argv[1] == '\0' || *end != '\0' || n <= 0 || n > 100000000) return usage.error("not a line count: " + std::string(argv[1]));
    lines = static_cast<int>(n);
  }
  std::u16string text = cFile(lines);
  auto font = HVFont::fontWithName("Courier", 12);
  // Taken once the source text and the font exist, so their memory is not counted in the growth
  // printed later.
  long baseKB = peakKB();

  auto t0 = Clock::now();
  auto ts = HVMake<HVTextStorage>();
  auto lm = HVMake<HVLayoutManager>();
  // The height leaves 100 units for each of the 100,000 default lines.
  auto tc = HVMake<HVTextContainer>(HVSize{800, 1e7});
  tc->setWidthTracksTextView(true);
  lm->addTextContainer(tc);
  ts->addLayoutManager(lm);
  ts->beginEditing();
  ts->replaceCharactersInRange({0, 0}, text);
  // Has to follow the insertion: the range is taken from the storage's length, which would be 0
  // before it.
  ts->setAttributes(HVTextAttributes{{HVFontAttributeName, font}}, {0, ts->length()});
  ts->endEditing();
  auto t1 = Clock::now();

  // The image is made between t1 and t2, so its cost is in neither the open time nor the first
  // screen's.
  View view{lm, HVGraphicsContext::imageContext(800, 900, true), 800, 900};
  auto t2 = Clock::now();
  // Asks for the same rectangle that display asks for next, so t2 to t3 is layout without drawing
  // and t2 to t4 is both.
  HVRange first = lm->glyphRangeForBoundingRect(HVMakeRect(0, 0, 800, 900));
  auto t3 = Clock::now();
  view.display(0);
  auto t4 = Clock::now();
  // Both figures are read before the scroll, which lays out more. The estimate also sets midY, so
  // the middle is as exact as the estimate is.
  std::size_t fragsFirst = lm->numberOfLineFragments();
  HVSize estimate = lm->estimatedUsedSize();

  // Scroll to the middle (lays out the first half), then type there.
  double midY = estimate.height / 2;
  auto t5 = Clock::now();
  view.display(midY);
  auto t6 = Clock::now();
  std::size_t fragsMiddle = lm->numberOfLineFragments();
  HVRange midRange = lm->glyphRangeForBoundingRect(HVMakeRect(0, midY, 800, 900));
  // A position a little after the first one on the screen, so the typed characters fall near the
  // part being redrawn. Finding it is not timed.
  unsigned at = midRange.location + 40;
  double worst = 0, total = 0, firstKey = 0;
  const int keys = 20;
  for (int k = 0; k < keys; ++k) {
    auto a = Clock::now();
    // Each x goes in behind the one before, as in real typing: with at = 5000 they go to 5000,
    // 5001 and so on up to 5019. The redraw is timed with the edit, so layout put off until
    // drawing is counted too.
    ts->replaceCharactersInRange({at + static_cast<unsigned>(k), 0}, u"x");
    view.display(midY);
    auto b = Clock::now();
    if (k == 0) firstKey = ms(a, b);
    worst = std::max(worst, ms(a, b));
    total += ms(a, b);
  }
  auto t7 = Clock::now();
  // Must come before the used rectangle is read, so that its height is that of the whole text.
  // Taking off the screen's 900 then puts the end of the text at the bottom of the image.
  lm->ensureLayoutToEnd();
  HVRect used = lm->usedRectForTextContainer();
  view.display(used.size.height - 900);
  auto t8 = Clock::now();
  // A keystroke near the end once everything is laid out.
  auto t9 = Clock::now();
  ts->replaceCharactersInRange({ts->length() - 100, 0}, u"y");
  view.display(used.size.height - 900);
  auto t10 = Clock::now();
  // And one at the very top: every fragment after it moves.
  auto t11 = Clock::now();
  ts->replaceCharactersInRange({10, 0}, u"z");
  view.display(0);
  auto t12 = Clock::now();

  // The length includes the 22 characters typed above (20 x, one y, one z): 100,000 lines print
  // 2,630,022 units.
  std::printf("text: %d lines, %u UTF-16 units\n", lines, ts->length());
  std::printf("open (storage, attributes):        %8.2f ms\n", ms(t0, t1));
  std::printf("first screen, layout only:         %8.2f ms  (%u characters, %zu fragments laid out)\n", ms(t2, t3),
              first.length, fragsFirst);
  std::printf("first screen, layout and drawing:  %8.2f ms\n", ms(t2, t4));
  std::printf("scroll to the middle and draw:     %8.2f ms  (%zu fragments laid out)\n", ms(t5, t6), fragsMiddle);
  std::printf("keystroke in the middle + redraw:  %8.2f ms mean, %.2f ms worst, %.2f ms the first of %d\n",
              total / keys, worst, firstKey, keys);
  // The fragment count is read here, after the last two keystrokes, while the height was taken
  // before them.
  std::printf("scroll to the end and draw:        %8.2f ms  (%zu fragments, height %.0f; estimate was %.0f)\n",
              ms(t7, t8), lm->numberOfLineFragments(), used.size.height, estimate.height);
  std::printf("keystroke near the end + redraw:   %8.2f ms\n", ms(t9, t10));
  std::printf("keystroke at the top + redraw:     %8.2f ms\n", ms(t11, t12));
  std::printf("peak memory: %ld KB (%ld KB above the start)\n", peakKB(), peakKB() - baseKB);

  // The same through a text view: open, first screen, typing in the middle.
  ts = nullptr;
  lm = nullptr;
  // The peak still includes the first part's, so the growth reported for the text view is what it
  // needs beyond that.
  long viewBaseKB = peakKB();
  auto v0 = Clock::now();
  auto tv = HVMake<HVTextView>(HVMakeRect(0, 0, 800, 900));
  tv->setTypingAttributes(HVTextAttributes{{HVFontAttributeName, font}});
  tv->setString(text);
  auto v1 = Clock::now();
  auto ctx = HVGraphicsContext::imageContext(800, 900, true);
  // The view draws in its own coordinates, so the context is moved up by y to bring that strip
  // into the image. Saving and restoring the state keeps the shifts of successive calls from
  // adding up.
  auto draw = [&](double y) {
    HVFocusGuard focus(ctx);
    ctx->gsave();
    ctx->translate(0, -y);
    tv->drawRect(HVMakeRect(0, y, 800, 900));
    ctx->grestore();
  };
  draw(0);
  auto v2 = Clock::now();
  double mid = tv->frame().size.height / 2;
  draw(mid);
  auto v3 = Clock::now();
  unsigned caret = tv->layoutManager()->glyphRangeForBoundingRect(HVMakeRect(0, mid, 800, 900)).location + 40;
  // An empty range, that is, an insertion point. The loop gives insertText no position, so the
  // typing depends on this selection.
  tv->setSelectedRange({caret, 0});
  double vWorst = 0, vTotal = 0, vFirst = 0;
  for (int k = 0; k < keys; ++k) {
    auto a = Clock::now();
    tv->insertText("x");
    draw(mid);
    auto b = Clock::now();
    if (k == 0) vFirst = ms(a, b);
    vWorst = std::max(vWorst, ms(a, b));
    vTotal += ms(a, b);
  }
  std::printf("\ntext view:\n");
  std::printf("open (setString, size to fit):     %8.2f ms  (height %.0f)\n", ms(v0, v1), tv->frame().size.height);
  std::printf("first screen drawn:                %8.2f ms\n", ms(v1, v2));
  std::printf("scroll to the middle and draw:     %8.2f ms\n", ms(v2, v3));
  std::printf("keystroke in the middle + redraw:  %8.2f ms mean, %.2f ms worst, %.2f ms the first of %d\n",
              vTotal / keys, vWorst, vFirst, keys);
  std::printf("peak memory: %ld KB (%ld KB above the text view's start)\n", peakKB(), peakKB() - viewBaseKB);
  return 0;
}
