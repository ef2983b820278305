// The resource managers and the breakpoint manager fed with reports as the
// gdb bridge sends them, and the commands their requests send.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParserTestSupport.h"
#include "buildrun/BreakpointsManager.h"
#include "buildrun/DebuggerGui.h"
#include "plinthar/HVClass.h"

using ::testing::ElementsAre;

namespace {

// The defaulted equality compares the text and both flags, so an ElementsAre over Sent values also
// fails when a command has the right words but is echoed or annotated differently.
struct Sent {
  std::string command;
  bool echo, annotate;
  bool operator==(const Sent&) const = default;
};

struct RecordingSink : DebuggerCommandSink {
  std::vector<Sent> sent;
  // Optional and not owned. When set, it receives a "sent ..." line for each command besides the
  // entry in sent, so commands can stand in one sequence with lines from elsewhere.
  std::vector<std::string>* log = nullptr;
  void executeCommand(const std::string& c, bool echo, bool annotate) override {
    sent.push_back({c, echo, annotate});
    if (log) log->push_back("sent " + c);
  }
};

// Every observer call as a line of text.
struct Recorder : InferiorStateObserver, InferiorPCObserver, StackObserver, BreakpointsObserver {
  std::vector<std::string> heard;
  void inferiorStateDidChange(int s) override { heard.push_back("state " + std::to_string(s)); }
  void inferiorPCChangedToFile(const std::string& f, int a, int b) override {
    heard.push_back("pc " + f + ":" + std::to_string(a) + "-" + std::to_string(b));
  }
  void stackDidChange(int n) override { heard.push_back("stack " + std::to_string(n)); }
  // Keeps just the number of frames and the first function name. The empty check must come before
  // f[0], since a report may carry no functions.
  void stackFrameNumbers(const HVArray& n, const HVArray& f, const HVArray&) override {
    heard.push_back("frames " + std::to_string(n.size()) + (f.empty() ? "" : " " + f[0].stringValue()));
  }
  void stackFrameDidChange(int f) override { heard.push_back("frame " + std::to_string(f)); }
  void breakpointNumberWasCreated(int n) override { heard.push_back("created " + std::to_string(n)); }
  void breakpointNumberWasDeleted(int n) override { heard.push_back("deleted " + std::to_string(n)); }
  void breakpointNumberEnabled(int n, bool on) override {
    heard.push_back((on ? "enabled " : "disabled ") + std::to_string(n));
  }
  void breakpointNumberWasModified(int n) override { heard.push_back("modified " + std::to_string(n)); }
};

// A session that is never started: its commands are recorded.
class RecordingGui : public DebuggerGui {
  HV_CLASS(RecordingGui, DebuggerGui)
 public:
  std::vector<Sent> sent;
  // Takes the place of the real sending, so whatever the session or its managers ask of gdb ends
  // up in sent and no process is needed.
  void executeCommand(const std::string& c, bool echo, bool annotate) override { sent.push_back({c, echo, annotate}); }
};

// A host that keeps statuses, questions and console text for checking and drops alerts.
struct NullHost : DebuggerHost {
  std::vector<std::string> statuses, questions;
  std::string console;
  void showStatus(const std::string& s) override { statuses.push_back(s); }
  void appendToConsole(std::string_view t) override { console.append(t); }
  void alert(const std::string&) override {}
  // Turning down every question gives the tests a fixed answer: DebuggerGui::query() returns 0 for
  // it.
  bool answerQuery(const std::string& q) override {
    questions.push_back(q);
    return false;
  }
};

}  // namespace

HV_CLASS_DEFINE(RecordingGui)

