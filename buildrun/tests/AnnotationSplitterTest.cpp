// The splitter must give the same console text and annotations however gdb's
// output is cut into reads, markers split across reads included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildrun/AnnotationSplitter.h"

namespace {

struct Split {
  std::string console;
  std::vector<std::string> annotations;
};

// Runs one splitter over the chunks in order and collects both outputs. The chunks are only views,
// so the text behind them must outlive the call.
Split feed(const std::vector<std::string_view>& chunks) {
  Split out;
  AnnotationSplitter s([&](std::string_view t) { out.console.append(t); },
                       [&](std::string_view t) { out.annotations.emplace_back(t); });
  for (auto c : chunks) s.processData(c);
  // What is held back is still console text that has not shown yet.
  out.console += s.heldBack();
  return out;
}

const std::string kB(AnnotationSplitter::kBegin), kE(AnnotationSplitter::kEnd);

// The uncut stream sets the expected result, which is checked by hand first. The same stream must
// then match it when cut in two at each position and when fed one byte at a time.
TEST(AnnotationSplitterTest, EveryCutGivesTheSameResult) {
  // The literal is broken after \x1a because a hex escape takes in all hex digits that follow, and
  // the "f" of "frames" is one.
  const std::string stream = "(gdb) bt" + kB + "\x1a\x1a" "frames-begin\nbody" + kE + "(gdb) info break" + kB +
                             "table" + kE + "tail\n";
  const Split whole = feed({stream});
  EXPECT_EQ(whole.console, "(gdb) bt(gdb) info breaktail\n") << "the begin marker takes its opening newline along";
  ASSERT_EQ(whole.annotations.size(), 2u);
  EXPECT_EQ(whole.annotations[0], "\x1a\x1a" "frames-begin\nbody" + kE) << "the end marker stays with the annotation";
  EXPECT_EQ(whole.annotations[1], "table" + kE);

  // Running from 1 to size - 1 keeps both parts non-empty.
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    std::string_view s(stream);
    Split two = feed({s.substr(0, cut), s.substr(cut)});
    EXPECT_EQ(two.console, whole.console) << "cut at " << cut;
    EXPECT_EQ(two.annotations, whole.annotations) << "cut at " << cut;
  }
  std::vector<std::string_view> bytes;
  for (std::size_t i = 0; i < stream.size(); ++i) bytes.push_back(std::string_view(stream).substr(i, 1));
  Split one = feed(bytes);
  EXPECT_EQ(one.console, whole.console);
  EXPECT_EQ(one.annotations, whole.annotations);
}

// Near misses must come out unchanged, wherever the splitter had to wait to decide.
TEST(AnnotationSplitterTest, WhatOnlyLooksLikeAMarkerIsConsoleText) {
  struct Case {
    const char* name;
    std::vector<std::string_view> chunks;
    std::string console;
    std::size_t annotations;
  };
  const std::string nearBegin = "\n\x1a\x1a" "annotation-beg!\n";
  const std::string nearEnd = "\n\x1a\x1a" "annotation-en!\n";
  // The near end marker lies inside a real annotation, so it must neither close it nor leak into
  // the console: only "x" and "y" are left there.
  const std::string annotatedText = "x" + kB + "a" + nearEnd + "b" + kE + "y";
  const std::string_view begin(nearBegin), annotated(annotatedText);
  // The first cut, at 9, falls after the newline, the two \x1a bytes and "annota", where the text
  // still looks like a marker. In the third case a read ends in a newline, which could also begin
  // one.
  const Case cases[] = {
      {"a broken begin marker", {begin.substr(0, 9), begin.substr(9)}, nearBegin, 0},
      {"a broken end marker inside an annotation", {annotated.substr(0, 12), annotated.substr(12)}, "xy", 1},
      {"a newline at the end of a read", {"line\n", "next\n"}, "line\nnext\n", 0},
      {"an empty read", {"", "text", ""}, "text", 0},
  };
  for (const Case& c : cases) {
    Split s = feed(c.chunks);
    EXPECT_EQ(s.console, c.console) << c.name;
    // Only the number of annotations is compared here, not their text.
    EXPECT_EQ(s.annotations.size(), c.annotations) << c.name;
  }
}

}  // namespace
