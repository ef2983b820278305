/*
 * Checks how annotated debugger text becomes stack frames, argument strings and three arrays of
 * numbers, functions and arguments. The tests feed a LoggingParser either the backtrace.txt
 * fixture or text built by frameText, then read the frames, the parsed bits and the log lines it
 * kept. The frames belong to the parser and are reused by its next parseText, so a pointer taken
 * from frames() describes the latest parse only.
 */
#include <gtest/gtest.h>

#include <set>

#include "ParserTestSupport.h"
#include "buildrun/RecordVariableValue.h"
#include "buildrun/SimpleVariableValue.h"

namespace {

// The struct argument s as frame 0 of the fixture prints it; origin is a record inside a record,
// which the nesting and depth tests rely on.
const char* const kShape = R"(s={name=0x555555556008 "square", origin={x=3, y=4}, sides=4})";

TEST(StackFrameParse, BacktraceFixtureGivesFramesSourcesAndArguments) {
  LoggingParser p;
  p.parseText(readFixture("backtrace.txt"));
  // The message after the check is evaluated only on failure, when there is a line for front() to
  // return.
  EXPECT_TRUE(p.lines.empty()) << p.lines.front();
  // Comparing the whole value instead of testing one bit also shows that no other bit was set.
  EXPECT_EQ(p.parsed(), unsigned(GdbAnnotationParser::ParsedStackFrames));
  EXPECT_EQ(p.prompt(), nullptr);

  auto frames = p.frames();
  ASSERT_EQ(frames.size(), 5u);
  struct Want { int level; std::uint64_t address; const char* function; int line; };
  const Want want[] = {{0, 0x55555555515a, "depth_reached", 5}, {1, 0x555555555194, "depth_reached", 6},
                       {2, 0x555555555194, "depth_reached", 6}, {3, 0x5555555551e7, "draw_shape", 9},
                       {4, 0x555555555240, "main", 13}};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i]->number(), want[i].level);
    EXPECT_EQ(frames[i]->address(), want[i].address);  // 64-bit addresses are kept whole
    EXPECT_EQ(frames[i]->functionName(), want[i].function);
    EXPECT_EQ(frames[i]->sourceFile(), "prog.c");
    EXPECT_EQ(frames[i]->sourceLine(), want[i].line);
  }
  // The composite text keeps the full path and ends in the frame's address, while sourceFile()
  // gives just the short name.
  EXPECT_EQ(frames[3]->compositeSourceInfo(), "/tmp/gdbp/prog.c:9:120:beg:0x5555555551e7");

  // The three arrays run in parallel and are indexed by frame level, not by the order of the
  // frames in the text.
  HVArray numbers, functions, arguments;
  p.fillInStackFrameNumbers(numbers, functions, arguments);
  ASSERT_EQ(numbers.size(), 5u);
  ASSERT_EQ(functions.size(), 5u);
  ASSERT_EQ(arguments.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(numbers[i].isInteger());
    EXPECT_EQ(numbers[i].intValue(), i);
  }
  EXPECT_EQ(functions[3].string(), "draw_shape");
  EXPECT_EQ(arguments[0].string(), std::string("(depth=0, ") + kShape + R"(, label=0x555555556008 "square"))");
  EXPECT_EQ(arguments[3].string(), "(sp=0x7fffffffe550, scale=2)");
  EXPECT_EQ(arguments[4].string(), "(argc=1, argv=0x7fffffffe688)");
}

