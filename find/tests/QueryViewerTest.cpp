/*
 * Feeds prepared results to a QueryViewer and checks its rows, its drawing passes and what opening
 * a result selects. A result travels from ListQuery::add through the observer to the viewer, which
 * puts it in its matrix; the fixture is the viewer's delegate and supplies text views and
 * settings. A query must have its observer before results are added, or the viewer has to be
 * reloaded. Drawing is normally deferred, so tests advance the clock and then run the loop until
 * it is idle.
 */
#include "find/QueryViewer.h"

#include "editor/EditClock.h"
#include "find/Find.h"
#include "find/FindTaskManager.h"
#include "find/ResultCell.h"
#include "panelor/HVWindow.h"
#include "tests/FindTestSupport.h"

namespace {

// A query of fixed results, as any panel's query would be.
class ListQuery : public Query {
 public:
  std::vector<HVRef<QueryResult>> results;
  QueryObserver* observer = nullptr;
  HVRef<QueryResult> selected;
  std::vector<unsigned> selections;
  int numResults() const override { return static_cast<int>(results.size()); }
  std::string searchText() const override { return "x"; }
  QueryResult* resultAt(int i) const override {
    // A negative index or one past the end gives null.
    return i >= 0 && i < numResults() ? results[static_cast<std::size_t>(i)].get() : nullptr;
  }
  void clear() override {}
  void execute() override {}
  void stop() override {}
  // Attaching works in both directions: the query keeps the observer, and the observer is handed
  // the query to show. The observer must not be null, as it is called at once.
  void setObserver(QueryObserver* o) override {
    observer = o;
    o->setQuery(this);
  }
  void resultWasSelected(QueryResult* r, unsigned flags) override {
    selected = HVRef<QueryResult>(r);
    selections.push_back(flags);
  }
  QueryResult* selectedResult() const override { return selected.get(); }
  QueryResult* add(const std::string& file, int line, long start = 0, long length = 1) {
    FindMatch m;
    m.fileName = file;
    m.line = line;
    m.startPosition = start;
    m.length = length;
    // Stamps the match with the present moment of the edit clock. Edits made later can then be
    // told from those the positions already include, so add has to come before the edit a test
    // wants mapped.
    m.internalFileTime = EditClock::shared().currentTime();
    m.text = "line " + std::to_string(line);
    results.push_back(HVMake<FindResult>(m));
    // The result is in the list before the observer hears of it, so numResults and resultAt
    // already include it. Without an observer the result is only stored.
    if (observer) observer->queryResultWasAdded(*this, *results.back());
    return results.back().get();
  }
};

// A result with only a line.
class LineResult : public QueryResult {
 public:
  std::string f;
  int l;
  LineResult(std::string file, int line) : f(std::move(file)), l(line) {}
  std::string text() const override { return "message"; }
  std::string file() const override { return f; }
  int line() const override { return l; }
  std::string fileDisplayName() const override { return f; }
  bool isSameSectionAs(const QueryResult& o) const override { return o.file() == f; }
  // Never the same place as another result, so such rows are not bracketed together.
  bool isSamePlaceAs(const QueryResult& o) const override { return false; }
};

class QueryViewerTest : public FindFixture, public QueryViewerDelegate {
 protected:
  void SetUp() override {
    FindFixture::SetUp();
    viewer_ = HVMake<QueryViewer>();
    viewer_->setDelegate(this);
  }
  HVTextView* editFileNamed(const std::string& path) override {
    opened_.push_back(path);
    return textViewForFile(path, true);
  }
  void showMessage(const std::string& m) override { messages_.push_back(m); }
  bool showNextError() override { return showNext_; }
  bool displayAtEnd() override { return atEnd_; }
  void queryViewerDidDisplay() override { ++displays_; }

  // Header or group code of each row: "H" or 0..3.
  std::string rows() {
    std::string s;
    // Reads the codes from the cells themselves. In these tests 0 is a result alone at its place,
    // and 1, 2 and 3 are the first, a middle and the last of several at one place.
    for (int r = 0; r < viewer_->resultMatrix()->numberOfRows(); ++r) {
      ResultCell* c = viewer_->resultMatrix()->resultCellAtRow(r);
      s += c->isHeader() ? "H" : std::to_string(c->group());
    }
    return s;
  }

