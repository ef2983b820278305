// Benchmark of the indentation engine in a code view: re-indent a whole
// generated C file whose indentation was lost (time, lines per second, and
// whether the result is the well-indented original), and keystrokes that
// re-indent their line (Return and "}") in the middle of a large file.
//   bench_editor_indent [lines to re-indent] [lines of the large file]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Preferences.h"
#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "editor/CodeEditText.h"
#include "editor/IndentCommands.h"
#include "editor/TextDocument.h"
#include "plinthar/HVString.h"

namespace {
using Clock = std::chrono::steady_clock;
double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

const char16_t* kFunction[] = {
    u"int f(int a, int b) {\n",
    u"    int s = 0;\n",
    u"    for (int i = 0; i < a; i++) {\n",
    u"        if (i % 2)\n",
    u"            s += i; /* odd { */\n",
    u"        else\n",
    u"            s -= b;\n",
    u"    }\n",
    u"    switch (a) {\n",
    u"        case 1:\n",
    u"            s++;\n",
    u"            break;\n",
    u"        default:\n",
    u"            s = call(s,\n",
    u"                     \"}\");\n",
    u"    }\n",
    u"    return s;\n",
    u"}\n",
};
constexpr int kFunctionLines = 18;

std::u16string cFile(int lines, bool flat) {
  std::u16string s;
  for (int i = 0; i < lines; ++i) {
    std::u16string l = kFunction[i % kFunctionLines];
    if (flat) l.erase(0, l.find_first_not_of(u' '));
    s += l;
  }
  return s;
}

HVRef<CodeEditText> viewFor(TextDocument* doc) {
  auto view = HVMake<CodeEditText>(HVMakeRect(0, 0, 800, 900));
  view->setFont(HVFont::userFixedPitchFontOfSize(12));
  view->setDocument(doc);
  return view;
}
}  // namespace

int main(int argc, char** argv) {
  int lines = argc > 1 ? std::max(18, std::atoi(argv[1])) : 10000;
  int big = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 100000;
  HVRef<Preferences> prefs = Preferences::create();

  // Re-indenting a whole file.
  std::u16string want = cFile(lines, false);
  auto doc = HVMake<TextDocument>();
  doc->setFileName("bench.c");
  doc->setText(cFile(lines, true));
  auto view = viewFor(doc.get());
  view->setSelStartEnd(0, static_cast<long>(view->string().size()));
  auto t0 = Clock::now();
  view->indentSelectionCommand(nullptr);
  auto t1 = Clock::now();
  bool same = view->string() == want;
  double secs = ms(t0, t1) / 1000;
  std::printf("bench_editor_indent: re-indent %d lines: %.1f ms, %.0f lines/s, %s\n", lines, ms(t0, t1),
              secs > 0 ? lines / secs : 0.0, same ? "result is the well-indented file" : "RESULT DIFFERS");
  auto u0 = Clock::now();
  view->undoCommand(nullptr);
  auto u1 = Clock::now();
  std::printf("  undo of the whole re-indentation: %.1f ms (%s)\n", ms(u0, u1),
              view->string() == cFile(lines, true) ? "text restored" : "TEXT NOT RESTORED");

  // Keystrokes in the middle of a large file: Return after a statement
  // (the new line is indented) and "}" on an empty line (moved under its
  // head).
  auto bigDoc = HVMake<TextDocument>();
  bigDoc->setFileName("big.c");
  bigDoc->setText(cFile(big, false));
  auto bigView = viewFor(bigDoc.get());
  int mid = (big / 2) / kFunctionLines * kFunctionLines;  // a function's first line
  // As in a window: the first screen is drawn at open, then the middle of
  // the file where the keys are typed.
  bigView->sizeToFit();
  auto ctx = HVGraphicsContext::imageContext(800, 900, true);
  auto draw = [&](double y) {
    HVFocusGuard focus(ctx);
    ctx->gsave();
    ctx->translate(0, -y);
    bigView->drawRect(HVMakeRect(0, y, 800, 900));
    ctx->grestore();
  };
  draw(0);
  draw(bigView->yPositionForLine(mid));
  double worstReturn = 0, worstBrace = 0, total = 0, firstReturn = 0;
  int n = 0;
  bool right = true;
  for (int k = -1; k < 100; ++k) {
    int line = mid + 1 + ((k + 4) % 4) * kFunctionLines * 3;  // "int s = 0;" of a function
    long end = static_cast<long>(bigView->positionFromLine(line + 1)) - 1;
    bigView->setSel(end);
    auto a = Clock::now();
    bigView->insertText(std::string("\n"));
    auto b = Clock::now();
    right = right && bigView->getTextForLine(line + 1) == u"    \n";
    bigView->insertText(std::string("}"));
    auto c = Clock::now();
    right = right && bigView->getTextForLine(line + 1) == u"}\n";
    // Take both keys out again.
    bigView->replaceCharactersInRange(HVRange{static_cast<unsigned>(end), 2}, u"");
    if (k < 0) firstReturn = std::max(ms(a, b), ms(b, c));
    worstReturn = std::max(worstReturn, ms(a, b));
    worstBrace = std::max(worstBrace, ms(b, c));
    total += ms(a, b) + ms(b, c);
    n += 2;
  }
  std::printf("re-indenting keystroke in the middle of %d lines: %.3f ms mean, worst %.3f ms (Return) / %.3f ms "
              "(\"}\")   (goal worst < 5 ms: %s)%s\n",
              big, total / n, worstReturn, worstBrace, std::max(worstReturn, worstBrace) < 5 ? "ok" : "over",
              right ? "" : "  COLUMNS WRONG");
  std::printf("  the slower of the first two keystrokes (counted above): %.3f ms\n", firstReturn);
  return same && right ? 0 : 1;
}