TEST(StackFrameParse, StructureValuesNestAsRecords) {
  LoggingParser p;
  p.parseText(readFixture("backtrace.txt"));
  // frames() returns a temporary vector, but its pointers lead to frames the parser owns, so f0
  // stays usable until the next parse.
  const StackFrame* f0 = p.frames().at(0);
  ASSERT_EQ(f0->variableList().numberOfNodes(), 3u);
  std::vector<const VariableValue*> args;
  f0->variableList().forEach([&](const VariableValue* v) { args.push_back(v); });
  EXPECT_EQ(args[0]->type(), VariableValue::Simple);
  // The static_cast below is valid only for a Record, so a wrong type has to end the test here.
  ASSERT_EQ(args[1]->type(), VariableValue::Record);
  const auto* s = static_cast<const RecordVariableValue*>(args[1]);
  EXPECT_EQ(s->name(), "s");
  ASSERT_EQ(s->variableList().numberOfNodes(), 3u);
  const VariableValue* origin = nullptr;
  // The member is looked up by name, so the check does not depend on its position in the list.
  s->variableList().forEach([&](const VariableValue* m) {
    if (m->name() == "origin") origin = m;
  });
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ(origin->type(), VariableValue::Record);
  EXPECT_EQ(static_cast<const RecordVariableValue*>(origin)->variableList().numberOfNodes(), 2u);

  // Value flags "*" mark a value that can be dereferenced.
  const StackFrame* f3 = p.frames().at(3);
  EXPECT_TRUE(f3->variableList().firstNode()->canDereferenceValue());
  EXPECT_FALSE(args[0]->canDereferenceValue());
}

TEST(StackFrameParse, MaxLevelCutsDeepStructures) {
  LoggingParser p;
  p.parseText(readFixture("backtrace.txt"));
  const StackFrame& f0 = *p.frames().at(0);
  // With a limit of 1 the members of s are still written, but origin, a record one level deeper,
  // shrinks to "..." and loses its name as well. The simple members on either side of it stay.
  EXPECT_EQ(p.makeArgumentsStringForFrame(f0, 1),
            R"((depth=0, s={name=0x555555556008 "square", ..., sides=4}, label=0x555555556008 "square"))");
  EXPECT_EQ(p.makeArgumentsStringForFrame(f0, -1), p.makeArgumentsStringForFrame(f0, 0));
}

TEST(StackFrameParse, FrameWithoutArgumentsOrSource) {
  LoggingParser p;
  p.parseText(frameText(0, "abort"));
  ASSERT_TRUE(p.parsedStackFrames());
  const StackFrame* f = p.frames().at(0);
  EXPECT_EQ(f->sourceFile(), "");
  EXPECT_EQ(f->sourceLine(), 0);
  EXPECT_EQ(p.makeArgumentsStringForFrame(*f, -1), "()");
}

TEST(StackFrameParse, FirstLevelThreeLeavesEmptyStringsBelow) {
  LoggingParser p;
  // The arrays are sized by the first level plus the number of frames, here 3 + 2 = 5. Slots 0 to
  // 2 have no frame and hold empty strings, even in numbers, which otherwise holds integers.
  p.parseText(frameText(3, "c") + frameText(4, "d"));
  HVArray numbers, functions, arguments;
  p.fillInStackFrameNumbers(numbers, functions, arguments);
  ASSERT_EQ(functions.size(), 5u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(numbers[i].string(), "");
    EXPECT_EQ(functions[i].string(), "");
    EXPECT_EQ(arguments[i].string(), "");
  }
  EXPECT_EQ(numbers[3].intValue(), 3);
  EXPECT_EQ(functions[4].string(), "d");
}

