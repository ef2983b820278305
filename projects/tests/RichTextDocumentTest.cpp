// Rich text documents: RTF files and RTFD directories, read and written
// whole; a package is replaced only once its successor is complete.
#include <sys/wait.h>
#include <unistd.h>

#include "panelor/text/HVRichText.h"
#include "projects/tests/DocumentTestSupport.h"

namespace {
// Bytes that do not parse as RTF give "?", which differs from each text expected below, so a bad
// save shows up as a failed comparison.
std::u16string plainOf(const std::string& rtf) { return HVRichText::plainTextFromRTF(rtf).value_or(u"?"); }

// ASSERT_TRUE returns from this helper alone: a test that calls it goes on even when the package
// could not be written.
void makePackage(const std::string& dir, const std::u16string& text) {
  HVFileManager::defaultManager().createDirectoryAtPath(dir, true, 0755);
  HVMutableAttributedString s(text);
  ASSERT_TRUE(HVRichText::writeRTFD(s, dir));
}
}  // namespace

TEST_F(DocumentTest, RTFFilesOpenAsRichTextAndSaveAsRTF) {
  struct Case {
    const char* name;
    std::string bytes;
    bool rich;
  };
  // The two odd cases stop just short of a recognised format: five.txt is the five bytes of the
  // RTF opening with no version digit, and odd.c is a UTF-16 byte order mark followed by a single
  // byte, half a code unit.
  for (const Case& c : {Case{"r.rtf", "{\\rtf1\\ansi Hello {\\b bold} text}", true},
                        Case{"five.txt", "{\\rtf", false}, Case{"odd.c", std::string("\xFF\xFEx", 3), false}}) {
    SCOPED_TRACE(c.name);
    std::string path = file(c.name, c.bytes);
    HVTextView* view = open(path);
    ASSERT_NE(view, nullptr);
    FileEditor* doc = docFor(path);
    EXPECT_EQ(doc->isRTF(), c.rich);
    if (!c.rich) {
      // Not rich text after all: plain, and written back as it was read.
      ASSERT_TRUE(type(view, 0, u"x"));
      // Replaces the one character just typed with nothing, so the document has been edited but
      // its text is back to what was read, and the saved bytes can be compared with the original.
      ASSERT_TRUE(type(view, 0, u"", 1));
      ASSERT_TRUE(doc->save(view));
      EXPECT_EQ(readFile(path), c.bytes);
      continue;
    }
    // The space after \b ends the control word and is not text, so "Hello {\b bold} text" reads
    // with single spaces.
    EXPECT_EQ(view->string(), u"Hello bold text");
    ASSERT_TRUE(type(view, 0, u"Well, "));
    ASSERT_TRUE(doc->save(view));
    std::string saved = readFile(path);
    // Searching backwards from position 0 can match at the very start or not at all, which makes
    // this a prefix test.
    EXPECT_EQ(saved.rfind("{\\rtf", 0), 0u);
    EXPECT_EQ(plainOf(saved), u"Well, Hello bold text");
  }
}

TEST_F(DocumentTest, AnRTFDPackageSavesWholeAndStaysAPackage) {
  std::string package = dir_ + "/notes.rtfd";
  makePackage(package, u"package text");
  ::chmod(package.c_str(), 0750);
  // The mode was changed from the 0755 it was made with to 0750, so the check after the save can
  // tell a kept mode from a default one.
  HVTextView* view = open(package);
  ASSERT_NE(view, nullptr);
  FileEditor* doc = docFor(package);
  EXPECT_TRUE(doc->isRTF());
  EXPECT_TRUE(doc->isRTFD());
  EXPECT_EQ(view->string(), u"package text");
  ASSERT_TRUE(type(view, 0, u"new "));
  ASSERT_TRUE(doc->save(view));
  bool isDirectory = false;
  ASSERT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(package, &isDirectory));
  EXPECT_TRUE(isDirectory);
  EXPECT_EQ(plainOf(readFile(package + "/TXT.rtf")), u"new package text");
  EXPECT_EQ(modeOf(package), 0750u);
  auto names = HVFileManager::defaultManager().directoryContentsAtPath(dir_);
  ASSERT_TRUE(names);
  // The whole listing is compared, so a temporary or backup copy left in the folder would fail
  // here.
  EXPECT_EQ(*names, (std::vector<std::string>{"notes.rtfd"})) << "nothing left beside it";
}

