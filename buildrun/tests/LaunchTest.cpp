// Launching: the environment from the launch settings, the trace that keeps
// secrets out, and a program on a pseudo-terminal that prints, asks for a
// line and answers, through the console.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "buildrun/DumbTtyText.h"
#include "buildrun/LogView.h"
#include "buildrun/LaunchEnvironment.h"
#include "buildrun/Launcher.h"
#include "plinthar/HVUserDefaults.h"
#include "testsupport/HVTestLog.h"
#include "buildrun/PtyTask.h"
#include "panelor/HVPasteboard.h"
#include "panelor/controls/HVScrollView.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVString.h"
#include "testsupport/HVTestScoped.h"

namespace {

TEST(LaunchEnvironment, LibraryPathFromTheChosenDllPaths) {
  // The third case, worked through: the rows /a:, empty and /b and the inherited :/c:: are split
  // at the colons, empty parts fall away, and /a:/b:/c is left. An empty part would matter, as the
  // dynamic loader takes it for the current directory. The third field of a row says whether it is
  // chosen.
  struct {
    const char* what;
    std::vector<LaunchRow> dll;
    const char* inherited;  // nullptr: not set
    const char* want;       // nullptr: not set
  } cases[] = {
      {"two paths, none inherited", {{"/a"}, {"/b"}}, nullptr, "/a:/b"},
      {"inherited value follows", {{"/a"}, {"/b"}}, "/c", "/a:/b:/c"},
      {"empty parts dropped", {{"/a:"}, {""}, {"/b"}}, ":/c::", "/a:/b:/c"},
      {"rows not chosen left out", {{"/a"}, {"/b", "", false}}, nullptr, "/a"},
      {"no paths leave the variable alone", {}, "/c", "/c"},
      {"no paths, none inherited", {}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    LaunchSettings s;
    s.dllPaths = c.dll;
    BWEnvironment inherited{{"HOME", "/home/u"}};
    if (c.inherited) inherited["LD_LIBRARY_PATH"] = c.inherited;
    auto env = BWExecutableEnvironment(s, inherited);
    if (c.want) {
      EXPECT_EQ(env["LD_LIBRARY_PATH"], c.want) << c.what;
    } else {
      // count is asked here because reading with [] would create the missing entry.
      EXPECT_EQ(env.count("LD_LIBRARY_PATH"), 0u) << c.what;
    }
    EXPECT_EQ(env["HOME"], "/home/u");
    EXPECT_EQ(env["HVUnbufferedIO"], "YES");
  }
}

TEST(LaunchEnvironment, ChosenVariablesAndTheTrace) {
  LaunchSettings s;
  // A row holds the value first and the variable's name second. Four of the names must have their
  // values hidden in the trace, one of them written in lower case; OFF is not chosen.
  s.env = {{"1", "DEBUG"}, {"hunter2", "DB_PASSWORD"}, {"abc", "api_token"}, {"k", "SSH_KEY_FILE"},
           {"x", "CLIENT_SECRET"}, {"no", "OFF", false}};
  s.dllPaths = {{"/lib/x"}};
  std::vector<std::string> log;
  auto env = BWExecutableEnvironment(s, {{"LD_LIBRARY_PATH", "/old"}}, &log);
  EXPECT_EQ(env["DEBUG"], "1");
  EXPECT_EQ(env["DB_PASSWORD"], "hunter2");
  EXPECT_EQ(env.count("OFF"), 0u);
  EXPECT_TRUE(log.empty());
  std::string trace;
  // Hiding happens in the trace alone: env keeps the real password for the program. The added
  // newlines let a search take in the end of a value.
  for (const auto& line : BWEnvironmentTrace(env)) trace += line + "\n";
  EXPECT_NE(trace.find("DEBUG=1\n"), std::string::npos);
  EXPECT_NE(trace.find("LD_LIBRARY_PATH=/lib/x:/old\n"), std::string::npos);
  // The one-letter values are searched for together with = and the newline, since a bare x also
  // stands in /lib/x.
  for (const char* secret : {"hunter2", "abc", "=k\n", "=x\n"}) EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
  EXPECT_NE(trace.find("DB_PASSWORD=<hidden>\n"), std::string::npos);

  // A chosen LD_LIBRARY_PATH loses to the DLL paths, with a log line.
  s.env.push_back({"/mine", "LD_LIBRARY_PATH"});
  // Nothing is inherited this time, so /lib/x stands alone, and /mine is dropped, not appended.
  env = BWExecutableEnvironment(s, {}, &log);
  EXPECT_EQ(env["LD_LIBRARY_PATH"], "/lib/x");
  ASSERT_EQ(log.size(), 1u);
}

TEST(PtyTask, ARunOnATerminalThroughTheConsole) {
  HVTestTemporaryDirectory dir("launch-cwd");
  LaunchSettings s;
  s.executablePath = std::string(BW_BIN_DIR) + "/buildrun_echo";
  s.workingDirectory = dir.path();
  // The first row is passed as one argument despite its space, and the second is not chosen, hence
  // args=1 below.
  s.args = {{"two words"}, {"skipped", "", false}};
  s.env = {{"from settings", "ECHO_BACK_VALUE"}};

  auto console = HVMake<DumbTtyText>(HVMakeRect(0, 0, 400, 300));
  auto task = HVMake<PtyTask>();
  // -1 means that no end was reported yet; the wait below takes a status from 0 up as the end of
  // the run.
  int status = -1;
  // These handlers join console and task: output is appended as UTF-16, and a typed line goes back
  // as UTF-8. They are set before launch, so that early output finds them in place.
  task->setOutputHandler([&](const std::u16string& t) { console->appendText(t); });
  task->setEndHandler([&](int st) { status = st; });
  console->setInputHandler([&](const std::u16string& line) { task->write(HVUTF8FromUTF16(line)); });
  std::string error;
  ASSERT_TRUE(task->launch(s.executablePath, BWLaunchArguments(s), BWExecutableEnvironment(s, BWProcessEnvironment()),
                           s.workingDirectory, &error))
      << error;
  // The prompt shows before any input: the program's output is not held
  // back in a block buffer.
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil(
      [&] { return console->string().find(u"name?\n") != std::u16string::npos; }, 30))
      << HVUTF8FromUTF16(console->string());
  console->insertText("Ada");
  console->insertNewline();
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return status >= 0; }, 30));
  EXPECT_EQ(status, 0);
  // The system reports a working directory with its links resolved, while the temporary path may
  // contain one.
  std::string real = std::filesystem::canonical(dir.path()).string();
  // Comparing the whole text shows that the typed word appears once, with no second copy from the
  // terminal's echo, and that the output is complete when the status arrives.
  EXPECT_EQ(HVUTF8FromUTF16(console->string()),
            "args=1 first=two words\nvalue=from settings tty=1\ncwd=" + real + "\nname?\nAda\nhello Ada\n");
}

