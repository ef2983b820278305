/*
 * Launches real programs and checks their output, environment, signals and reported end, then
 * tests file handles on pipes directly. Background output moves in a circle: a read request, a
 * notification with one chunk, and a new request from the observer, until an empty chunk marks the
 * end of file. Tests that use it keep the current thread's run loop running with runUntil() until
 * output and end have both arrived. The others read the pipe to its end first and then wait for
 * the process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "plinthar/HVException.h"
#include "plinthar/HVFileHandle.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPipe.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVTask.h"

namespace {

std::string text(const HVData& d) { return std::string(d.bytes.begin(), d.bytes.end()); }

// Collects the background chunks of one handle and the end notices of one task.
struct Watch {
  HVRef<HVObject> chunkToken, endToken;
  std::vector<std::string> chunks;
  bool eof = false;
  int ends = 0;
  int handlerCalls = 0;

  // The observers and the handler capture this, so the object must stay in place for as long as
  // they can be called. It is set up before launch(), so that even a very short process is seen in
  // full.
  Watch(const HVRef<HVTask>& task, const HVRef<HVFileHandle>& out) {
    auto* center = HVNotificationCenter::defaultCenter();
    chunkToken = center->addObserverForName(HVFileHandleReadCompletionNotification, HVValue(out),
                                            [this, out](const HVNotification& n) {
                                              HVData d = n.userInfo().at(HVFileHandleNotificationDataItem).data();
                                              // An empty chunk is the end of file; asking for more
                                              // would only report the end again.
                                              if (d.size() == 0) {
                                                eof = true;
                                                return;
                                              }
                                              chunks.push_back(text(d));
                                              // One request gives one chunk, so without this call
                                              // the output would stop after the first.
                                              out->readInBackgroundAndNotify();
                                            });
    endToken = center->addObserverForName(HVTaskDidTerminateNotification, HVValue(task),
                                          [this](const HVNotification&) { ++ends; });
    task->setTerminationHandler([this](HVTask&) { ++handlerCalls; });
    out->readInBackgroundAndNotify();
  }
  // How the output is cut into chunks depends on timing, so tests look only at the joined text.
  std::string output() const {
    std::string all;
    for (const auto& c : chunks) all += c;
    return all;
  }
};

HVRunLoop* loop() { return HVRunLoop::currentRunLoop(); }

// Runs each test once per way of noticing the end of a child. The switch is static and outlives a
// test, so TearDown sets it back to true for the tests that follow.
class TaskEndWatch : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { HVTask::setUsesPidfdForTesting(GetParam()); }
  void TearDown() override { HVTask::setUsesPidfdForTesting(true); }
};

TEST_P(TaskEndWatch, OutputArrivesInBackgroundChunksAndTheEndOnce) {
  auto task = HVMake<HVTask>();
  auto pipe = HVPipe::pipe();
  task->setLaunchPath("/bin/sh");
  task->setArguments({"-c", "for i in 1 2 3; do echo $i; done; exit 3"});
  task->setStandardOutput(pipe);
  Watch w(task, pipe->fileHandleForReading());
  task->launch();
  EXPECT_TRUE(task->isRunning());
  EXPECT_GT(task->processIdentifier(), 0);
  // There is no status while the child runs, and asking raises instead of giving a made-up value.
  EXPECT_THROW(task->terminationStatus(), HVException);
  // The end of the output and the end of the process can arrive in either order, so wait for both.
  ASSERT_TRUE(loop()->runUntil([&] { return w.eof && w.ends > 0; }, 30));
  // Gives a second end notice the chance to arrive before the count is checked.
  loop()->runUntilIdle();
  EXPECT_EQ(w.output(), "1\n2\n3\n");
  EXPECT_FALSE(w.chunks.empty());
  EXPECT_EQ(w.ends, 1);
  EXPECT_EQ(w.handlerCalls, 1);
  EXPECT_FALSE(task->isRunning());
  EXPECT_EQ(task->terminationReason(), HVTask::TerminationReason::Exit);
  EXPECT_EQ(task->terminationStatus(), 3);
  // A task can be launched once only, even after it has ended.
  EXPECT_THROW(task->launch(), HVException);
}

TEST_P(TaskEndWatch, WaitUntilExitAndTerminate) {
  auto task = HVTask::launchedTask("/bin/sleep", {"100"});
  task->terminate();
  task->waitUntilExit();
  EXPECT_EQ(task->terminationReason(), HVTask::TerminationReason::UncaughtSignal);
  // After a signal the status holds the signal's number and not an exit code.
  EXPECT_EQ(task->terminationStatus(), SIGTERM);
  task->terminate();  // after the end: nothing
}

INSTANTIATE_TEST_SUITE_P(PidfdAndWaitingThread, TaskEndWatch, ::testing::Values(true, false));

TEST(Task, EnvironmentAndDirectoryAreExactlyWhatWasGiven) {
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it.
  char tmpl[] = "/tmp/hvtask-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  char real[PATH_MAX];
  // pwd -P prints the path with symbolic links resolved, so the expected text needs the same form.
  ASSERT_NE(realpath(tmpl, real), nullptr);
  // Set in this process only; the child must print "unset" for it, which shows that the given
  // environment replaces the inherited one.
  setenv("HV_TASK_TEST_INHERITED", "leak", 1);
  auto task = HVMake<HVTask>();
  auto pipe = HVPipe::pipe();
  task->setLaunchPath("/bin/sh");
  // A value with spaces and quotes reaches the child unchanged: no shell
  // sits between us and it.
  task->setArguments({"-c", "echo \"$FOO|${HV_TASK_TEST_INHERITED-unset}|$1\"; pwd -P", "sh", "a 'b' \"c\""});
  task->setEnvironment({{"FOO", "bar baz"}, {"N", 42}});
  task->setCurrentDirectoryPath(tmpl);
  task->setStandardOutput(pipe);
  task->launch();
  // Read before waiting: a child with more output than the pipe holds would block on writing and
  // never exit.
  std::string out = text(pipe->fileHandleForReading()->readDataToEndOfFile());
  task->waitUntilExit();
  EXPECT_EQ(out, std::string("bar baz|unset|a 'b' \"c\"\n") + real + "\n");
  unsetenv("HV_TASK_TEST_INHERITED");
  std::filesystem::remove(tmpl);
}

TEST(Task, InterruptReachesTheWholeProcessGroup) {
  // The grandchild holds the output pipe: end of file arrives only if the
  // interrupt reached it as well as the shell.
  auto task = HVMake<HVTask>();
  auto pipe = HVPipe::pipe();
  task->setLaunchPath("/bin/sh");
  // exec turns the inner shell into sleep, so the group holds just the outer shell and the sleep
  // once it has started.
  task->setArguments({"-c", "/bin/sh -c 'echo started; exec /bin/sleep 100'; echo never"});
  task->setStandardOutput(pipe);
  task->setStandardError(HVFileHandle::fileHandleWithNullDevice());
  task->setStandardInput(HVFileHandle::fileHandleWithNullDevice());
  task->setStartsNewProcessGroup(true);
  Watch w(task, pipe->fileHandleForReading());
  task->launch();
  // The interrupt must not come before the inner process exists, or the test would not show that
  // it reaches both.
  ASSERT_TRUE(loop()->runUntil([&] { return w.output().find("started") != std::string::npos; }, 30));
  task->interrupt();
  bool done = loop()->runUntil([&] { return w.eof && w.ends > 0; }, 30);
  // On failure the leftover group is killed by its negative id, so no sleep stays behind.
  if (!done) ::kill(-task->processIdentifier(), SIGKILL);
  ASSERT_TRUE(done);
  // The outer shell died from the signal too, or it would have gone on to print "never".
  EXPECT_EQ(w.output(), "started\n");
  EXPECT_EQ(task->terminationReason(), HVTask::TerminationReason::UncaughtSignal);
  EXPECT_EQ(task->terminationStatus(), SIGINT);
}

TEST(Task, StandardInputFromAPipe) {
  auto task = HVMake<HVTask>();
  auto in = HVPipe::pipe();
  auto out = HVPipe::pipe();
  task->setLaunchPath("/bin/cat");
  task->setStandardInput(in);
  task->setStandardOutput(out);
  task->launch();
  in->fileHandleForWriting()->writeData(HVData("hello\n", 6));
  // cat ends only at end of file. With this end left open, the read below would wait for ever.
  in->fileHandleForWriting()->closeFile();
  EXPECT_EQ(text(out->fileHandleForReading()->readDataToEndOfFile()), "hello\n");
  task->waitUntilExit();
  EXPECT_EQ(task->terminationStatus(), 0);
}

TEST(Task, LaunchFailuresRaiseClearlyAndPostNothing) {
  struct Case {
    std::string path;
    std::string directory;
    std::string inReason;
  };
  // An empty directory means that none is set. The last case has a good program, so its error must
  // name the directory instead.
  std::vector<Case> cases = {
      {"/nonexistent/tool", "", "/nonexistent/tool"},
      {"", "", "launch path"},
      {"/tmp", "", "not executable"},
      {"/etc/passwd", "", "not executable"},
      {"/bin/true", "/nonexistent/dir", "/nonexistent/dir"},
  };
  int ends = 0;
  // Not tied to one task, so an end notice from any of the failed launches would be counted.
  auto token = HVNotificationCenter::defaultCenter()->addObserverForName(
      HVTaskDidTerminateNotification, HVValue(), [&](const HVNotification&) { ++ends; });
  for (const auto& c : cases) {
    auto task = HVMake<HVTask>();
    task->setLaunchPath(c.path);
    if (!c.directory.empty()) task->setCurrentDirectoryPath(c.directory);
    try {
      task->launch();
      ADD_FAILURE() << c.path << " launched";
    } catch (const HVException& e) {
      EXPECT_EQ(e.name(), HVInvalidArgumentException);
      EXPECT_NE(e.reason().find(c.inReason), std::string::npos) << e.reason();
    }
    EXPECT_FALSE(task->isRunning());
    // A failed launch leaves the task as if never started, so there is no process to signal.
    EXPECT_THROW(task->interrupt(), HVException);
  }
  loop()->runUntilIdle();
  EXPECT_EQ(ends, 0);
}

TEST(FileHandle, WritingToAPipeWithoutReaderRaisesInsteadOfKilling) {
  auto pipe = HVPipe::pipe();
  pipe->fileHandleForReading()->closeFile();
  try {
    pipe->fileHandleForWriting()->writeData(HVData("x", 1));
    ADD_FAILURE() << "write succeeded";
  } catch (const HVException& e) {
    EXPECT_EQ(e.name(), HVFileHandleOperationException);
  }
  // The signal must not be left pending either, where it could still strike once unblocked.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(FileHandle, ReadsOfLengthAvailableAndNullDevice) {
  auto pipe = HVPipe::pipe();
  pipe->fileHandleForWriting()->writeData(HVData("abcdef", 6));
  // Takes exactly four of the six bytes; the other two stay in the pipe for the next read.
  EXPECT_EQ(text(pipe->fileHandleForReading()->readDataOfLength(4)), "abcd");
  EXPECT_EQ(text(pipe->fileHandleForReading()->availableData()), "ef");
  pipe->fileHandleForWriting()->closeFile();
  // With the writer closed and the pipe drained, empty data means the end of file.
  EXPECT_EQ(pipe->fileHandleForReading()->availableData().size(), 0u);
  auto null = HVFileHandle::fileHandleWithNullDevice();
  null->writeData(HVData("gone", 4));
  EXPECT_EQ(null->readDataToEndOfFile().size(), 0u);
  null->closeFile();
  // Closing clears the descriptor, so later reads raise and cannot touch a reused number.
  EXPECT_EQ(null->fileDescriptor(), -1);
  EXPECT_THROW(null->readDataToEndOfFile(), HVException);
}

TEST(FileHandle, BackgroundReadPostsOneChunkPerCallAndStopsWhenClosed) {
  auto pipe = HVPipe::pipe();
  auto reader = pipe->fileHandleForReading();
  int posts = 0;
  auto token = HVNotificationCenter::defaultCenter()->addObserverForName(
      HVFileHandleReadCompletionNotification, HVValue(reader), [&](const HVNotification&) { ++posts; });
  reader->readInBackgroundAndNotify();
  reader->readInBackgroundAndNotify();  // already pending: no second read
  pipe->fileHandleForWriting()->writeData(HVData("one", 3));
  loop()->runUntilIdle();
  EXPECT_EQ(posts, 1);
  EXPECT_FALSE(reader->isReadingInBackground());
  // Stays in the pipe unread, because no request is pending.
  pipe->fileHandleForWriting()->writeData(HVData("two", 3));
  loop()->runUntilIdle();
  EXPECT_EQ(posts, 1);  // not asked again
  reader->readInBackgroundAndNotify();
  // Data is ready and a read is requested, but closing before the loop runs must withdraw the
  // request.
  reader->closeFile();
  loop()->runUntilIdle();
  EXPECT_EQ(posts, 1);
}

}  // namespace