TEST_F(DocumentTest, FlatRichTextSavedOverAPackageReplacesItOnlyOnceWritten) {
  std::string flat = file("plain.rtf", "{\\rtf1\\ansi flat}");
  std::string package = dir_ + "/old.rtfd";
  makePackage(package, u"old package");
  HVTextView* view = open(flat);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(docFor(flat)->saveAsFileName(package));
  // Starts as the opposite of the expected answer, so the check below passes only if the call
  // really sets it.
  bool isDirectory = true;
  ASSERT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(package, &isDirectory));
  EXPECT_FALSE(isDirectory);
  EXPECT_EQ(plainOf(readFile(package)), u"flat");
}

// Root writes anywhere: the failing save runs as another user.
TEST_F(DocumentTest, AFailedPackageSaveLeavesTheOldPackage) {
  // mkdtemp writes the chosen name into its argument, so this has to be a writable array and not a
  // string literal.
  char tmpl[] = "/tmp/bw-rtfd-XXXXXX";
  std::string base = ::mkdtemp(tmpl);
  ::chmod(base.c_str(), 0755);
  // Open to everyone, since the child needs a place for its state files once it has given up root.
  std::string state = base + "/state";
  HVFileManager::defaultManager().createDirectoryAtPath(state, true);
  ::chmod(state.c_str(), 0777);
  std::string package = base + "/doc.rtfd";
  makePackage(package, u"precious");
  // The package itself is open to the other user, its folder is not.
  ::chmod(package.c_str(), 0777);
  ::chmod((package + "/TXT.rtf").c_str(), 0666);
  bool asRoot = ::geteuid() == 0;
  // Output still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  // Without root there is no fork and pid is 0, so the branch below runs in the test process
  // itself.
  pid_t pid = asRoot ? ::fork() : 0;
  if (pid == 0) {
    // The group goes first: after setuid has dropped root, setgid would be refused. Exit codes 90
    // and 91 stand apart from the failure count, which is at most 2.
    if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // Expectations that fail in a forked child do not reach the parent's test result, so they are
    // counted and handed back as the exit status.
    int failures = 0;
    {
      // The inner block destroys this before _exit, which runs no destructors.
      ScriptedAlerts quiet;
      HVTextView* view = open(package);
      if (!view) ::_exit(91);
      FileEditor* doc = docFor(package);
      type(view, 0, u"lost? ");
      if (doc->save(view)) ++failures;
      if (!doc->docEdited()) ++failures;
    }
    // In the test process itself a plain return is needed, as _exit would end the whole test run.
    if (!asRoot) {
      EXPECT_EQ(failures, 0);
      return;
    }
    ::_exit(failures);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The exit status has a meaning only if the child ended by exiting and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(plainOf(readFile(package + "/TXT.rtf")), u"precious");
  HVFileManager::defaultManager().removePath(base);
}

TEST_F(DocumentTest, MakingAFileRichOrPlainChangesWhatASaveWrites) {
  std::string path = file("notes.txt", "caf\xE9 au lait\n");  // Latin-1
  HVTextView* view = open(path);
  ASSERT_NE(view, nullptr);
  FileEditor* doc = docFor(path);
  ASSERT_FALSE(doc->isRTF());
  // The view's command asks (OK) and the document follows it.
  view->perform("toggleRich:", HVValue());
  EXPECT_TRUE(doc->isRTF());
  EXPECT_TRUE(view->isRichText());
  // No character was typed: the change of format alone counts as an edit.
  EXPECT_TRUE(doc->docEdited());
  ASSERT_TRUE(doc->save(view));
  std::string rich = readFile(path);
  EXPECT_EQ(rich.rfind("{\\rtf", 0), 0u) << rich;
  EXPECT_EQ(plainOf(rich), u"caf\u00E9 au lait\n");
  // Back to plain: written as plain text in the default encoding.
  view->perform("toggleRich:", HVValue());
  EXPECT_FALSE(doc->isRTF());
  EXPECT_FALSE(view->isRichText());
  ASSERT_TRUE(doc->save(view));
  // The Latin-1 byte E9 is not restored: after the trip through rich text, é is written in UTF-8
  // as C3 A9.
  EXPECT_EQ(readFile(path), "caf\xC3\xA9 au lait\n");
  // The operation itself, without the question.
  doc->becomeRich(true);
  EXPECT_TRUE(doc->isRTF());
  EXPECT_TRUE(view->isRichText());
}