  HVRef<QueryViewer> viewer_;
  std::vector<std::string> opened_, messages_;
  bool showNext_ = false, atEnd_ = false;
  int displays_ = 0;
};

TEST_F(QueryViewerTest, HeadersPerSectionAndBracketsPerPlace) {
  auto q = HVMake<ListQuery>();
  q->setObserver(viewer_.get());
  q->add("/p/a.m", 4);
  q->add("/p/a.m", 4);
  q->add("/p/a.m", 9);
  EXPECT_EQ(rows(), "H130");
  q->add("/p/a.m", 9);
  EXPECT_EQ(rows(), "H1313");
  q->add("/p/a.m", 9);
  EXPECT_EQ(rows(), "H13123");
  // Sections are compared with the previous row only.
  viewer_->clear();
  auto q2 = HVMake<ListQuery>();
  q2->setObserver(viewer_.get());
  q2->add("/p/a.m", 1);
  q2->add("/p/b.m", 1);
  q2->add("/p/a.m", 2);
  EXPECT_EQ(rows(), "H0H0H0");
  EXPECT_EQ(viewer_->resultMatrix()->resultCellAtRow(0)->text(), "a.m");
}

TEST_F(QueryViewerTest, DisplayPassesAreDeferredAndDrawOnlyTheNewRowsInView) {
  viewer_->resultMatrix()->setCellSize(HVMakeSize(400, 16));
  viewer_->resultMatrix()->setIntercellSpacing(HVMakeSize(0, 2));
  auto q = HVMake<ListQuery>();
  q->setObserver(viewer_.get());
  // Five results of one file make six rows with the header, 0 to 5, and both ends count in
  // lastDrawnRows.
  for (int i = 0; i < 5; ++i) q->add("/p/a.m", i + 1);
  EXPECT_TRUE(viewer_->displayPending());
  EXPECT_EQ(viewer_->displayPasses(), 0);
  clock_->advance(0.1);
  HVRunLoop::currentRunLoop()->runUntilIdle();
  EXPECT_EQ(viewer_->displayPasses(), 1);
  EXPECT_EQ(displays_, 1);
  EXPECT_EQ(viewer_->lastDrawnRows(), (std::pair<int, int>{0, 5}));
  // These forty belong to the same file, so no header is added and the new rows start at 6. All
  // forty share one pass.
  for (int i = 0; i < 40; ++i) q->add("/p/a.m", 10 + i);
  clock_->advance(0.1);
  HVRunLoop::currentRunLoop()->runUntilIdle();
  EXPECT_EQ(viewer_->displayPasses(), 2);
  // Six rows were there (6 x 18 points); the view shows up to row
  // floor(visible height / 18): rows are measured with the spacing.
  double visible = viewer_->resultScroll()->documentVisibleRect().size.height;
  EXPECT_EQ(viewer_->lastDrawnRows(), (std::pair<int, int>{6, static_cast<int>(visible / 18)}));
}

TEST_F(QueryViewerTest, DisplayAtEndWaitsForTheQuery) {
  atEnd_ = true;
  // Set again because SetUp handed over the delegate while atEnd_ was still false.
  viewer_->setDelegate(this);
  auto q = HVMake<ListQuery>();
  q->setObserver(viewer_.get());
  q->add("/p/a.m", 1);
  clock_->advance(1);
  HVRunLoop::currentRunLoop()->runUntilIdle();
  EXPECT_EQ(viewer_->displayPasses(), 0);
  // Draws directly, without the clock or the run loop.
  viewer_->queryIsDone(*q);
  EXPECT_EQ(viewer_->displayPasses(), 1);
}

TEST_F(QueryViewerTest, TheQueryAndItsResultsLiveWhileShown) {
  HVWeak<ListQuery> weak;
  {
    // The local reference ends with this block, which leaves the viewer to keep the query alive.
    auto q = HVMake<ListQuery>();
    weak = HVWeak<ListQuery>(q.get());
    q->setObserver(viewer_.get());
    q->add("/p/a.m", 1);
  }
  ASSERT_TRUE(weak.get());
  weak.get()->results.clear();
  // The row still holds its result.
  EXPECT_EQ(viewer_->resultMatrix()->resultCellAtRow(1)->text(), "line 1");
  viewer_->setQuery(nullptr);
  EXPECT_FALSE(weak.get());
}

TEST_F(QueryViewerTest, OpeningMapsThroughEditsAndNavigates) {
  std::string a = write("a.m", "one\ntwo target\nthree\n");
  GenericText* t = open(a);
  auto q = HVMake<ListQuery>();
  q->setObserver(viewer_.get());
  // The match starts at 8, after "one\n" and "two ", and is 6 long. The four characters inserted
  // below move it to 12.
  q->add(a, 2, 8, 6);
  // add makes only FindResult objects, so this one is stored and announced by hand, in the same
  // order.
  q->results.push_back(HVMake<LineResult>(a, 3));
  viewer_->queryResultWasAdded(*q, *q->results.back());
  // Text inserted before the match after it was found.
  t->replaceCharactersInRange(HVMakeRange(0, 0), u"new\n");
  // No row selected: previous beeps, next opens row 1.
  EXPECT_FALSE(viewer_->prevResult());
  // Row 0 is the header and is stepped over.
  EXPECT_TRUE(viewer_->nextResult());
  EXPECT_EQ(HVUTF8FromUTF16(t->getSelection()), "target");
  EXPECT_EQ(q->selections, std::vector<unsigned>{0});
  EXPECT_TRUE(messages_.empty());  // highlighted results show no message
  // A line-only result selects its whole line, of the file as it was
  // read, mapped through the edit, and shows its text.
  EXPECT_TRUE(viewer_->nextResult());
  EXPECT_EQ(HVUTF8FromUTF16(t->getSelection()), "three\n");
  EXPECT_EQ(messages_, std::vector<std::string>{"message"});
  EXPECT_FALSE(viewer_->nextResult());
  // Control-click only tells the query.
  viewer_->resultMatrix()->selectCellAtRow(1, 0);
  // Emptied so that the check below sees only what the control-click opens.
  opened_.clear();
  viewer_->selectResultWithFlags(HVControlKeyMask);
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(q->selections.back(), HVControlKeyMask);
  // A header row opens the file at its first result.
  viewer_->resultMatrix()->selectCellAtRow(0, 0);
  viewer_->selectResultWithFlags(0);
  EXPECT_EQ(HVUTF8FromUTF16(t->getSelection()), "target");
}

TEST_F(QueryViewerTest, ReloadSelectsTheQuerysSelectedResult) {
  auto q = HVMake<ListQuery>();
  q->add("/p/a.m", 1);
  q->add("/p/b.m", 1);
  QueryResult* second = q->add("/p/b.m", 2);
  q->selected = HVRef<QueryResult>(second);
  // The results were added before there was an observer, so the viewer was told of none of them;
  // reloadQuery builds the rows from the query.
  q->setObserver(viewer_.get());
  viewer_->reloadQuery();
  EXPECT_EQ(rows(), "H0H00");
  EXPECT_EQ(viewer_->resultMatrix()->selectedRow(), 4);
}

TEST_F(QueryViewerTest, ReplaceRowsAreTheSelectedOnesOrAll) {
  auto q = HVMake<ListQuery>();
  q->setObserver(viewer_.get());
  for (int i = 0; i < 4; ++i) q->add("/p/a.m", i + 1);
  // Without a selection the four results come back and the header is left out.
  EXPECT_EQ(viewer_->selectedResults().size(), 4u);
  viewer_->resultMatrix()->selectCellAtRow(2, 0);
  auto sel = viewer_->selectedResults();
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_EQ(sel[0]->line(), 2);
}

TEST_F(QueryViewerTest, ShowNextErrorOpensEachResultAsItArrives) {
  std::string a = write("a.m", "ab\ncd\n");
  GenericText* t = open(a);
  showNext_ = true;
  auto q = HVMake<ListQuery>();
  q->setObserver(viewer_.get());
  q->add(a, 2, 3, 2);
  EXPECT_EQ(HVUTF8FromUTF16(t->getSelection()), "cd");
  // The pass has happened although the clock was not advanced: opening a result on arrival does
  // not wait for the deferred one.
  EXPECT_EQ(viewer_->displayPasses(), 1);
}

}  // namespace