// Levels that leave the range [first level, first level + count) must not be
// written past the end of the arrays; the frames inside it still are.
TEST(StackFrameParse, NonContiguousLevelsStayInsideTheArrays) {
  // levels gives the frames in text order; want gives the expected functions array, and its length
  // is the expected size of all three arrays.
  struct Case { std::vector<int> levels; std::vector<std::string> want; };
  // Levels {3, 9} give 3 + 2 = 5 slots: f3 lands in slot 3, level 9 is dropped and slot 4 stays
  // empty. Levels {2, 0} give 4 slots, and level 0 still fills its own although it lies below the
  // first level. A first level of -1 with two frames leaves a single slot. The last case uses the
  // largest 32-bit int, where adding to the level would overflow.
  const Case cases[] = {
      {{0, 1, 7}, {"f0", "f1", ""}},
      {{3, 9}, {"", "", "", "f3", ""}},
      {{2, 0}, {"f0", "", "f2", ""}},
      {{-1, 0}, {"f0"}},
      {{0, -5, 1}, {"f0", "f1", ""}},
      {{1, 2147483647}, {"", "f1", ""}},
  };
  for (const Case& c : cases) {
    std::string text;
    for (int l : c.levels) text += frameText(l, "f" + std::to_string(l));
    LoggingParser p;
    p.parseText(text);
    SCOPED_TRACE(text);
    // A level outside the arrays does not remove the frame itself; it is only missing from the
    // arrays.
    ASSERT_EQ(p.frames().size(), c.levels.size());
    HVArray numbers, functions, arguments;
    p.fillInStackFrameNumbers(numbers, functions, arguments);
    ASSERT_EQ(functions.size(), c.want.size());
    ASSERT_EQ(numbers.size(), c.want.size());
    ASSERT_EQ(arguments.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(functions[i].string(), c.want[i]) << i;
  }
}

// "No stack." counts as a successful answer about the stack, so the bit is set although there are
// no frames. A caller must therefore not take the bit as proof that a frame exists.
TEST(StackFrameParse, NoStackErrorSetsTheStackBitAndLeavesArraysAlone) {
  LoggingParser p;
  p.parseText(K("error-begin") + "\nNo stack.\n" + K("error") + "\n");
  EXPECT_TRUE(p.lines.empty());
  EXPECT_EQ(p.parsed(), unsigned(GdbAnnotationParser::ParsedStackFrames));
  EXPECT_TRUE(p.frames().empty());
  // Filled beforehand to show that, with no frames, the call neither clears nor resizes what the
  // caller passed in.
  HVArray numbers{HVValue(7)}, functions{HVValue("old")}, arguments;
  p.fillInStackFrameNumbers(numbers, functions, arguments);
  EXPECT_EQ(numbers, HVArray{HVValue(7)});
  EXPECT_EQ(functions, HVArray{HVValue("old")});
  EXPECT_TRUE(arguments.empty());
}

TEST(StackFrameParse, OtherErrorBlocksSetNothing) {
  LoggingParser p;
  p.parseText(K("error-begin") + "\nNo symbol \"x\" in current context.\n" + K("error") + "\n");
  EXPECT_EQ(p.parsed(), 0u);
  EXPECT_TRUE(p.lines.empty());
  // Four entries make one report: the header, the buffer, the "skipping" line and one position.
  // The buffer is a single entry even when it spans several lines.
  p.parseText(K("error-begin") + "\nNo stack.\n");  // runs out of text: the block fails
  EXPECT_EQ(p.lines.size(), 4u);
}

TEST(StackFrameParse, PromptAndIgnoredKeywords) {
  LoggingParser p;
  p.parseText(K("annotation-begin") + "\n" + K("annotation-end") + "\n" + K("stopped") + "\n");
  EXPECT_EQ(p.parsed(), 0u);
  EXPECT_TRUE(p.lines.empty());

  // The prompt is the text between pre-prompt and prompt; its trailing space is kept and its
  // newline is not. The keywords around it, including an error without its error-begin, pass
  // without a log line.
  p.parseText(K("starting") + "\n" + K("frames-invalid") + "\n" + K("pre-prompt") + "\n(gdb) \n" + K("prompt") + "\n" +
              K("error") + "\n");
  EXPECT_EQ(p.parsed(), unsigned(GdbAnnotationParser::ParsedPrompt));
  ASSERT_NE(p.prompt(), nullptr);
  EXPECT_EQ(*p.prompt(), "(gdb) ");
  EXPECT_TRUE(p.lines.empty());

  // The next parse forgets the prompt.
  p.parseText(K("stopped"));
  EXPECT_EQ(p.prompt(), nullptr);
}

TEST(StackFrameParse, FailedFrameStaysWithWhatItRead) {
  LoggingParser p;
  std::string bad = frameText(0, "crashing", {"n=1"}, "a.c", 12);
  // Cuts from the last frame-end to the end of the text, so the source block is complete but the
  // frame never closes.
  bad.erase(bad.rfind(K("frame-end")));  // no frame-end
  p.parseText(bad + frameText(1, "caller"));
  EXPECT_TRUE(p.parsedStackFrames());  // the second frame parsed
  auto frames = p.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]->functionName(), "crashing");
  // Arguments join the frame as they are read, unlike the source position, so a failed frame can
  // hold some of its data.
  EXPECT_EQ(frames[0]->variableList().numberOfNodes(), 1u);
  EXPECT_EQ(frames[0]->sourceFile(), "");  // stored only once the frame is complete
  EXPECT_EQ(frames[0]->sourceLine(), 0);
  EXPECT_EQ(frames[1]->functionName(), "caller");
  // The log shows the whole buffer and where the parse gave up: at the line
  // end that closes the broken frame's last line, before the next frame.
  const std::string input = bad + frameText(1, "caller");
  EXPECT_EQ(p.lines, (std::vector<std::string>{"Gdb Annotation Parser: syntax error; parse buffer:",
                                                input.substr(0, input.size() - 1), "\tskipping:",
                                                "\t(pos=" + std::to_string(bad.size() - 1) + ") ''"}));

  // On its own the broken frame is still listed but does not set the stack bit, so frames() may be
  // non-empty while parsedStackFrames() is false.
  p.parseText(bad);
  EXPECT_FALSE(p.parsedStackFrames());
  EXPECT_EQ(p.frames().size(), 1u);
}