TEST(Launcher, RunsTheProgramAndTracesWithoutSecrets) {
  HVTestTemporaryDirectory home("launcher-home");
  HVTestScopedEnv h("HOME", home.path().c_str());
  // HOME points to the temporary directory before the defaults are reset, to keep the trace
  // setting out of the user's own. The reset at the end keeps it from later tests.
  HVUserDefaults::resetStandardUserDefaults();
  HVUserDefaults::standardUserDefaults()->setObject(HVValue("YES"), "LauncherTrace");
  HVTestLogCapture logged;
  auto launcher = HVMake<Launcher>();
  launcher->settings().executablePath = std::string(BW_BIN_DIR) + "/buildrun_echo";
  launcher->settings().args = {{"first"}};
  launcher->settings().env = {{"s3cr3t-value", "GITHUB_TOKEN"}, {"plain-value", "ECHO_BACK_VALUE"}};
  ASSERT_TRUE(launcher->run());
  auto* console = launcher->console();
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil(
      [&] { return console->string().find(u"name?\n") != std::u16string::npos; }, 30));
  console->insertText("Bo");
  console->insertNewline();
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return launcher->lastStatus() >= 0; }, 30));
  EXPECT_EQ(launcher->lastStatus(), 0);
  EXPECT_NE(console->string().find(u"value=plain-value tty=1\n"), std::u16string::npos);
  EXPECT_NE(console->string().find(u"hello Bo\n"), std::u16string::npos);
  EXPECT_EQ(logged.text().find("s3cr3t-value"), std::string::npos);
  // The trace must name both variables once, so the secret's absence above cannot come from a
  // trace that was never written.
  EXPECT_EQ(logged.count("GITHUB_TOKEN=<hidden>"), 1);
  EXPECT_EQ(logged.count("ECHO_BACK_VALUE=plain-value"), 1);
  HVUserDefaults::resetStandardUserDefaults();
}

