// Saving documents: the bytes written, the mode kept, failures that keep the
// old file, save as and save a copy, revert, changes made on disk.
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plinthar/HVString.h"
#include "projects/tests/DocumentTestSupport.h"

namespace {
void touchLater(const std::string& path, int seconds) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  struct timeval tv[2] = {{st.st_mtime + seconds, 0}, {st.st_mtime + seconds, 0}};
  ::utimes(path.c_str(), tv);
}
}  // namespace

TEST_F(DocumentTest, EncodingsRoundTripByteForByte) {
  struct Case {
    const char* name;
    std::string bytes;
    HVTextEncoding encoding;
  };
  const Case cases[] = {
      {"utf8.c", "int caf\xC3\xA9 = 1;\n", HVTextEncoding::UTF8},
      {"latin1.c", std::string("/* caf\xE9 \xFF */\n"), HVTextEncoding::Latin1},
      {"bom8.c", "\xEF\xBB\xBFint x;\n", HVTextEncoding::UTF8},
      {"utf16le.c", std::string("\xFF\xFEi\0n\0t\0\n\0", 10), HVTextEncoding::UTF16LE},
      {"utf16be.c", std::string("\xFE\xFF\0i\0n\0t\0\n", 10), HVTextEncoding::UTF16BE},
      {"crlf.c", "int a;\r\nint b;\r\n", HVTextEncoding::UTF8},
      {"empty.c", "", HVTextEncoding::UTF8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = file(c.name, c.bytes);
    HVTextView* view = open(path);
    ASSERT_NE(view, nullptr);
    FileEditor* doc = docFor(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->encoding(), c.encoding);
    // An edit and its undoing by hand: the text is the file's again.
    ASSERT_TRUE(type(view, 0, u"x"));
    EXPECT_TRUE(doc->docEdited());
    ASSERT_TRUE(type(view, 0, u"", 1));
    EXPECT_TRUE(doc->save(view));
    EXPECT_FALSE(doc->docEdited());
    EXPECT_EQ(readFile(path), c.bytes);
  }
}

TEST_F(DocumentTest, ATextLatinOneCannotHoldIsSavedAsUnicodeOnlyWhenTheUserAgrees) {
  std::string path = file("l.c", "caf\xE9\n");
  HVTextView* view = open(path);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(type(view, 0, u"\u20AC"));
  alerts().script = {HVAlertAlternateReturn};  // "No"
  EXPECT_FALSE(docFor(path)->save(view));
  EXPECT_TRUE(alerts().saw("Save using Unicode?"));
  EXPECT_EQ(readFile(path), "caf\xE9\n") << "a refused save leaves the file";
  EXPECT_TRUE(docFor(path)->docEdited());
  alerts().script = {HVAlertDefaultReturn};
  EXPECT_TRUE(docFor(path)->save(view));
  EXPECT_EQ(readFile(path), "\xE2\x82\xAC" "caf\xC3\xA9\n");
}

TEST_F(DocumentTest, SavingKeepsTheModeAndAddsOwnerWrite) {
  for (mode_t mode : {mode_t(0644), mode_t(0755), mode_t(0600)}) {
    SCOPED_TRACE(mode);
    std::string path = file(HVFormat("m%o.sh", unsigned(mode)), "echo hi\n", mode);
    HVTextView* view = open(path);
    ASSERT_TRUE(type(view, 0, u"#"));
    ASSERT_TRUE(docFor(path)->save(view));
    EXPECT_EQ(modeOf(path), mode);
    EXPECT_EQ(readFile(path), "#echo hi\n");
  }
}

// Root writes anywhere: the cases that need a refusal run as another user.
TEST_F(DocumentTest, AFailedSaveKeepsTheOldFileAndAFileThatCouldNotBeReadIsNeverWrittenOver) {
  // A tree the other user can reach (the test's home is private).
  char tmpl[] = "/tmp/bw-save-XXXXXX";
  std::string base = ::mkdtemp(tmpl);
  ::chmod(base.c_str(), 0755);
  auto& fm = HVFileManager::defaultManager();
  std::string locked = base + "/locked", openDir = base + "/open", state = base + "/state";
  for (const std::string& d : {locked, openDir, state}) fm.createDirectoryAtPath(d, true);
  ::chmod(openDir.c_str(), 0777);
  ::chmod(state.c_str(), 0777);
  std::string inLocked = locked + "/a.c";
  writeFile(inLocked, "old\n", 0666);
  std::string unreadable = openDir + "/secret.c";
  writeFile(unreadable, "secret\n", 0200);
  ::chmod(locked.c_str(), 0555);
  bool asRoot = ::geteuid() == 0;
  pid_t pid = asRoot ? ::fork() : 0;
  if (pid == 0) {
    if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    int failures = 0;
    {
      ScriptedAlerts quiet;
      HVTextView* view = open(inLocked);
      if (!view) ::_exit(91);
      type(view, 0, u"new ");
      if (docFor(inLocked)->save(view)) ++failures;
      if (readFile(inLocked) != "old\n") ++failures;
      if (!docFor(inLocked)->docEdited()) ++failures;
      if (!quiet.saw("Unable to write file")) ++failures;
      // Not readable, but writable: opened anyway, it shows nothing and
      // must not replace the file.
      auto doc = FileEditor::initWithFileName(unreadable, controller_);
      auto v = doc->makeTextView(HVRect{{0, 0}, {100, 100}});
      doc->addTextObject(v.get(), false);
      if (!doc->loadFailed()) ++failures;
      type(v.get(), 0, u"x");
      if (doc->save(v.get())) ++failures;
    }
    if (!asRoot) {
      EXPECT_EQ(failures, 0);
      return;
    }
    ::_exit(failures);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::chmod(locked.c_str(), 0755);
  ::chmod(unreadable.c_str(), 0644);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(inLocked), "old\n");
  EXPECT_EQ(readFile(unreadable), "secret\n");
  fm.removePath(base);
}

TEST_F(DocumentTest, SaveAsRefilesTheDocumentUnderItsNewName) {
  std::string path = file("a.c", "a\n");
  HVTextView* view = open(path);
  ASSERT_TRUE(type(view, 1, u"b"));
  std::string other = dir_ + "/b.c";
  FileEditor* doc = docFor(path);
  ASSERT_TRUE(doc->saveAsPath(other));
  EXPECT_EQ(docFor(other), doc);
  EXPECT_EQ(controller_->fileEditorTable().count(path), 0u);
  EXPECT_EQ(readFile(other), "ab\n");
  EXPECT_EQ(readFile(path), "a\n");
  EXPECT_FALSE(doc->docEdited());
  EXPECT_EQ(view->window()->title().find("b.c") != std::string::npos, true);
}

TEST_F(DocumentTest, SavingACopyLeavesTheDocumentEditedWithItsAutosaveAndIndex) {
  putDefaultValue("AutosaveDelay", "1");
  std::string path = file("a.c", "one\n");
  HVTextView* view = open(path);
  FileEditor* doc = docFor(path);
  ASSERT_TRUE(type(view, 0, u"zero\n"));
  doc->saveBackupFile(nullptr);
  std::string backup = doc->backupPath();
  ASSERT_FALSE(readFile(backup).empty());
  int indexTime = doc->newlineHistory().current().internalTime;
  controller_->nextTime();
  ASSERT_TRUE(doc->saveAsFileName(dir_ + "/copy.c"));
  EXPECT_EQ(readFile(dir_ + "/copy.c"), "zero\none\n");
  EXPECT_TRUE(doc->docEdited());
  EXPECT_EQ(readFile(backup), "zero\none\n") << "the autosave of the edited document stays";
  EXPECT_EQ(doc->newlineHistory().current().internalTime, indexTime);
  EXPECT_EQ(doc->newlineHistory().current().lineCount(), 2) << "still the index of the file as loaded";
}

TEST_F(DocumentTest, RevertBringsBackTheFileAndClearsTheEditedState) {
  std::string path = file("r.c", "kept\n");
  HVTextView* view = open(path);
  FileEditor* doc = docFor(path);
  ASSERT_TRUE(type(view, 0, u"lost "));
  alerts().script = {HVAlertAlternateReturn};  // Cancel
  EXPECT_FALSE(doc->doRevert(view));
  EXPECT_EQ(doc->getFileAsString(), u"lost kept\n");
  alerts().script = {HVAlertDefaultReturn};
  EXPECT_TRUE(doc->doRevert(view));
  EXPECT_EQ(doc->getFileAsString(), u"kept\n");
  EXPECT_EQ(view->string(), u"kept\n");
  EXPECT_FALSE(doc->docEdited());
  ::unlink(path.c_str());
  EXPECT_FALSE(doc->doRevert(view));
  EXPECT_TRUE(alerts().saw("no longer exists"));
}

TEST_F(DocumentTest, AChangeOnDiskIsNoticedAtTheNextEditAndAtSaving) {
  std::string path = file("x.c", "mine\n");
  HVTextView* view = open(path);
  FileEditor* doc = docFor(path);
  writeFile(path, "theirs\n");
  touchLater(path, 10);
  // Cancel refuses the keystroke.
  alerts().script = {HVAlertAlternateReturn};
  EXPECT_FALSE(type(view, 0, u"a"));
  EXPECT_TRUE(alerts().saw("has been edited externally"));
  EXPECT_EQ(doc->getFileAsString(), u"mine\n");
  EXPECT_FALSE(doc->docEdited());
  // "Allow editing anyway" lets it through; saving asks again.
  alerts().script = {HVAlertDefaultReturn};
  EXPECT_TRUE(type(view, 0, u"a"));
  alerts().script = {HVAlertAlternateReturn};
  EXPECT_FALSE(doc->save(view));
  EXPECT_EQ(readFile(path), "theirs\n");
  // Reloading takes the file's text.
  alerts().script = {HVAlertOtherReturn, HVAlertDefaultReturn};
  EXPECT_FALSE(doc->save(view));
  EXPECT_EQ(doc->getFileAsString(), u"theirs\n");
  EXPECT_FALSE(doc->docEdited());
  // A vanished file is no change.
  ::unlink(path.c_str());
  alerts().asked.clear();
  EXPECT_TRUE(type(view, 0, u"b"));
  EXPECT_TRUE(alerts().asked.empty());
}

TEST_F(DocumentTest, AReadOnlyFileAsksBeforeTheFirstEdit) {
  // Root writes read-only files: the check runs as another user then.
  char tmpl[] = "/tmp/bw-ro-XXXXXX";
  std::string base = ::mkdtemp(tmpl);
  ::chmod(base.c_str(), 0777);
  std::string path = base + "/ro.c";
  writeFile(path, "ro\n", 0444);
  bool asRoot = ::geteuid() == 0;
  std::fflush(nullptr);
  pid_t pid = asRoot ? ::fork() : 0;
  if (pid == 0) {
    if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    ::setenv("XDG_STATE_HOME", base.c_str(), 1);
    int failures = 0;
    {
      ScriptedAlerts answers;
      HVTextView* view = open(path);
      FileEditor* doc = view ? docFor(path) : nullptr;
      if (!doc) ::_exit(91);
      if (!doc->readOnly()) ++failures;
      answers.script = {HVAlertAlternateReturn};  // Cancel
      if (type(view, 0, u"a")) ++failures;
      if (!answers.saw("is readonly")) ++failures;
      answers.script = {HVAlertDefaultReturn};  // Allow editing anyway
      if (!type(view, 0, u"a")) ++failures;
      if (doc->readOnly()) ++failures;
      // Once allowed, no more questions.
      answers.asked.clear();
      if (!type(view, 0, u"b") || !answers.asked.empty()) ++failures;
    }
    if (!asRoot) {
      EXPECT_EQ(failures, 0);
      return;
    }
    ::_exit(failures);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  HVFileManager::defaultManager().removePath(base);
}

TEST_F(DocumentTest, RenamingMovesTheFileAndRefilesTheDocument) {
  std::string path = file("old.c", "x\n");
  file("taken.c", "other\n");
  HVTextView* view = open(path);
  FileEditor* doc = docFor(path);
  EXPECT_FALSE(doc->renameTo("taken.c", true));
  EXPECT_TRUE(alerts().saw("already exists"));
  EXPECT_EQ(readFile(dir_ + "/taken.c"), "other\n");
  EXPECT_EQ(docFor(path), doc);
  EXPECT_TRUE(doc->renameTo("new.c", true));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(path));
  EXPECT_EQ(readFile(dir_ + "/new.c"), "x\n");
  EXPECT_EQ(docFor(dir_ + "/new.c"), doc);
  EXPECT_EQ(controller_->fileEditorTable().count(path), 0u);
  EXPECT_NE(view->window()->title().find("new.c"), std::string::npos);
  // A name in a folder that is not there is refused and changes nothing.
  EXPECT_FALSE(doc->setFileName(dir_ + "/missing/x.c"));
  EXPECT_EQ(doc->fileName(), dir_ + "/new.c");
}

TEST_F(DocumentTest, ComingToTheFrontLooksAgainAtEditedFilesOnly) {
  std::string path = file("front.c", "v1\n");
  HVTextView* view = open(path);
  FileEditor* doc = docFor(path);
  ASSERT_TRUE(type(view, 0, u"a"));
  writeFile(path, "v2\n");
  touchLater(path, 10);
  controller_->applicationDidBecomeActive(app_);
  EXPECT_TRUE(doc->checkForExternalFileModification());
  // Already edited: the next keystroke still asks, once.
  alerts().asked.clear();
  alerts().script = {HVAlertDefaultReturn};  // Allow editing anyway
  EXPECT_TRUE(type(view, 0, u"b"));
  EXPECT_TRUE(alerts().saw("has been edited externally"));
  EXPECT_FALSE(doc->checkForExternalFileModification());
  alerts().asked.clear();
  EXPECT_TRUE(type(view, 0, u"c"));
  EXPECT_TRUE(alerts().asked.empty());
  // An unedited file is left alone until it is edited.
  std::string other = file("other.c", "o\n");
  open(other);
  controller_->applicationDidBecomeActive(app_);
  EXPECT_FALSE(docFor(other)->checkForExternalFileModification());
}

// The newline index is made from the document's own snapshots: it holds
// the same lines as an index of the text as loaded and as saved.
TEST_F(DocumentTest, TheNewlineIndexFollowsTheTextAsLoadedAndAsSaved) {
  auto same = [](const NewlineIndex& a, const NewlineIndex& b) {
    EXPECT_EQ(a.deltas, b.deltas);
    EXPECT_EQ(a.buckets, b.buckets);
  };
  for (const std::string& text : {std::string(""), std::string("one line"), std::string("a\nb\n"),
                                  std::string("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17"),
                                  std::string("dos\r\nlines\r\n"), std::string(70000, 'x') + "\nshort\n"}) {
    SCOPED_TRACE(text.substr(0, 20));
    std::string path = file("n.c", text);
    HVTextView* view = open(path);
    ASSERT_NE(view, nullptr);
    FileEditor* doc = docFor(path);
    NewlineHistory loaded = doc->newlineHistory();
    same(loaded.current(), NewlineIndex::compute(HVUTF16FromUTF8(text), 0, 0));
    // Taken once the text read is in: not before the load began, not after now.
    EXPECT_GE(loaded.current().internalTime, doc->internalTimeLoaded());
    EXPECT_LE(loaded.current().internalTime, doc->currentTime());
    ASSERT_TRUE(type(view, 0, u"new\n"));
    ASSERT_TRUE(doc->save(view));
    NewlineHistory saved = doc->newlineHistory();
    same(saved.current(), NewlineIndex::compute(HVUTF16FromUTF8("new\n" + text), 0, 0));
    same(saved.prior(saved.priorSaveIndex()), loaded.current());
    ASSERT_TRUE(controller_->removeFileNamed(path));
  }
}