// Every parse recycles the frames of the last one; a reused frame carries
// nothing over, and a repeated backtrace is served from the same objects.
TEST(StackFrameParse, FramesAreRecycledBetweenParses) {
  LoggingParser p;
  const std::string fixture = readFixture("backtrace.txt");
  p.parseText(fixture);
  // Object addresses are compared as sets, so it does not matter which object serves which level.
  std::set<const void*> first;
  for (auto* f : p.frames()) first.insert(f);

  p.parseText(frameText(0, "lonely"));
  ASSERT_EQ(p.frames().size(), 1u);
  const StackFrame* f = p.frames()[0];
  EXPECT_TRUE(first.count(f));
  EXPECT_EQ(f->sourceFile(), "");
  EXPECT_EQ(f->compositeSourceInfo(), "");
  EXPECT_EQ(f->variableList().numberOfNodes(), 0u);

  // Getting the same five objects back means that the four the one-frame parse did not need were
  // kept as well.
  p.parseText(fixture);
  std::set<const void*> again;
  for (auto* g : p.frames()) again.insert(g);
  EXPECT_EQ(again, first);

  p.parseText("");
  EXPECT_TRUE(p.frames().empty());
  EXPECT_EQ(p.parsed(), 0u);
}

TEST(StackFrameParse, DebugDumpListsFrames) {
  LoggingParser p;
  p.parseText(frameText(0, "leaf", {"a=1", "b=2"}, "x.c", 3) + frameText(1, "main"));
  // stackFramesArray() prints a summary to standard output as well as returning the lines, so the
  // capture has to surround the call.
  testing::internal::CaptureStdout();
  const std::vector<std::string>* dump = p.stackFramesArray();
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(dump, nullptr);
  ASSERT_EQ(dump->size(), 2u);
  EXPECT_EQ((*dump)[0], "0: 0x401000 leaf (x.c:3) (a=1, b=2)");
  EXPECT_EQ((*dump)[1], "1: 0x401000 main ()");
  // The braces hold the argument count of each frame in order: two for leaf, none for main.
  EXPECT_EQ(out, "Debug: 2 frames; nodes in frames:{2 0 }\n");
}

TEST(StackFrameParse, BaseParserAnswersNothing) {
  struct Bare : GdbAnnotationParser {};
  Bare b;
  // This text gives LoggingParser a frame; the base class must leave every result empty for it.
  b.setString(frameText(0, "x"));
  b.parse();
  EXPECT_EQ(b.parsed(), 0u);
  EXPECT_EQ(b.prompt(), nullptr);
  EXPECT_EQ(b.breakpointArray(), nullptr);
  EXPECT_EQ(b.debugBreakpointsString(), std::nullopt);
  EXPECT_EQ(b.stackFramesArray(), nullptr);
}

}  // namespace
