/*
 * Checks completion from the ranking of candidates up to the editing session in a view. A command
 * sent to the view gathers words into a CompletionTable, sorts them against the prefix before the
 * caret and inserts one; repeating the command steps to the next, and another command ends the
 * run. Undo batches must be closed again whichever way a run ends, so the test view counts them.
 * The shared CompletionList is driven by runners in place of a modal panel. The file name tests
 * feed the same table and sorting from a temporary directory tree.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>

#include "core/BWDefaults.h"
#include "editor/Completion.h"
#include "editor/CompletionList.h"
#include "editor/FileNameCompletion.h"
#include "editor/FileNameText.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "panelor/HVWindow.h"
#include "panelor/text/HVTextAttributes.h"
#include "plinthar/HVString.h"

namespace {

// A view whose batches reach its document and are counted, and whose
// beeps and tinks are counted instead of sounded.
class CountingText : public GenericText {
 public:
  using GenericText::GenericText;
  // Not owned; View sets it after construction, and until then batches are counted without
  // reaching a document.
  TextDocument* doc = nullptr;
  int open = 0, maxOpen = 0, unbalanced = 0, beeps = 0, tinks = 0;
  std::string message;
  CompletionSource* source = nullptr;
  // The document's batch opens before the count rises, and unbatchUndos lowers the count before
  // closing it. The calls must be forwarded, or undo would not treat a whole run as one step.
  void batchUndos() override {
    if (doc) doc->batchUndos();
    maxOpen = std::max(maxOpen, ++open);
  }
  void unbatchUndos() override {
    // A close without an open is recorded separately instead of driving the count below zero,
    // where a later open could hide it.
    if (open == 0) ++unbalanced;
    else --open;
    if (doc) doc->unbatchUndos();
  }
  // As in the code view, a plain beep clears the message line.
  void beep() override { beep(std::string()); }
  void beep(const std::string& m) override { ++beeps, message = m; }
  void tink() override { ++tinks; }
  void showMessage(const std::string& m) override { message = m; }
  // Null unless a test sets a source; wide completion takes its extra words from here.
  CompletionSource* completionDelegate() const override { return source; }
};

// Joins a document and a view over one text storage. The clock is declared first because members
// are initialised in order and the document is built from it.
struct View {
  EditClock clock;
  HVRef<TextDocument> doc = HVMake<TextDocument>(clock);
  HVRef<CountingText> view = HVMake<CountingText>(HVMakeRect(0, 0, 400, 300));
  explicit View(const std::u16string& text, long caret) {
    view->replaceTextStorage(HVRef<HVTextStorage>(doc->textStorage()));
    doc->setMostRecentView(view.get());
    view->doc = doc.get();
    // The text goes in before the caret is placed, since the position refers to the new text.
    doc->setText(text);
    view->setSel(caret);
  }
  std::u16string text() const { return doc->textStorage()->string(); }
  // Goes through the view's command dispatch, as a key binding would. Calling a method such as
  // showAllCompletions directly skips that step, and with it the end of a run that another command
  // brings.
  void command(const char* name) { view->doCommandBySelector(HVSelector(name)); }
};

std::vector<std::u16string> words(const std::vector<CompletionRecord>& rs) {
  std::vector<std::u16string> w;
  for (const auto& r : rs) w.push_back(r.word);
  return w;
}

struct CompletionTest : ::testing::Test {
  // Needed by the ranking case in which the typed "fo" also has to find "Foot".
  void SetUp() override { putDefaultBoolValue("caseInsensitiveCompletion", true); }
  // Runners capture locals of the test by reference, so none may stay in the shared list after the
  // test returns.
  void TearDown() override { CompletionList::shared().setRunner(nullptr); }
};

// In the first row the caret is at 15: "int" starts at 9 and "index" at 0, so "int" leads, and
// "inner" lies farther off beyond the run of z. In the fifth row "afoo" and "_foo" drop out
// because letters and underscores before "foo" belong to the word.
TEST_F(CompletionTest, CandidatesRankFarWordsLastThenExactCaseThenNearest) {
  struct Case {
    const char* what;
    std::u16string text;  // "|" marks the caret
    std::u16string other; // another view of the window
    std::vector<std::u16string> expected;
  } cases[] = {
      {"nearer word first, either side", u"index zz int in| zzzzzzzzzzzzzzzzzzz inner", u"", {u"int", u"index", u"inner"}},
      {"exact case beats nearer", u"food xxxxxxxxxxxxxxxxxx Foot fo|", u"", {u"food", u"Foot"}},
      {"duplicates keep the nearest", u"fool xxxxxxxxxxxxxxxxxxxxxx fo| fool", u"", {u"fool"}},
      {"another view's word after every word here", u"fo| xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx fox", u"foa fob",
       {u"fox", u"foa", u"fob"}},
      {"only at the start of a word", u"afoo _foo fo| foo1", u"", {u"foo1"}},
      {"the word under the caret ranks first", u"fonts fo|o", u"", {u"foo", u"fonts"}},
  };
  for (const auto& c : cases) {
    std::u16string t = c.text;
    // The index of the bar becomes the caret once the bar is erased, as the text after it moves
    // left by one. A row without a bar would make erase throw.
    long caret = static_cast<long>(t.find(u'|'));
    t.erase(static_cast<std::size_t>(caret), 1);
    View v(t, caret);
    HVRef<HVWindow> w = HVMake<HVWindow>(HVMakeRect(0, 0, 800, 600), HVTitledWindowMask);
    w->contentView()->addSubview(HVRef<HVView>(v.view.get()));
    HVRef<GenericText> other = HVMake<GenericText>(HVMakeRect(0, 0, 100, 100));
    other->setString(c.other);
    // Both views must sit in the same window, since the search reaches the other view's words
    // through it.
    w->contentView()->addSubview(HVRef<HVView>(other.get()));
    CompletionTable table;
    auto prefix = v.view->getPriorWordForCompletion(caret);
    ASSERT_TRUE(prefix) << c.what;
    v.view->loadAlternativesWhichMatch(*prefix, table, v.view.get());
    auto rs = table.take();
    // The table hands out its records unranked as far as this test is concerned; the order
    // expected below comes from sorting against the prefix.
    sortCompletions(rs, *prefix);
    EXPECT_EQ(words(rs), c.expected) << c.what;
  }
}

TEST_F(CompletionTest, CyclesWithATinkOnWrapAndUndoesInOneStep) {
  // The last line starts at 33, so 35 is the end of "in". "index" is nearer to it than "int" and
  // comes first.
  View v(u"int xxxxxxxxxxxxxxxxxxxxxx index\nin", 35);
  v.command("complete:");
  EXPECT_EQ(v.text(), u"int xxxxxxxxxxxxxxxxxxxxxx index\nindex");
  v.command("complete:");
  EXPECT_EQ(v.text(), u"int xxxxxxxxxxxxxxxxxxxxxx index\nint");
  EXPECT_EQ(v.view->tinks, 0);
  // There are two candidates, so the third command wraps round to the first, and the tink tells
  // the user.
  v.command("complete:");
  EXPECT_EQ(v.text(), u"int xxxxxxxxxxxxxxxxxxxxxx index\nindex");
  EXPECT_EQ(v.view->tinks, 1);
  v.command("moveForward:");  // ends the run
  EXPECT_FALSE(v.view->isDoingCompletion());
  EXPECT_EQ(v.view->open, 0);
  // Three replacements were made, yet one undo brings back the typed "in", because they share one
  // batch.
  v.doc->undo(v.view.get());
  EXPECT_EQ(v.text(), u"int xxxxxxxxxxxxxxxxxxxxxx index\nin");
}

TEST_F(CompletionTest, InsertedPartIsUnderlinedAndBackspaceTakesItAway) {
  // The typed "co" occupies 8 and 9, and the completion adds "unter" at 10 to 14. The checks at 9,
  // 10 and 14 pin both ends of the underline.
  View v(u"counter\nco", 10);
  auto underlined = [&](long i) {
    HVAttributeValue a =
        v.doc->textStorage()->attributeAtIndex(HVUnderlineStyleAttributeName, static_cast<unsigned>(i), nullptr);
    return a.value().intValue() == HVUnderlineStyleSingle;
  };
  v.command("complete:");
  EXPECT_EQ(v.text(), u"counter\ncounter");
  EXPECT_FALSE(underlined(9));
  EXPECT_TRUE(underlined(10));
  EXPECT_TRUE(underlined(14));
  // One backspace removes all five inserted characters rather than the last one, and also ends the
  // run.
  v.command("backDelete:");
  EXPECT_EQ(v.text(), u"counter\nco");
  EXPECT_FALSE(v.view->isDoingCompletion());
  EXPECT_EQ(v.view->open, 0);
}

// The second argument is the part already inserted after the prefix: "in" plus "t" is "int" at 0,
// so forward gives 1 and backward wraps to 2. An empty part starts at either end of the list, and
// a part that matches no record gives -1.
TEST_F(CompletionTest, SteppingIndexForwardAndBack) {
  std::vector<CompletionRecord> rs = {{u"int", 1}, {u"index", 2}, {u"inner", 3}};
  struct Case {
    std::u16string current;
    bool forward;
    int expected;
  } cases[] = {{u"", true, 0}, {u"", false, 2}, {u"t", true, 1}, {u"ner", true, 0},
               {u"t", false, 2}, {u"dex", false, 0}, {u"zz", true, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(getCompletionForString(u"in", c.current, rs, c.forward), c.expected)
        << HVUTF8FromUTF16(c.current) << c.forward;
  EXPECT_EQ(getCompletionForString(u"in", u"", {}, true), -1);
  // Stepping backward gives 0 here, not the last index. Unlike the list above, these words share
  // more than was typed: "init" against "i".
  EXPECT_EQ(getCompletionForString(u"i", u"", {{u"initA", 0}, {u"initB", 0}}, false), 0);
}

TEST_F(CompletionTest, TailAlreadyAfterTheCaretIsNotDoubled) {
  // The candidate "foot" is the word under the caret. Its "ot" already follows, so the text stays
  // as it is and the caret moves from 2 to 4.
  View v(u"foot x\nfo", 2);  // "fo|ot"
  v.command("complete:");
  EXPECT_EQ(v.text(), u"foot x\nfo");
  EXPECT_EQ(v.view->getSelectionStartPos(), 4);
}

TEST_F(CompletionTest, CommonPrefixEndsTheRunThenTheNextRunCycles) {
  // Both words continue "in" with "itWith", so the first command inserts just that and stops. The
  // next run starts from "initWith", where nothing more is shared, and cycles through whole words.
  View v(u"initWithA initWithB\nin", 22);
  v.command("complete:");
  EXPECT_EQ(v.text(), u"initWithA initWithB\ninitWith");
  EXPECT_EQ(v.view->message, "2 possible completions.");
  EXPECT_FALSE(v.view->isDoingCompletion());
  EXPECT_EQ(v.view->open, 0);
  v.command("complete:");
  EXPECT_EQ(v.text(), u"initWithA initWithB\ninitWithB");  // the nearer one
  v.command("complete:");
  EXPECT_EQ(v.text(), u"initWithA initWithB\ninitWithA");
}

TEST_F(CompletionTest, BatchingBalancedOnEveryPath) {
  struct Case {
    const char* what;
    std::vector<const char*> commands;  // through the key bindings
    bool viaMenu;                       // then showAllCompletions: sent directly
  } cases[] = {
      {"complete, other command", {"complete:", "moveForward:"}, false},
      {"complete, list by key", {"complete:", "showAllCompletions:"}, false},
      {"list by key alone", {"showAllCompletions:"}, false},
      {"complete, list from the menu, other command", {"complete:"}, true},
      {"no candidate, other command", {"complete:", "moveBackward:"}, false},
      {"no prefix", {"complete:"}, false},
  };
  for (const auto& c : cases) {
    // The description also selects the data: one starting with "no " gets a text without a match,
    // and "no prefix" puts the caret at 0. Rewording a row can therefore change what it tests.
    bool none = std::string(c.what).rfind("no ", 0) == 0;
    View v(none ? u"zzz\nqq" : u"food fool\nfo", none ? (std::string(c.what) == "no prefix" ? 0 : 6) : 12);
    int listShown = 0;
    CompletionList::shared().setRunner([&](CompletionList& l) {
      ++listShown;
      // The list has to be ended one way or the other before the runner returns; cancelling keeps
      // the text out of this test.
      l.cancelCompletion();
    });
    for (const char* cmd : c.commands) v.command(cmd);
    if (c.viaMenu) {
      v.view->showAllCompletions(nullptr);
      v.command("moveForward:");
    }
    // Some rows can finish with a run still open, so one more command ends it before the counts
    // are compared.
    if (v.view->isDoingCompletion()) v.command("moveForward:");
    EXPECT_EQ(v.view->open, 0) << c.what;
    EXPECT_EQ(v.view->unbalanced, 0) << c.what;
    EXPECT_FALSE(v.view->isDoingCompletion()) << c.what;
    // The run's candidates go with it.
    EXPECT_EQ(completionState().completions.capacity(), 0u) << c.what;
  }
}

TEST_F(CompletionTest, NoCandidateTinksAndBeepsWideSaysSo) {
  View v(u"abc\nzq", 6);
  v.command("complete:");
  EXPECT_EQ(v.view->tinks, 1);
  EXPECT_EQ(v.view->beeps, 1);
  // The message is empty because a plain beep passes an empty string; wide completion passes text
  // instead.
  EXPECT_EQ(v.view->message, "");
  v.command("moveForward:");
  // The caret goes back to the end of "zq", so that the wide command starts from the same prefix.
  v.view->setSel(6);
  v.command("doCompletionWide:");
  EXPECT_EQ(v.view->message, "No completions found for: 'zq'.");
  View p(u"a.", 2);  // after punctuation: empty prefix, no candidate
  p.command("complete:");
  EXPECT_EQ(p.view->tinks, 1);
  EXPECT_EQ(p.view->beeps, 1);
}

// The project index stands behind this seam; a stand-in answers here.
struct IndexStandIn : CompletionSource {
  void loadAlternativesWhichMatch(const std::u16string& prefix, CompletionTable& table, GenericText*) override {
    // The prefix test is case-sensitive and anchored at position 0. The far distance makes these
    // words rank behind those found in the views.
    for (const char16_t* w : {u"fooFromIndex", u"barFromIndex"})
      if (std::u16string(w).rfind(prefix, 0) == 0) table.addAlternative(w, kFarDistance);
  }
};

TEST_F(CompletionTest, WideCompletionAddsTheIndexWordsLast) {
  IndexStandIn index;
  View v(u"foolish\nfoo", 11);
  v.view->source = &index;
  v.command("complete:");
  EXPECT_EQ(v.text(), u"foolish\nfoolish");
  v.command("moveForward:");
  v.view->setSel(11);
  // The first run left "foolish" in the last line, so the text and caret are reset to "foo" before
  // the wide run.
  v.doc->setText(u"foolish\nfoo");
  v.view->setSel(11);
  v.command("doCompletionWide:");
  EXPECT_EQ(v.text(), u"foolish\nfoolish");
  // "foolish" and "fooFromIndex" share nothing beyond the typed "foo", so the run cycles through
  // whole words. "barFromIndex" fails the prefix test.
  v.command("doCompletionWide:");
  EXPECT_EQ(v.text(), u"foolish\nfooFromIndex");
}

TEST_F(CompletionTest, ListShowsEveryCandidateAndItsChoiceChangesTheText) {
  View v(u"/usr/include/ fox food\nfo", 25);
  std::vector<std::u16string> rows, titles;
  int selected = -2;
  CompletionList::shared().setRunner([&](CompletionList& l) {
    for (int i = 0; i < l.numberOfRows(); ++i) rows.push_back(l.stringToInsert(i)), titles.push_back(l.titleOfRow(i));
    // No run is open and nothing has been inserted, so no row is selected yet.
    selected = l.selectedRow();
    // Choosing a row writes its word at once; accepting later merely keeps it.
    l.selectRow(1);
    EXPECT_EQ(v.text(), u"/usr/include/ fox food\nfox");
    l.acceptCompletion();
  });
  v.command("showAllCompletions:");
  EXPECT_EQ(rows, (std::vector<std::u16string>{u"food", u"fox"}));
  EXPECT_EQ(selected, -1);
  EXPECT_EQ(v.text(), u"/usr/include/ fox food\nfox");
  EXPECT_EQ(v.view->open, 0);

  // Cancel puts the word back as it stood; path rows show their last part.
  CompletionList& l = CompletionList::shared();
  l.setRunner(nullptr);
  // The list is filled directly, without a view, to look at titles alone. A directory keeps its
  // slash in the title, while the string to insert remains the full path.
  l.showCompletions({{u"/usr/include/", 0}, {u"/usr/include/stdio.h", 0}, {u"~joe/", 0}}, 0, nullptr, 0, u"");
  EXPECT_EQ(l.titleOfRow(0), u"include/");
  EXPECT_EQ(l.titleOfRow(1), u"stdio.h");
  EXPECT_EQ(l.titleOfRow(2), u"~joe/");
  EXPECT_EQ(l.stringToInsert(1), u"/usr/include/stdio.h");

  View c(u"fox food\nfo", 11);
  c.command("complete:");  // "food" (exact and nearer)
  std::u16string inserted = c.text();
  CompletionList::shared().setRunner([&](CompletionList& list) {
    EXPECT_EQ(list.selectedRow(), 0);  // the candidate now in the text
    list.selectRow(1);
    // Cancelling restores what was there when the list opened, here the completed "food", not the
    // typed "fo".
    list.cancelCompletion();
  });
  c.view->showAllCompletions(nullptr);  // from the menu: the run stays open
  EXPECT_EQ(c.text(), inserted);
  c.command("moveForward:");
  EXPECT_EQ(c.view->open, 0);
  EXPECT_EQ(c.view->unbalanced, 0);
}

TEST_F(CompletionTest, NoListWithoutCandidates) {
  View v(u"abc\nzq", 6);
  bool shown = false;
  CompletionList::shared().setRunner([&](CompletionList&) { shown = true; });
  v.command("showAllCompletions:");
  EXPECT_FALSE(shown);
}

// A small tree: names with spaces, directories, a header.
struct FileTree : CompletionTest {
  std::filesystem::path root;
  void SetUp() override {
    CompletionTest::SetUp();
    // The process number keeps test processes running at the same time out of each other's trees.
    root = std::filesystem::temp_directory_path() / ("completion-tree-" + std::to_string(::getpid()));
    // The directories come first, because opening a file for writing does not create its parent.
    std::filesystem::create_directories(root / "src");
    std::filesystem::create_directories(root / "sources");
    for (const char* f : {"main.c", "makefile", "my notes.txt", "src/a.h", "src/b.c", "unique.txt"})
      std::ofstream(root / f) << "x";
  }
  void TearDown() override {
    std::filesystem::remove_all(root);
    CompletionTest::TearDown();
  }
  // Returns the ranked words for a typed name; dirs are the directories searched for names that
  // are not absolute.
  std::vector<std::u16string> candidates(const std::string& typed, std::vector<std::string> dirs = {}) {
    CompletionTable t;
    FileNameCompletion::addFileAlternatives(HVUTF16FromUTF8(typed), dirs, t);
    auto rs = t.take();
    sortCompletions(rs, HVUTF16FromUTF8(typed));
    return words(rs);
  }
};

TEST_F(FileTree, CompletesNamesOfTheTree) {
  std::string r = root.string() + "/";
  auto u = [](const std::string& s) { return HVUTF16FromUTF8(s); };
  struct Case {
    std::string typed;
    std::vector<std::u16string> expected;
  } cases[] = {
      {r + "ma", {u(r + "main.c"), u(r + "makefile")}},
      {r + "un", {u(r + "unique.txt")}},
      {r + "s", {u(r + "sources/"), u(r + "src/")}},
      {r + "my", {u(r + "my\\ notes.txt")}},
      {r + "my\\ n", {u(r + "my\\ notes.txt")}},
      {r + "src/", {u(r + "src/a.h"), u(r + "src/b.c")}},
      {r + "zz", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(candidates(c.typed), c.expected) << c.typed;
  // Quoted: headers get the closing quote, directories none, others are left out.
  EXPECT_EQ(candidates("\"", {r + "src"}), (std::vector<std::u16string>{u"\"a.h\""}));
  EXPECT_EQ(candidates("<s", {r}), (std::vector<std::u16string>{u"<sources/", u"<src/"}));
  // Relative names against the search directory.
  EXPECT_EQ(candidates("src/a", {r}), (std::vector<std::u16string>{u"src/a.h"}));
}

// Seven hundred entries show that a large directory is not cut short. "main.c" and "makefile" do
// not start with "many", so the count is exact.
TEST_F(FileTree, ManyEntriesAreAllOffered) {
  for (int i = 0; i < 700; ++i) std::ofstream(root / ("many" + std::to_string(i))) << "";
  EXPECT_EQ(candidates(root.string() + "/many").size(), 700u);
}

// The match is against the last part of the path. With the first flag set, "alpha" finds names
// that begin with it; with the flag clear, "alpha.c" finds the one whole name.
TEST_F(FileTree, ListSearchIncludesTheFirstEntry) {
  std::vector<std::string> list = {"/p/alpha.c", "/p/beta.c", "/q/alphabet.h"};
  EXPECT_EQ(FileNameCompletion::findFileInList(list, "alpha", true, false),
            (std::vector<std::string>{"/p/alpha.c", "/q/alphabet.h"}));
  EXPECT_EQ(FileNameCompletion::findFileInList(list, "alpha.c", false, false),
            (std::vector<std::string>{"/p/alpha.c"}));
}

TEST_F(FileTree, TypedSpaceCompletesInTheFileField) {
  HVRef<FileNameText> field = HVMake<FileNameText>(HVMakeRect(0, 0, 300, 20));
  field->setPath(root.string());
  field->insertText(std::string("un"));
  // The space triggers completion and is not kept in the field.
  field->insertText(std::string(" "));
  EXPECT_EQ(field->string(), u"unique.txt");
  field->setString(u"");
  // Here the space arrives in the same insertion as the letters and still completes; the one in
  // the file's name comes back escaped.
  field->insertText(std::string("my "));
  EXPECT_EQ(field->string(), u"my\\ notes.txt");
  EXPECT_EQ(field->path(), root.string() + "/");
}

}  // namespace
