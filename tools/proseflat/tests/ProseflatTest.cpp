/*
 * Runs the built proseflat program on rich-text, plain, empty and missing files and compares the
 * bytes it writes with the expected UTF-8. Most cases write a file with temp and pass its path to
 * flatten; the last test uses runTool instead, because it has to send standard output to a device
 * that refuses writes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>

#include "juxtal/ProgramRunner.h"
#include "tools/testkit/ToolRun.h"

namespace {

// Fails the calling test when the program cannot be launched; the exit status is handed back only
// to callers that pass a pointer.
std::string flatten(const std::string& path, int* status = nullptr) {
  const auto r = juxtal::ProgramRunner::system().run({std::string(BW_BIN_DIR) + "/proseflat", path}, {true, {}});
  EXPECT_TRUE(r.launched);
  if (status) *status = r.status;
  return r.output;
}

// The stream is a temporary, closed at the end of its statement, so the bytes are in the file
// before a tool opens it. Reusing a name overwrites the earlier file.
std::string temp(const std::string& name, const std::string& bytes) {
  const std::string p = ::testing::TempDir() + name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

}  // namespace

TEST(Proseflat, RichTextGivesItsPlainTextLineForLine) {
  EXPECT_EQ(flatten(std::string(BW_TEST_DATA) + "/sample.rtf"),
            "First line\nSecond bold line\n\nCaf\xc3\xa9 na\xc3\xafve {braces} back\\slash\ttab\nlast");
}

TEST(Proseflat, HandWrittenCases) {
  struct Case {
    const char* rtf;
    const char* text;
  };
  const Case cases[] = {
      {"{\\rtf1 a\\par b\\par}", "a\nb\n"},
      {"{\\rtf1{\\*\\generator x;}{\\info{\\title T}}Body}", "Body"},
      {"{\\rtf1\\uc2 \\u8212\\'97\\'97-}", "\xe2\x80\x94-"},
      {"{\\rtf1 line\\line next\\~nb}", "line\nnext\xc2\xa0nb"},
      {"{\\rtf1 x\\\r\ny}", "x\ny"},
      {"{\\rtf1 \\'80uro}", "\xe2\x82\xac" "uro"},
      // A bad escape is dropped, never written as a NUL byte.
      {"{\\rtf1 a\\'zzb}", "azzb"},
      {"{\\rtf1 a\\'4 b}", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(flatten(temp("case.rtf", c.rtf)), c.text) << c.rtf;
}

TEST(Proseflat, PlainEmptyAndMissingFiles) {
  EXPECT_EQ(flatten(temp("plain.txt", "just text\n\xe9t\xe9\n")), "just text\n\xc3\xa9t\xc3\xa9\n");  // Latin-1 to UTF-8
  EXPECT_EQ(flatten(temp("utf8.txt", "d\xc3\xa9j\xc3\xa0\n")), "d\xc3\xa9j\xc3\xa0\n");
  EXPECT_EQ(flatten(temp("empty.txt", "")), "");
  int status = 0;
  EXPECT_EQ(flatten(::testing::TempDir() + "no-such-file.rtf", &status), "");
  EXPECT_EQ(status, 1);
}

// Writing to /dev/full fails with "no space left". One file gives a mebibyte of output and the
// other a single letter, so the loss must be reported at either size.
TEST(Proseflat, OutputLostOnAFullDiskFails) {
  toolkit::ScratchDir dir;
  dir.write("big.txt", std::string(1 << 20, 'x'));
  toolkit::RunOptions full;
  full.stdoutPath = "/dev/full";
  for (const char* file : {"big.txt", "small.rtf"}) {
    dir.write("small.rtf", "{\\rtf1 a}");
    auto r = toolkit::runTool("proseflat", {file}, dir.path(), full);
    EXPECT_EQ(r.status, 1) << file;
    EXPECT_EQ(r.err, "proseflat: cannot write standard output: No space left on device\n") << file;
  }
}
