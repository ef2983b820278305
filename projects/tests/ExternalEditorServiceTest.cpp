// The services for external editors, called from another process: the
// records of the files it modifies, closes, and what is left when its
// connection dies; only the service's own messages get through.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/File.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVException.h"
#include "projects/tests/DocumentTestSupport.h"

extern char** environ;

namespace {
class TestEditor : public HVObject {
  HV_CLASS(TestEditor, HVObject)
 public:
  void saveFile(const std::string&) {}
};
}  // namespace
HV_CLASS_DEFINE(TestEditor, {"saveFile:", HVMethodOf(&TestEditor::saveFile)})

namespace {
// This test program started with BW_TEST_EXTERNAL_EDITOR=<path> is an
// external editor: it reports the path modified, checks that a message
// outside the service is refused, reports "<path>.h" modified and
// "<path>.closed" modified and closed, and then either ends (its connection dies) or waits to be killed.
[[maybe_unused]] const bool editorMode = [] {
  const char* path = std::getenv("BW_TEST_EXTERNAL_EDITOR");
  if (!path) return false;
  auto brimwork = HVConnection::rootProxyForConnectionWithRegisteredName("BrimworkDOServices", {}, 5.0);
  if (!brimwork) ::_exit(2);
  auto me = HVMake<TestEditor>();
  std::string p = path;
  try {
    brimwork->perform(HVSelector("editor:didOpenFile:"), HVValue(HVArray{HVValue(HVRef<HVObject>(me)), HVValue(p)}));
    brimwork->perform(HVSelector("editor:didModifyFile:"),
                      HVValue(HVArray{HVValue(HVRef<HVObject>(me)), HVValue(p)}));
    brimwork->perform(HVSelector("editor:didModifyFile:"),
                      HVValue(HVArray{HVValue(HVRef<HVObject>(me)), HVValue(p + ".h")}));
    brimwork->perform(HVSelector("editor:didModifyFile:"),
                      HVValue(HVArray{HVValue(HVRef<HVObject>(me)), HVValue(p + ".closed")}));
    brimwork->perform(HVSelector("editor:didCloseFile:"),
                      HVValue(HVArray{HVValue(HVRef<HVObject>(me)), HVValue(p + ".closed")}));
  } catch (const std::exception&) {
    ::_exit(3);
  }
  bool refused = false;
  try {
    brimwork->perform(HVSelector("openFileNamed:"), HVValue(p));
  } catch (const std::exception&) {
    refused = true;
  }
  if (!refused) ::_exit(4);
  if (std::getenv("BW_TEST_EDITOR_WAITS"))
    for (;;) ::pause();
  ::_exit(0);
}();

pid_t startEditor(const std::string& path, bool waits) {
  ::setenv("BW_TEST_EXTERNAL_EDITOR", path.c_str(), 1);
  if (waits) ::setenv("BW_TEST_EDITOR_WAITS", "1", 1);
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>("editor"), nullptr};
  ::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ);
  ::unsetenv("BW_TEST_EXTERNAL_EDITOR");
  ::unsetenv("BW_TEST_EDITOR_WAITS");
  return pid;
}
}  // namespace

TEST_F(DocumentTest, AnExternalEditorsReportsAreRecordedAndItsDeathClosesThem) {
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ends");
    std::string path = dir_ + (killed ? "/k.c" : "/e.c");
    pid_t pid = startEditor(path, killed);
    ASSERT_GT(pid, 0);
    auto* loop = HVRunLoop::currentRunLoop();
    ASSERT_TRUE(loop->runUntil([&] { return !controller_->externallyEditedFiles().empty(); }, 10));
    if (killed) {
      // Reported, still alive: the records of its two open files are there, edited.
      ASSERT_TRUE(loop->runUntil([&] { return controller_->externallyEditedFiles().size() == 2; }, 5));
      auto* record = dynamic_cast<File*>(controller_->fileForPath(path));
      ASSERT_NE(record, nullptr);
      EXPECT_TRUE(record->docEdited());
      EXPECT_NE(dynamic_cast<HVDistantObject*>(record->externalEditor()), nullptr);
      // It lists among the modified files only through the project windows.
      EXPECT_EQ(controller_->numModifiedFiles(), 0);
      ::kill(pid, SIGKILL);
    }
    // Served while it still talks to us.
    int status = 0;
    // The end of a process is no event of the loop: look for it between turns.
    bool reaped = false;
    for (int i = 0; i < 200 && !reaped; ++i) {
      loop->runMode(HVDefaultRunLoopMode, loop->now() + 0.05);
      reaped = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    ASSERT_TRUE(reaped);
    if (!killed) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no service, 3: a report failed, 4: a foreign message got through";
    }
    EXPECT_TRUE(loop->runUntil([&] { return controller_->externallyEditedFiles().empty(); }, 10))
        << "the dead editor's files count as closed";
  }
}

TEST_F(DocumentTest, AnExternalEditorsCallsOnTheProjectRoutesAnswerFalse) {
  HVArray args{HVValue(dir_ + "/a.c"), HVValue("CLASSES"), HVValue(dir_)};
  EXPECT_FALSE(controller_->addFileForKeyToProjectDirectory(args)) << "no BW.project there";
  EXPECT_TRUE(alerts().asked.empty()) << "and nothing opened";
  writeFile(dir_ + "/BW.project", "{}");
  EXPECT_FALSE(controller_->addFileForKeyToProjectDirectory(args));
  EXPECT_FALSE(controller_->setApplicationClassInProjectDirectory(HVArray{HVValue("App"), HVValue(dir_)}));
}