// The up and down keys in the console's input line walk the lines typed
// before (a repeated line once), and down past the last gives an empty line.
TEST(Launcher, TheConsoleWalksTheLinesTypedBefore) {
  auto launcher = HVMake<Launcher>();
  launcher->settings().executablePath = "/bin/cat";
  ASSERT_TRUE(launcher->run());
  auto* console = launcher->console();
  auto* loop = HVRunLoop::currentRunLoop();
  for (const char* line : {"one", "two", "two"}) {
    console->insertText(line);
    console->insertNewline();
  }
  ASSERT_TRUE(loop->runUntil([&] { return console->string().find(u"two\ntwo\n") != std::u16string::npos; }, 30));
  // The text behind the input start, which is what has been typed but not sent.
  auto input = [&] { return HVUTF8FromUTF16(console->string().substr(static_cast<std::size_t>(console->inputTextStart()))); };
  console->insertText("half");
  struct Step {
    bool up;
    const char* shown;
  };
  // With one, two, two sent, the first up shows two, the next one, since the repeat counts once,
  // and a third stays at the oldest line. Down gives two again, then an empty line; the half-typed
  // text does not come back.
  for (const Step& s : {Step{true, "two"}, Step{true, "one"}, Step{true, "one"}, Step{false, "two"}, Step{false, ""}}) {
    if (s.up)
      console->moveUp(nullptr);
    else
      console->moveDown(nullptr);
    EXPECT_EQ(input(), s.shown) << (s.up ? "up" : "down");
  }
  // cat runs until its input ends, so it has to be stopped, and the wait lets its end be handled
  // while the launcher still exists.
  launcher->stop();
  EXPECT_TRUE(loop->runUntil([&] { return !launcher->isRunning(); }, 30));
}

TEST(PtyTask, AProgramThatCannotStart) {
  auto task = HVMake<PtyTask>();
  std::string error;
  EXPECT_FALSE(task->launch("/nonexistent/program", {}, {}, "", &error));
  EXPECT_FALSE(error.empty());
}

TEST(DumbTtyText, HalfTypedInputStaysBelowTheOutputAndOffThePasteboard) {
  auto pb = HVPasteboard::generalPasteboard();
  // A known text goes on the pasteboard first, to show that moving half-typed input below new
  // output does not pass through it.
  pb->declareTypes({HVStringPboardType}, nullptr);
  pb->setString("the user's clipboard", HVStringPboardType);

  auto console = HVMake<DumbTtyText>(HVMakeRect(0, 0, 400, 300));
  std::vector<std::u16string> sent;
  console->setInputHandler([&](const std::u16string& l) { sent.push_back(l); });
  console->appendText(u"prompt> ");
  console->insertText("half");
  console->appendText(u"output line\n");
  EXPECT_EQ(console->string(), u"prompt> output line\nhalf");
  EXPECT_EQ(pb->stringForType(HVStringPboardType).value_or(""), "the user's clipboard");
  // Typing before the input start goes to the end; Return sends the line.
  console->setSelectedRange(0, 0);
  console->insertText(" typed");
  console->insertNewline();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], u"half typed\n");
  // Sending moves the input start to the end, so the sent line now counts as output and later text
  // follows it.
  EXPECT_EQ(console->inputTextStart(), static_cast<long>(console->string().size()));
  console->appendText(u"next\n");
  EXPECT_EQ(console->string(), u"prompt> output line\nhalf typed\nnext\n");
}