namespace {

TEST(InferiorStateTest, ReportsFromTheBridgeMoveTheState) {
  // Each step: gdb's report, then the manager's state, the status shown and
  // what the observer heard (nothing when the report changes nothing).
  struct Step {
    // The two numberings differ: report 4 means running and leads to state 2, while report 0 leads
    // to state 5.
    int report, state;
    const char* status;
    bool heard;
  };
  // The rows are one continuous session, so their order matters. Report 6 is ignored in state 1,
  // but once report 4 has moved the state to 2 the same report gives state 3. Repeating it there
  // changes nothing, and report 4 then leads from 3 back to 2.
  const Step steps[] = {
      {1, 0, "Debugger process running.", true},
      {2, 1, "Inferior process loaded.", true},
      {6, 1, nullptr, false},  // a stop while not running is not a stop
      {4, 2, "Inferior process running", true},
      {5, 2, nullptr, false},
      {6, 3, "Inferior process stopped", true},
      {6, 3, nullptr, false},
      {4, 2, "Inferior process running", true},
      {9, 2, nullptr, false},
      {3, 4, "Inferior process exited.", true},
      {0, 5, "No debugger process.", true},
  };
  auto gui = HVMake<RecordingGui>();
  NullHost host;
  gui->setHost(&host);
  Recorder r;
  gui->stateManager().registerObserver(&r);
  for (const Step& s : steps) {
    // Status and observer lines are emptied before every report so that the checks see this step
    // alone; the manager's state carries over from the step before.
    host.statuses.clear();
    r.heard.clear();
    gui->inferiorStateChanged(s.report);
    SCOPED_TRACE("report " + std::to_string(s.report));
    // The session keeps the raw report even when the manager ignores it: after the row {9, 2}
    // state() is 9 while inferiorState() stays 2.
    EXPECT_EQ(gui->state(), s.report);
    EXPECT_EQ(gui->stateManager().inferiorState(), s.state);
    EXPECT_EQ(gui->stateManager().inferiorLogicallyRunning(), s.state == 2);
    if (s.status)
      EXPECT_THAT(host.statuses, ElementsAre(s.status));
    else
      EXPECT_TRUE(host.statuses.empty());
    EXPECT_EQ(r.heard.size(), s.heard ? 1u : 0u);
  }
  // The recorder is declared after gui and so is destroyed first. Unregistering it keeps the
  // manager from holding a pointer to a dead observer while gui is torn down.
  gui->stateManager().unregisterObserver(&r);
}

TEST(InferiorStateTest, LoadingSendsSourceDirectoriesAndEnvironmentOnlyWhenThereAreSome) {
  // With no launch set there are no directories or variables, and loading must then send nothing
  // at all, not even an empty "dir".
  auto bare = HVMake<RecordingGui>();
  bare->inferiorStateChanged(2);
  EXPECT_TRUE(bare->sent.empty());

  auto gui = HVMake<RecordingGui>();
  // The empty source directory is dropped, so three entries give "dir /p/src /p/lib" with no gap.
  // The directories travel in one command, while the variable gets a "set env" of its own.
  gui->setLaunch({"/p/prog", "/p", {"/p/src", "", "/p/lib"}, std::nullopt, {{"A", "1"}}});
  gui->inferiorStateChanged(2);
  EXPECT_THAT(gui->sent, ElementsAre(Sent{"dir /p/src /p/lib", false, false}, Sent{"set env A 1", false, false}));
}

TEST(InferiorStateTest, RestartSetsArgumentsOnlyWhenGivenAndClearsOldOnes) {
  auto gui = HVMake<RecordingGui>();
  DebuggerLaunch launch{"/p/prog", "/p", {}, std::nullopt, {{"A", "1"}, {"B", "2"}}};
  gui->setLaunch(launch);
  gui->restartInferior();
  // Nothing was set by an earlier run, so there is no "unset", and absent arguments give no "set
  // args". The settings are sent quietly; "run" alone is echoed.
  EXPECT_THAT(gui->sent, ElementsAre(Sent{"set environment A 1", false, false}, Sent{"set environment B 2", false, false},
                                     Sent{"run", true, false}));

  gui->sent.clear();
  launch.arguments = "one two";
  launch.environment = {{"B", "3"}};
  gui->setLaunch(launch);
  gui->restartInferior();
  // The names set by the previous run are all unset before the new ones are set. B goes through
  // both, ending at 3, and A is gone because the new launch no longer has it. In the other order
  // the unset would remove the new B.
  EXPECT_THAT(gui->sent,
              ElementsAre(Sent{"unset environment A", false, false}, Sent{"unset environment B", false, false},
                          Sent{"set environment B 3", false, false}, Sent{"set args one two", false, false},
                          Sent{"run", true, false}));

  gui->sent.clear();
  launch.arguments.reset();
  gui->setLaunch(launch);
  gui->restartInferior();
  // The run before had arguments, so their absence now sends a bare "set args". In the first
  // restart above, absent arguments sent nothing because there were none to clear.
  EXPECT_THAT(gui->sent, ElementsAre(Sent{"unset environment B", false, false}, Sent{"set environment B 3", false, false},
                                     Sent{"set args", false, false}, Sent{"run", true, false}))
      << "arguments of the run before are cleared";
}

TEST(InferiorStateTest, OutputFromGdbGoesToTheConsoleOrTheParser) {
  auto gui = HVMake<RecordingGui>();
  NullHost host;
  gui->setHost(&host);
  // The number beside the text is the annotation level: level 0 goes to the console as it is,
  // level 2 goes to the parser.
  gui->outputFromGdb({"Starting program\n", 0});
  EXPECT_EQ(host.console, "Starting program\n");
  gui->outputFromGdb({readFixture("breakpoints.txt"), 2});
  EXPECT_EQ(host.console, "Starting program\n") << "annotation text is not shown";
  // The parsed table has reached the breakpoints manager without any further call, which shows
  // that outputFromGdb passes parser results on.
  EXPECT_GT(gui->breakpointsManager().numberOfBreakpoints(), 0);

  EXPECT_EQ(gui->query("Make breakpoint pending?"), 0) << "No answers 0";
  EXPECT_THAT(host.questions, ElementsAre("A query from GDB:\nMake breakpoint pending?"));
}

TEST(InferiorPCTest, ReportsAreOrderedAndRequestsSendCommands) {
  auto gui = HVMake<RecordingGui>();
  Recorder r;
  gui->pcManager().registerObserver(&r);
  // The lines come in as 12 and 10 and are put in ascending order, so both the observer and
  // startLine() get 10 as the start.
  gui->lineChangedReport({0, "/src/a.c", 12, 10});
  EXPECT_THAT(r.heard, ElementsAre("pc /src/a.c:10-12"));
  EXPECT_EQ(gui->pcManager().file(), "/src/a.c");
  EXPECT_EQ(gui->pcManager().startLine(), 10);
  gui->pcManager().unregisterObserver(&r);

  gui->pcManager().requestFinishCurrentFrame();
  gui->pcManager().requestContinueUntilLine(30);
  gui->stackManager().requestSelectFrame(2);
  // Requests made to two different managers arrive in one list, in call order, because both send
  // through the session that owns them.
  EXPECT_THAT(gui->sent, ElementsAre(Sent{"finish", false, false}, Sent{"until 30", false, false},
                                     Sent{"frame 2", false, false}));
}

TEST(StackManagerTest, AStackReportAsksForTheFramesBeforeObserversHear) {
  std::vector<std::string> log;
  RecordingSink sink;
  sink.log = &log;
  StackManager stack(&sink);
  Recorder r;
  stack.registerObserver(&r);
  stack.stackChanged(3, false);
  for (auto& h : r.heard) log.push_back(h);
  EXPECT_THAT(log, ElementsAre("sent backtrace", "stack 3"));
  // The backtrace is requested with annotation on, unlike the plain frame and breakpoint commands.
  EXPECT_TRUE(sink.sent.at(0).annotate);

  r.heard.clear();
  LoggingParser parser;
  parser.parseText(readFixture("backtrace.txt"));
  // An assertion, not an expectation: without parsed frames the checks on the arrays below would
  // mean nothing.
  ASSERT_TRUE(parser.parsedStackFrames());
  stack.processStackWithParser(parser);
  ASSERT_EQ(r.heard.size(), 1u);
  // Numbers, names and arguments are parallel arrays, one entry per frame, so the same index must
  // be valid in all three.
  EXPECT_EQ(stack.functionNames().size(), stack.frameNumbers().size());
  EXPECT_EQ(stack.functionArguments().size(), stack.frameNumbers().size());
  EXPECT_FALSE(stack.functionNames().empty());
  stack.frameChanged(1);
  EXPECT_EQ(r.heard.back(), "frame 1");
}

TEST(BreakpointsManagerTest, ReportsKeepTheRecordsInStep) {
  // Each step: a report (number, state, file, line), then what observers
  // heard and the records left as "number:file:line:enabled".
  struct Step {
    int number, state;
    const char* file;
    int line;
    std::vector<std::string> heard;
    std::vector<std::string> records;
  };
  const Step steps[] = {
      {1, 0, "/src/a/util.c", 4, {"created 1"}, {"1:/src/a/util.c:4:y"}},
      {2, 0, "/src/b/util.c", 4, {"created 2"}, {"1:/src/a/util.c:4:y", "2:/src/b/util.c:4:y"}},
      {2, 2, "", 0, {"disabled 2"}, {"1:/src/a/util.c:4:y", "2:/src/b/util.c:4:n"}},
      // The same number reported new again: one record, brought up to date.
      {2, 0, "/src/b/util.c", 6, {"modified 2"}, {"1:/src/a/util.c:4:y", "2:/src/b/util.c:6:y"}},
      {7, 1, "", 0, {}, {"1:/src/a/util.c:4:y", "2:/src/b/util.c:6:y"}},
      {7, 4, "", 0, {}, {"1:/src/a/util.c:4:y", "2:/src/b/util.c:6:y"}},
      {1, 3, "", 0, {}, {"1:/src/a/util.c:4:y", "2:/src/b/util.c:6:y"}},
      {1, 5, "", 0, {}, {"1:/src/a/util.c:4:y", "2:/src/b/util.c:6:y"}},
      {10, 0, "/src/main.c", 9, {"created 10"}, {"1:/src/a/util.c:4:y", "2:/src/b/util.c:6:y", "10:/src/main.c:9:y"}},
      {1, 4, "", 0, {"deleted 1"}, {"2:/src/b/util.c:6:y", "10:/src/main.c:9:y"}},
  };
  BreakpointsManager bp(nullptr);
  Recorder r;
  bp.registerObserver(&r);
  for (const Step& s : steps) {
    r.heard.clear();
    bp.breakpointChanged(s.number, s.state, s.file, s.line);
    SCOPED_TRACE("report " + std::to_string(s.number) + " state " + std::to_string(s.state));
    // The whole list is compared, so an empty one in the table demands silence, and a second
    // notification for the same report would fail.
    EXPECT_EQ(r.heard, s.heard);
    std::vector<std::string> records;
    for (const Breakpoint& b : bp.breakpoints())
      records.push_back(std::to_string(b.number()) + ":" + b.fileName() + ":" + std::to_string(b.lineNumber()) + ":" +
                        (b.isEnabled() ? "y" : "n"));
    EXPECT_EQ(records, s.records);
  }
  bp.deactivate();
  EXPECT_EQ(bp.numberOfBreakpoints(), 0);
}

TEST(BreakpointsManagerTest, TableRowsUpdateOrAddRecords) {
  BreakpointsManager bp(nullptr);
  bp.breakpointChanged(1, 0, "/src/a.c", 3);
  // Number 1 is disabled beforehand so that the later row with Enabled "y" has something to
  // change. The recorder is registered after this, so it hears the table rows alone.
  bp.breakpointChanged(1, 2, "", 0);
  Recorder r;
  bp.registerObserver(&r);
  LoggingParser parser;
  parser.parseText(readFixture("breakpoints.txt"));
  ASSERT_TRUE(parser.parsedBreakpoints());
  // A copy, so the rows added here leave the parser's own array at the fixture's size, which is
  // read below as the base count.
  HVArray rows = *parser.breakpointArray();
  rows.push_back(HVValue::makeDictionary({{"Type", "breakpoint"}}));  // no number: skipped
  rows.push_back(HVValue::makeDictionary({{"Number", "1"}, {"Enabled", "y"}}));
  rows.push_back(HVValue::makeDictionary(
      {{"Number", "12"}, {"Enabled", "n"}, {"What", "in f at /src/lib/x.c:40"}, {"Address", "0x10"}}));
  const std::size_t fixtureRows = parser.breakpointArray()->size();
  bp.processBreakpointRows(rows);
  // Three rows were added but the one without a number is skipped, leaving two notifications
  // beyond one per fixture row. The index fixtureRows is therefore the first added row that
  // counts, the one for number 1.
  ASSERT_EQ(r.heard.size(), fixtureRows + 2);
  EXPECT_EQ(r.heard[fixtureRows], "modified 1") << "a row's Enabled is a modification, not an enable";
  EXPECT_EQ(r.heard.back(), "created 12");
  ASSERT_TRUE(bp.breakpointForNumber(1));
  EXPECT_TRUE(bp.breakpointForNumber(1)->isEnabled());
  const Breakpoint* added = bp.breakpointForNumber(12);
  ASSERT_TRUE(added);
  EXPECT_FALSE(added->isEnabled());
  // The row has no file or line field; both are taken out of its What text, "in f at
  // /src/lib/x.c:40". The address is appended in parentheses for display.
  EXPECT_EQ(added->fileName(), "/src/lib/x.c");
  EXPECT_EQ(added->lineNumber(), 40);
  EXPECT_EQ(added->whatString(), "in f at /src/lib/x.c:40 (0x10)");
}

TEST(BreakpointTest, WhatTextGivesFileAndLine) {
  struct Case {
    const char* what;
    const char* file;
    int line;
  };
  // A match needs text before the path, a colon and then a digit. Reading the line stops after the
  // digits, so "x.c:9 extra" gives 9 and "(/src/a.c:7)" gives 7.
  const Case cases[] = {
      {"in main at /src/app/main.m:12", "/src/app/main.m", 12},
      {"in f at /src/my dir/a.c:7", "/src/my dir/a.c", 7},  // a space in the path
      {"f (/src/a.c:7)", "/src/a.c", 7},                // "(" before the path
      {"in f at x.c:9 extra", "x.c", 9},
      {"in main at /src/app/main.m", "old.c", 5},  // no colon
      {"in main at /src/app/main.m:", "old.c", 5},  // nothing after it
      {"in main at /src/app/main.m:x1", "old.c", 5},  // not a digit
      {"/src/app/main.m:12", "old.c", 5},  // nothing before the path
  };
  for (const Case& c : cases) {
    Breakpoint b(1);
    // Known values to start from: a text that does not match must leave both file and line alone,
    // so "old.c" and 5 have to survive.
    b.setFileName("old.c");
    b.setLineNumber(5);
    b.setWhatString(c.what);
    EXPECT_EQ(b.fileName(), c.file) << c.what;
    EXPECT_EQ(b.lineNumber(), c.line) << c.what;
  }
}

TEST(BreakpointTest, DisplayText) {
  struct Case {
    const char *file, *what, *address;
    int line;
    const char* shown;
  };
  const Case cases[] = {
      {"", "", "", -1, "unknown breakpoint"}, {"a.c", "", "", 0, "a.c"},       {"a.c", "", "", 3, "a.c:3"},
      {"a.c", "in f at a.c:3", "", 3, "in f at a.c:3"}, {"a.c", "in f at a.c:3", "0x4", 3, "in f at a.c:3 (0x4)"},
  };
  for (const Case& c : cases) {
    Breakpoint b(1);
    // Set first because setting the What text can itself change file and line; the setters after
    // it then give the values of the case.
    if (*c.what) b.setWhatString(c.what);
    b.setFileName(c.file);
    b.setLineNumber(c.line);
    b.setAddressString(c.address);
    EXPECT_EQ(b.whatString(), c.shown);
  }
}

TEST(BreakpointsManagerTest, RequestsSendCommandsAndChangeNothingHere) {
  RecordingSink sink;
  BreakpointsManager bp(&sink);
  // None of the numbers used below has a record here, and the commands still go out: requests do
  // not look the breakpoint up first.
  bp.requestNewBreakpointInFile("/src/app/main.c", 12);
  bp.requestMoveBreakpointNumber(3, 20);
  bp.requestDeleteBreakpointNumber(3);
  bp.requestSetBreakpointNumberEnabled(4, true);
  bp.requestSetBreakpointNumberEnabled(4, false);
  bp.requestEnableAllBreakpoints();
  bp.requestDisableAllBreakpoints();
  bp.requestDeleteAllBreakpoints();
  bp.requestInfoForBreakpointNumber(5);
  // Leaving out the number makes enable, disable and delete apply to all breakpoints in gdb. Of
  // these requests, info alone asks for annotated output.
  EXPECT_THAT(sink.sent, ElementsAre(Sent{"fb /src/app/main.c:12", false, false},
                                     Sent{"bw_breakpoint_move 3 20", false, false}, Sent{"delete 3", false, false},
                                     Sent{"enable 4", false, false}, Sent{"disable 4", false, false},
                                     Sent{"enable", false, false}, Sent{"disable", false, false},
                                     Sent{"delete", false, false}, Sent{"info break 5", false, true}));
  // Asking for a breakpoint adds no record. Records follow gdb's reports, through
  // breakpointChanged or the table rows, so they cannot run ahead of what gdb has done.
  EXPECT_EQ(bp.numberOfBreakpoints(), 0);
}

}  // namespace

namespace {

TEST(DebuggerConsoleTest, AnEchoedCommandStartsItsOwnLine) {
  // gdb's output so far (its last newline held back: it could begin a
  // marker), the command echoed, what the console shows.
  struct Case {
    // The held-back newline must come out before the echo: the first case then already stands at a
    // line start and gets no second newline. "partial" has one put in, while after the "(gdb) "
    // prompt the command stays on the same line.
    std::string before, shown;
  } cases[] = {
      {"Breakpoint 1 at 0x1173: file main.c, line 7.\n", "Breakpoint 1 at 0x1173: file main.c, line 7.\nrun\n"},
      {"(gdb) ", "(gdb) run\n"},
      {"", "run\n"},
      {"partial", "partial\nrun\n"},
  };
  for (const auto& c : cases) {
    // The real class, not RecordingGui, whose executeCommand would swallow the echo under test. A
    // new session and host for every case keep held-back text from reaching the next one.
    auto gui = HVMake<DebuggerGui>();
    NullHost host;
    gui->setHost(&host);
    gui->processDataFromTask(c.before);
    gui->executeCommand("run", true, false);
    EXPECT_EQ(host.console, c.shown) << c.before;
  }
}

}  // namespace
