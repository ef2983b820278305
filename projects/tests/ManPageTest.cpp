// Manual pages from the project window: the name reaches `man` as one
// argument (after "--" when it starts with "-"), the page opens as a file,
// and the temporary file is the window's own.
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVString.h"
#include "projects/tests/ProjectTestSupport.h"

TEST_F(ProjectTest, ManualPagesAreAskedForWithTheNameAsOneArgument) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  // A stand-in `man` that writes its arguments, one a line, as the page.
  std::string bin = dir_ + "/bin";
  HVFileManager::defaultManager().createDirectoryAtPath(bin, true);
  writeFile(bin + "/man",
            "#!/bin/sh\n"
            "[ \"$1\" = nothing ] && exit 16\n"
            "printf 'N\\bNA\\bAM\\bME\\bE\\n'\n"
            "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
            "printf 'padding padding padding padding padding padding\\n'\n",
            0755);
  std::string path = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  ScopedEnv env("PATH", path.c_str());
  std::string tmp = dir_ + "/tmp";
  HVFileManager::defaultManager().createDirectoryAtPath(tmp, true);
  ScopedEnv tmpdir("TMPDIR", tmp.c_str());
  writeFile(dir_ + "/victim", "keep\n");
  struct Case {
    std::string name;
    std::string arguments;
  };
  for (const Case& c : {Case{"printf", "[printf]\n"}, Case{"-rf ../victim", "[--]\n[-rf ../victim]\n"},
                        Case{"a; touch pwned", "[a; touch pwned]\n"}, Case{"../../victim", "[../../victim]\n"}}) {
    SCOPED_TRACE(c.name);
    HVTextView* view = editor->showManPage(c.name);
    ASSERT_NE(view, nullptr);
    std::string text = HVUTF8FromUTF16(view->string());
    EXPECT_EQ(text.rfind("NAME\n" + c.arguments, 0), 0u) << text;
  }
  EXPECT_EQ(readFile(dir_ + "/victim"), "keep\n");
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(dir_ + "/pwned"));
  EXPECT_TRUE(HVFileManager::defaultManager().directoryContentsAtPath(tmp).value_or(std::vector<std::string>{"?"}).empty()) << "nothing left behind";
  EXPECT_EQ(editor->showManPage("nothing"), nullptr);
  EXPECT_EQ(editor->messageText(), "Manual entry not found.");
}
