// The debugger panel with the installed gdb: a breakpoint asked for in a
// file shows as a mark in its document, follows two lines typed above it,
// and gdb moves it only once a build of the program has succeeded.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "buildrun/DebuggerWindow.h"
#include "bwproject/BWProjectKeys.h"
#include "editor/TextDocument.h"
#include "panelor/tests/PanelorTestSupport.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVString.h"

namespace {

const char kProgram[] = "#include <stdio.h>\nint main(void) {\n  int a = 1;\n  int b = 2;\n  int c = a + b;\n"
                        "  printf(\"%d\\n\", c);\n  return 0;\n}\n";

class DebuggerWindowTest : public PanelorTest {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    if (::access("/bin/gdb", X_OK) != 0) GTEST_SKIP() << "no gdb at /bin/gdb";
    HVRunLoop::currentRunLoop()->setClock(nullptr);
    ::setenv("XDG_RUNTIME_DIR", home_.c_str(), 1);
    file_ = home_ + "/main.c";
    { std::ofstream(file_) << kProgram; }
    if (std::system(("cc -g -O0 -o " + home_ + "/prog " + file_ + " 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "no C compiler";
    doc_ = HVMake<TextDocument>();
    doc_->setFileName(file_);
    doc_->setText(HVUTF16FromUTF8(kProgram));
  }
  void TearDown() override {
    if (window_) window_->stopDebugging();
    window_ = nullptr;
    PanelorTest::TearDown();
  }
  bool waitFor(const std::function<bool()>& condition) {
    return HVRunLoop::currentRunLoop()->runUntil(condition, 60);
  }
  int gdbLine(int number) {
    const Breakpoint* b = window_->session()->breakpointsManager().breakpointForNumber(number);
    return b ? b->lineNumber() : -1;
  }

  std::string file_;
  HVRef<TextDocument> doc_;
  HVRef<DebuggerWindow> window_;
};

TEST_F(DebuggerWindowTest, GdbMovesABreakpointShiftedByEditingOnlyAfterABuildSucceeded) {
  window_ = HVMake<DebuggerWindow>();
  window_->setDocumentOpener([this](const std::string& path) { return path == file_ ? doc_.get() : nullptr; });
  ASSERT_TRUE(window_->startDebugging({home_ + "/prog", home_, {home_}, std::nullopt, {}},
                                      std::string(BW_BIN_DIR) + "/gdb-bridge"));
  DebuggerGui* gdb = window_->session();
  ASSERT_TRUE(waitFor([&] { return gdb->stateManager().inferiorState() == InferiorStateRM::Loaded; }));
  gdb->breakpointsManager().requestNewBreakpointInFile(file_, 5);
  ASSERT_TRUE(waitFor([&] { return window_->breakpointViewer()->findBreakpointMarkNumber(1) != nullptr; }));
  BreakpointMark* mark = window_->breakpointViewer()->findBreakpointMarkNumber(1);
  EXPECT_EQ(mark->lineNumber(), 5);

  doc_->textStorage()->replaceCharactersInRange({0, 0}, u"// one\n// two\n");
  window_->breakpointViewer()->syncMarks();
  EXPECT_EQ(mark->lineNumber(), 7);
  // Nothing goes to gdb while the program is not rebuilt.
  HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.5);
  EXPECT_EQ(gdbLine(1), 5);

  HVNotificationCenter::defaultCenter()->post(BWProjectBuildDidSucceedNotification);
  // gdb makes a new breakpoint at the new line and deletes the old one.
  ASSERT_TRUE(waitFor([&] { return gdbLine(2) == 7 && gdbLine(1) == -1; })) << gdbLine(1) << " " << gdbLine(2);
  ASSERT_NE(window_->breakpointViewer()->findBreakpointMarkNumber(2), nullptr);
  EXPECT_EQ(window_->breakpointViewer()->findBreakpointMarkNumber(2)->lineNumber(), 7);
  EXPECT_EQ(window_->breakpointViewer()->breakMarks().size(), 1u);
}

}  // namespace
