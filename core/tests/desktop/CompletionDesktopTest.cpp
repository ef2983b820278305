// Word completion in the real application on an X server: a file opened
// from the command line, a prefix typed, the completion key pressed, the
// file saved with the completed word.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testsupport/HVTestDesktop.h"
#include "testsupport/HVTestFiles.h"

TEST(CompletionDesktop, TheCompletionKeyCompletesTheTypedWord) {
  HVTestDesktop d("bw-complete");
  ASSERT_FALSE(d.dir().empty());
  if (std::string why = d.start({"xdotool"}); !why.empty()) GTEST_SKIP() << why;
  std::string source = d.dir() + "/count.c";
  const std::string original = "\nstatic int counter = 0;\n";
  std::ofstream(source, std::ios::binary) << original;
  d.launch({std::string(BW_APP_DIR) + "/Brimwork", source});
  ASSERT_FALSE(d.focusWindow("count.c").empty()) << "no window titled with the file: " << d.log();
  // The caret stands at the start of the (empty) first line.
  d.andWait([&] { d.type("cou", 60); });
  // The shipped completion key: Right Alt with "/".
  d.andWait([&] { d.key("Alt_R+slash"); });
  d.shoot("completion.png");
  d.key("alt+s");
  std::string saved = HVTestWaitForFileChange(source, original);
  bool ended = !d.stopApp();
  EXPECT_FALSE(ended) << d.log();
  EXPECT_EQ(saved, "counter" + original);
}
