// Autosave: written after edits to the private directory, offered when the
// file is opened again after Brimwork was killed, gone after a save.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "projects/tests/DocumentTestSupport.h"

// Each name encodes the whole path, so files with the same last component in different folders get
// separate autosave files in one directory.
TEST_F(DocumentTest, AutosaveNamesAreBesideNothingAndNeverShared) {
  std::string a = FileEditor::autosavePathFor("/x/a/f.c"), b = FileEditor::autosavePathFor("/x/b/f.c");
  EXPECT_NE(a, b);
  EXPECT_EQ(HVPathByDeletingLastComponent(a), autosaveDir());
  // The percent sign is itself escaped, as %25. Without that, a folder separator and a literal
  // "%2F" in a file name would give the same autosave name.
  EXPECT_EQ(FileEditor::autosavePathFor("/x/a%2Ff.c"), autosaveDir() + "/@%2Fx%2Fa%252Ff.c@");
  EXPECT_NE(FileEditor::autosavePathFor("/x/a%2Ff.c"), FileEditor::autosavePathFor("/x/a/f.c"));
  // Both paths share their first 300 characters, so simply cutting the name to fit would make them
  // collide. The result must stay distinct and still fit the usual 255-byte limit for a file name.
  std::string deep(300, 'd');
  std::string longA = FileEditor::autosavePathFor("/" + deep + "/a/f.c");
  std::string longB = FileEditor::autosavePathFor("/" + deep + "/b/f.c");
  EXPECT_NE(longA, longB);
  EXPECT_LT(HVLastPathComponent(longA).size(), 255u);
  EXPECT_EQ(FileEditor::autosavePathFor(""), "");
}

TEST_F(DocumentTest, AutosaveIsWrittenAfterTheDelayAndOnlyWhileEdited) {
  putDefaultValue("AutosaveDelay", "1");
  std::string path = file("auto.c", "base\n");
  HVTextView* view = open(path);
  FileEditor* doc = docFor(path);
  ASSERT_TRUE(type(view, 0, u"new "));
  std::string backup = doc->backupPath();
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(backup)) << "not before the delay";
  // The autosave runs from the run loop, so the test has to turn it; the 10 seconds are only an
  // upper bound on a 1 second delay.
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil(
      [&] { return HVFileManager::defaultManager().fileExistsAtPath(backup); }, 10));
  EXPECT_EQ(readFile(backup), "new base\n");
  EXPECT_EQ(modeOf(backup), 0600u);
  EXPECT_EQ(readFile(path), "base\n");
  ASSERT_TRUE(doc->save(view));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(backup)) << "a save removes it";
  // Turned off: nothing is scheduled.
  putDefaultBoolValue("AutosaveEnabled", false);
  ASSERT_TRUE(type(view, 0, u"more "));
  // Counting pending performs shows at once that nothing is scheduled, with no need to wait out a
  // delay.
  EXPECT_EQ(HVRunLoop::currentRunLoop()->pendingPerformCount(doc), 0u);
}

TEST_F(DocumentTest, AfterBrimworkIsKilledTheAutosavedTextIsOffered) {
  putDefaultValue("AutosaveDelay", "1");
  std::string path = file("crash.c", "saved text\n");
  std::string backup = FileEditor::autosavePathFor(path);
  // Output still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    // The Brimwork that dies: it edits, autosaves, and is killed.
    HVTextView* view = open(path);
    // _exit ends the child without running the parent's exit handlers or returning into the test
    // runner.
    if (!view || !type(view, 0, u"unsaved work, ")) ::_exit(2);
    HVRunLoop::currentRunLoop()->runUntil([&] { return HVFileManager::defaultManager().fileExistsAtPath(backup); },
                                          20);
    // The child idles until SIGKILL, which it cannot catch, so it gets no chance to tidy up its
    // autosave file.
    for (;;) ::pause();
  }
  // Must come before the kill: a failed fork returns -1, and kill with -1 signals every process
  // the user may signal.
  ASSERT_GT(child, 0);
  bool written = false;
  // Polls for up to 400 x 50 ms, 20 seconds. It looks for the typed text, not just for the file,
  // so an incomplete autosave does not count.
  for (int i = 0; i < 400 && !written; ++i) {
    written = readFile(backup).find("unsaved work") != std::string::npos;
    if (!written) ::usleep(50000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Checked only after the child is killed and reaped, so a failure here leaves no process behind.
  ASSERT_TRUE(written) << "the child never autosaved";
  EXPECT_EQ(readFile(path), "saved text\n");

  // "Use it": the text comes from the autosave file and counts as edited.
  alerts().script = {HVAlertDefaultReturn};
  // The edits happened in the child's memory, so for this process it is a first open and the text
  // can only come from disk.
  HVTextView* view = open(path);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(alerts().saw("An auto-save file for"));
  FileEditor* doc = docFor(path);
  EXPECT_EQ(doc->getFileAsString(), u"unsaved work, saved text\n");
  EXPECT_TRUE(doc->docEdited());
  ASSERT_TRUE(doc->save(view));
  EXPECT_EQ(readFile(path), "unsaved work, saved text\n");
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(backup));
}

TEST_F(DocumentTest, AnAutosaveFileIsDeletedWhenRefusedOrWhenItSaysNothingNew) {
  struct Case {
    std::string backupText;
    int answer;
    bool asked;
    std::u16string shown;
  };
  int n = 0;
  // The second case scripts an answer that would take the autosave, yet expects no question:
  // identical text is dropped without asking.
  for (const Case& c : {Case{"other\n", HVAlertAlternateReturn, true, u"disk\n"},  // "Delete it"
                        Case{"disk\n", HVAlertDefaultReturn, false, u"disk\n"}}) {  // the same text
    SCOPED_TRACE(n);
    std::string path = file(HVFormat("d%d.c", ++n), "disk\n");
    std::string backup = FileEditor::autosavePathFor(path);
    HVFileManager::defaultManager().createDirectoryAtPath(autosaveDir(), true);
    writeFile(backup, c.backupText, 0600);
    // Dated five seconds ahead so that the autosave is clearly newer than the file written just
    // before it.
    struct timeval later[2] = {{::time(nullptr) + 5, 0}, {::time(nullptr) + 5, 0}};
    ::utimes(backup.c_str(), later);
    alerts().asked.clear();
    alerts().script = {c.answer};
    HVTextView* view = open(path);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(alerts().saw("An auto-save file for"), c.asked);
    EXPECT_EQ(view->string(), c.shown);
    EXPECT_FALSE(docFor(path)->docEdited());
    EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(backup));
  }
}