TEST(DumbTtyText, PastedLinesAreSentOneByOne) {
  auto pb = HVPasteboard::generalPasteboard();
  auto console = HVMake<DumbTtyText>(HVMakeRect(0, 0, 400, 300));
  std::vector<std::u16string> sent;
  console->setInputHandler([&](const std::u16string& l) { sent.push_back(l); });
  pb->declareTypes({HVStringPboardType}, nullptr);
  pb->setString("one\n\ntwo\nthree\n", HVStringPboardType);
  console->paste(nullptr);
  // The empty line in the middle is skipped and not sent as a bare newline.
  EXPECT_EQ(sent, (std::vector<std::u16string>{u"one\n", u"two\n", u"three\n"}));
  sent.clear();
  pb->declareTypes({HVStringPboardType}, nullptr);
  pb->setString("a\nb", HVStringPboardType);
  console->paste(nullptr);
  EXPECT_EQ(sent, std::vector<std::u16string>{u"a\n"});
  // Without a newline behind it, b waits as input that Return would send.
  EXPECT_EQ(console->pendingInput(), u"b");
  int interrupts = 0;
  console->setInterruptHandler([&] { ++interrupts; });
  console->interrupt(nullptr);
  EXPECT_EQ(interrupts, 1);
  // The last five characters are a newline, ^C, a newline and b: the mark gets its own line, and
  // the unsent input stands below it again.
  EXPECT_EQ(console->string().substr(console->string().size() - 5), u"\n^C\nb");
}

// Output keeps the end of the console in view, however long it grows.
TEST(DumbTtyText, OutputScrollsTheEndIntoView) {
  auto scroll = HVMake<HVScrollView>(HVMakeRect(0, 0, 400, 120));
  scroll->setHasVerticalScroller(true);
  auto console = HVMake<DumbTtyText>(HVMakeRect(0, 0, 400, 120));
  BWSetUpLogView(*console, scroll->contentSize());
  scroll->setDocumentView(HVRef<HVView>(console.get()));
  for (int i = 0; i < 60; ++i) {
    console->appendText(u"a line of output\n");
    HVRect seen = scroll->documentVisibleRect();
    // The 1 allows for rounding. Checking after every line catches a view that lags in between,
    // which a check at the end would miss.
    EXPECT_GE(HVMaxY(seen) + 1, HVMaxY(console->bounds())) << "after line " << i + 1;
  }
  // Shows that the text outgrew the 120 of the view; otherwise the loop would prove nothing about
  // scrolling.
  EXPECT_GT(console->bounds().size.height, 400.0);
}

}  // namespace

// A run ends by itself, by the interrupt key or because the program cannot
// start; each time the runner is stopped without questions, what the program
// wrote comes before the finished line, and the next run can start.
TEST(Runner, EveryRunEndsWithTheRunnerStopped) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    bool interrupt;
    bool starts;
    const char* shown;
  };
  const Case cases[] = {
      {"/bin/echo", {"last words"}, false, true, "last words\n"},
      {"/bin/cat", {}, true, true, ""},
      {"/nonexistent/program", {}, false, false, "Could not run /nonexistent/program"},
  };
  // One launcher serves all cases, so a runner left active by one run would disturb the next.
  auto launcher = HVMake<Launcher>();
  auto* console = launcher->console();
  auto* loop = HVRunLoop::currentRunLoop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    launcher->settings().executablePath = c.program;
    launcher->settings().args = {};
    for (const auto& a : c.args) launcher->settings().args.push_back({a});
    EXPECT_EQ(launcher->run(), c.starts);
    if (c.interrupt) {
      ASSERT_TRUE(launcher->isRunning());
      // cat gets no input and would wait on, so the interrupt is what ends this run.
      console->interrupt(nullptr);
    }
    ASSERT_TRUE(loop->runUntil([&] { return !launcher->runner()->isActive() && !launcher->isRunning(); }, 30));
    std::string text = HVUTF8FromUTF16(console->string());
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    // The console must hold the latest run alone, or the last case would find the task lines of
    // earlier ones. If no line is found, started + 1 wraps around to 0, and finished goes unused.
    std::size_t started = text.find("-- Task '"), finished = text.find("\n-- Task '", started + 1);
    if (c.starts) {
      ASSERT_NE(started, std::string::npos) << text;
      ASSERT_NE(finished, std::string::npos) << text;
      EXPECT_LT(text.find(c.shown, started), finished) << text;
    } else {
      EXPECT_EQ(started, std::string::npos) << "no started line: " << text;
    }
  }
}
