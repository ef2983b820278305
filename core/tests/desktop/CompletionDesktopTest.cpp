// Word completion in the real application on an X server: a file opened
// from the command line, a prefix typed, the completion key pressed, the
// file saved with the completed word.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testsupport/HVTestDesktopTest.h"
#include "testsupport/HVTestFiles.h"

using CompletionDesktop = HVTestDesktopTest;

TEST_F(CompletionDesktop, TheCompletionKeyCompletesTheTypedWord) {
  std::string source = desktop.dir() + "/count.c";
  const std::string original = "\nstatic int counter = 0;\n";
  std::ofstream(source, std::ios::binary) << original;
  desktop.launch({std::string(BW_APP_DIR) + "/Brimwork", source});
  ASSERT_FALSE(desktop.focusWindow("count.c").empty()) << "no window titled with the file: " << desktop.log();
  // The caret stands at the start of the (empty) first line.
  desktop.andWait([&] { desktop.type("cou", 60); });
  // The shipped completion key: Right Alt with "/".
  desktop.andWait([&] { desktop.key("Alt_R+slash"); });
  desktop.shoot("completion.png");
  desktop.key("alt+s");
  std::string saved = HVTestWaitForFileChange(source, original);
  bool ended = !desktop.stopApp();
  EXPECT_FALSE(ended) << desktop.log();
  EXPECT_EQ(saved, "counter" + original);
}
