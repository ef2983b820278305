// A file comparison opened from a directory comparison saves into that
// comparison's merge directory, through its writer.
#include "UITestSupport.h"
#include "juxtal/JuxtalCopyProtocol.h"
#include "juxtal/ui/DirectoryDiff.h"
#include "juxtal/ui/MyText.h"

using namespace juxtal;
using namespace juxtal::ui;
using jxui::JuxtalUITest;

namespace {

// A client's writer: records what it was asked to write.
class RecordingWriter : public JuxtalCopyProtocol {
 public:
  bool createDirectoryAtPath(const std::string&) override { return true; }
  bool writeData(const HVData& data, const std::string& path) override {
    writes.emplace_back(path, std::string(data.bytes.begin(), data.bytes.end()));
    return true;
  }
  bool removeFileAtPath(const std::string&) override { return true; }
  bool copyPath(const std::string&, const std::string&) override { return true; }
  std::vector<std::pair<std::string, std::string>> writes;
};

class SaveThroughDirectoryTest : public JuxtalUITest {
 protected:
  HVRef<FileDiffController> openChanged(HVRef<DirectoryDiff>& d, const HVValue& set) {
    d = HVCast<DirectoryDiff>(controller_->engine().doDiffForFileSet(set));
    if (!d) return {};
    HVRunLoop::currentRunLoop()->runUntil([&] { return !d->walkRunning(); }, 20);
    for (int i = 0; i < 4; ++i) d->setToggle(i, false);
    d->update(nullptr);
    if (!d->selectSemiPath("sub/main.c")) return {};
    d->compareSelectedFiles(nullptr);
    d->runQueue();
    if (d->subsidiaries().empty()) return {};
    return HVCast<FileDiffController>(d->subsidiaries()[0]->fileDiffController());
  }
};

}  // namespace

TEST_F(SaveThroughDirectoryTest, TheClientsWriterWritesWithoutLocalChecks) {
  write("L/sub/main.c", "int a;\nint b;\n");
  write("R/sub/main.c", "int a;\nint c;\n");
  auto writer = HVMake<RecordingWriter>();
  // The merge directory is the client's business: it need not exist here.
  HVValue set = dictionaryForFiles(path("L"), path("R"), std::nullopt, std::string("/client/side/merge"), "");
  set.set(keys::kCopyDelegate, HVValue(HVRef<HVObject>(writer)));
  HVRef<DirectoryDiff> d;
  HVRef<FileDiffController> w = openChanged(d, set);
  ASSERT_TRUE(w);
  w->selectAll(nullptr);
  w->mergeDiffDirection(kMergeLeft);
  w->saveMerge(nullptr);
  EXPECT_TRUE(alerts.empty()) << alerts.front().message;
  ASSERT_EQ(writer->writes.size(), 1u);
  EXPECT_EQ(writer->writes[0].first, "/client/side/merge/sub/main.c");
  EXPECT_EQ(writer->writes[0].second, "int a;\nint b;\n");
  EXPECT_FALSE(w->window()->isDocumentEdited());
  // The directory window hears of it: the entry is merged.
  EXPECT_TRUE(d->subsidiaries()[0]->isMerged());
  d->window()->setDocumentEdited(false);
  d->close();
}

TEST_F(SaveThroughDirectoryTest, ADeclinedMergeDirectorySavesNothing) {
  write("L/sub/main.c", "int a;\nint b;\n");
  write("R/sub/main.c", "int a;\nint c;\n");
  HVRef<DirectoryDiff> d;
  HVRef<FileDiffController> w = openChanged(d, dictionaryForFiles(path("L"), path("R"), std::nullopt, std::nullopt, ""));
  ASSERT_TRUE(w);
  w->selectAll(nullptr);
  w->mergeDiffDirection(kMergeLeft);
  answers = {HVAlertOtherReturn};  // Cancel in the merge-directory question
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(home_);
  w->saveMerge(nullptr);
  std::filesystem::current_path(cwd);
  EXPECT_FALSE(std::filesystem::exists(path("sub/main.c")));
  EXPECT_TRUE(w->window()->isDocumentEdited());
  w->window()->setDocumentEdited(false);
  d->window()->setDocumentEdited(false);
  d->close();
}

TEST_F(JuxtalUITest, EachPaneWrapsByItsOwnFile) {
  const std::string rich = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0 words\\par same\\par}";
  HVRef<FileDiffController> w = compare(rich, "plain words\nsame\n");
  ASSERT_TRUE(w);
  // The rich left pane follows its view's width; the plain right pane and
  // the merge pane (a copy of the right file) keep their lines.
  EXPECT_TRUE(w->textForSide(0)->textContainer()->widthTracksTextView());
  EXPECT_FALSE(w->textForSide(1)->textContainer()->widthTracksTextView());
  EXPECT_FALSE(w->textForSide(2)->textContainer()->widthTracksTextView());
  EXPECT_FALSE(w->isRichText());
}
