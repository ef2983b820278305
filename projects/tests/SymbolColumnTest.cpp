// The browser's symbol column: which records are listed where, their
// order, the location text, following the caret and selecting a symbol's
// text; first over records made here, then against the real index server.
#include "projects/tests/ProjectTestSupport.h"

#include <cstdlib>

#include "panelor/text/view/HVTextView.h"
#include "projects/BWFileCell.h"
#include "core/services/BWIndexLinkServices.h"
#include "projects/BrowserSymbols.h"
#include "projects/Editor+Index.h"
#include "projects/ProjectBrowser.h"
#include "projects/SymbolColumn.h"
#include "toolvane/QvClient.h"

namespace {

// Lines and columns count from 1 and the end column is included. The name is placed at the start
// of the full extent, so "main" at column 1 covers columns 1 to 4; tests that need it elsewhere
// overwrite nameExtent.
HVRef<BWSymbolRecord> rec(const char* name, std::uint32_t kind, unsigned l1, unsigned c1, unsigned l2, unsigned c2) {
  auto r = HVMake<BWSymbolRecord>();
  r->name = name;
  r->displayName = name;
  r->kind = kind;
  r->fullExtent = {"f.m", l1, c1, l2, c2};
  r->nameExtent = {"f.m", l1, c1, l1, c1 + static_cast<unsigned>(r->name.size()) - 1};
  return r;
}

std::vector<std::string> names(const SymbolColumn::Records& rs) {
  std::vector<std::string> out;
  for (const auto& r : rs) out.push_back(r->name);
  return out;
}

}  // namespace

TEST(SymbolColumn, TopLevelAndNestedLists) {
  // The records stand in the order of their start in the file, and the tests below refer to them
  // by index: 0 is the forward declaration, 1 the class, 7 the function.
  SymbolColumn::Records file = {
      rec("Fwd", 0x1000000 | 0x2, 1, 1, 1, 10),  // a forward declaration: never at top level
      rec("C", 0x2, 2, 1, 10, 4),                 // a class with a method
      rec("m", 0x400, 3, 1, 5, 1),
      rec("ivar", 0x40 | 0x80000, 6, 5, 6, 12),  // a member: not at top level
      rec("decl", 0x1000000 | 0x400, 8, 1, 8, 9),  // a declaration inside the class
      rec("S", 0x100, 12, 1, 14, 2),             // struct S ... typedef'd as T over the same text
      rec("T", 0x1, 12, 1, 14, 2),
      rec("f", 0x20, 16, 1, 18, 1),
      rec("x", 0x40, 20, 1, 20, 6),  // a variable: not listed
  };
  // S and T cover the same text, 12:1 to 14:2, and give one row, under the typedef's name. m and
  // decl are left out because they lie inside C.
  EXPECT_EQ(names(SymbolColumn::topLevel(file)), (std::vector<std::string>{"C", "T", "f"}));
  EXPECT_EQ(names(SymbolColumn::nested(file, file[1].get())), (std::vector<std::string>{"m", "ivar", "decl"}))
      << "a record never listed at top level is still listed inside its class";
  EXPECT_TRUE(SymbolColumn::nested(file, file[7].get()).empty());
  EXPECT_TRUE(SymbolColumn::nested(file, file[0].get()).empty()) << "nothing after it lies inside the forward declaration";
}

TEST(SymbolColumn, OrdersByTheBrowserSortDefault) {
  // The input is in no sorted order, and b comes before A although both have kind 0x20, so a sort
  // that forgets to compare names within a kind shows up.
  SymbolColumn::Records rs = {rec("m", 0x400, 1, 1, 1, 1), rec("P", 0x10, 2, 1, 2, 1), rec("Cat", 0x8, 3, 1, 3, 1),
                              rec("c", 0x2, 4, 1, 4, 1),   rec("z", 0x7777, 5, 1, 5, 1), rec("b", 0x20, 6, 1, 6, 1),
                              rec("A", 0x20, 7, 1, 7, 1)};
  struct Case {
    int order;
    std::vector<std::string> expected;
  };
  // Order 0 and the unknown 7 leave the list as it came. Order 1 goes by name ignoring case, which
  // puts c before Cat. Order 2 groups by kind, then by name; the groups don't follow the numeric
  // value, as m with 0x400 comes before A with 0x20, and the unlisted kind 0x7777 goes last.
  for (const Case& c : {Case{0, {"m", "P", "Cat", "c", "z", "b", "A"}}, Case{1, {"A", "b", "c", "Cat", "m", "P", "z"}},
                        Case{2, {"c", "Cat", "P", "m", "A", "b", "z"}}, Case{7, {"m", "P", "Cat", "c", "z", "b", "A"}}}) {
    SCOPED_TRACE(c.order);
    // sort works in place, so each case starts from a fresh copy of the unsorted list.
    SymbolColumn::Records copy = rs;
    SymbolColumn::sort(copy, c.order);
    EXPECT_EQ(names(copy), c.expected);
  }
}

TEST(SymbolColumn, LocationTextNamesTheSymbolsAtTheCaret) {
  auto cls = rec("C", 0x2, 1, 1, 9, 1);
  struct Case {
    HVRef<BWSymbolRecord> outer, inner;
    const char* text;
  };
  // With an inner symbol the text is its name, marked - or + for kinds 0x400 and 0x800, followed
  // by the bare name of the outer one: "-m - C", not "-m - @C". An outer symbol alone carries the
  // mark of its own kind.
  for (const Case& c : {Case{cls, rec("m", 0x400, 2, 1, 3, 1), "-m - C"}, Case{cls, rec("n", 0x800, 2, 1, 3, 1), "+n - C"},
                        Case{cls, rec("p", 0x1000, 2, 1, 3, 1), "p - C"}, Case{rec("f", 0x20, 1, 1, 2, 1), nullptr, "f()"},
                        Case{rec("M", 0x200, 1, 1, 1, 9), nullptr, "#M"}, Case{rec("P", 0x10, 1, 1, 2, 1), nullptr, "<P>"},
                        Case{cls, nullptr, "@C"}, Case{nullptr, nullptr, ""}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SymbolColumn::locationText(c.outer.get(), c.inner.get()), c.text);
  }
  // The end column belongs to the symbol: C ends at 9:1, so 9:1 is inside and 9:2 is not.
  EXPECT_TRUE(SymbolColumn::symbolInfoContains(cls.get(), 9, 1));
  EXPECT_FALSE(SymbolColumn::symbolInfoContains(cls.get(), 9, 2));
  EXPECT_FALSE(SymbolColumn::symbolInfoContains(nullptr, 1, 1));
}

TEST(SymbolColumn, ClassNamesAndRecordsOfALine) {
  std::u16string text = u"int Shape::area() const {\n  return 0;\n}\nvoid plain() {}\n+ Cat:make;\n";
  struct Case {
    unsigned line, fullColumn, nameColumn;
    const char* className;
  };
  for (const Case& c : {Case{1, 1, 12, "Shape"}, Case{4, 1, 6, ""}, Case{5, 1, 7, "Cat"}, Case{4, 6, 1, ""}}) {
    SCOPED_TRACE(c.className);
    auto r = rec("n", 0x400, c.line, c.fullColumn, c.line, 20);
    r->nameExtent = {"f.m", c.line, c.nameColumn, c.line, c.nameColumn + 3};
    EXPECT_EQ(SymbolColumn::classNameFor(r.get(), text), c.className);
  }
  EXPECT_EQ(SymbolColumn::classNameFor(nullptr, text), "");
  SymbolColumn::Records rs = {rec("C", 0x2, 1, 1, 9, 1), rec("m", 0x400, 3, 1, 4, 1), rec("f", 0x20, 11, 1, 12, 1)};
  EXPECT_EQ(names(SymbolColumn::infoArrayForLine(rs, 4)), (std::vector<std::string>{"C", "m"}));
  EXPECT_TRUE(SymbolColumn::infoArrayForLine(rs, 10).empty());
}

TEST_F(ProjectTest, TheSymbolColumnFollowsTheCaretAndSelectsTheText) {
  std::string dir = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  // main.c: "int main(int argc, char **argv) {" is line 5, the function ends on line 9.
  auto mainFn = rec("main", 0x20, 5, 1, 9, 1);
  // rec put the name at column 1, but in "int main(" it stands at columns 5 to 8. The click test
  // further down depends on these columns.
  mainFn->nameExtent = {"main.c", 5, 5, 5, 8};
  pb->setSymbolSource([&](FileEditor* f) {
    return HVLastPathComponent(f->fileName()) == "main.c" ? SymbolColumn::Records{mainFn} : SymbolColumn::Records{};
  });
  pb->setIndexStateSource([](FileEditor* f) { return HVLastPathComponent(f->fileName()) == "main.c" ? 1 : 0; });
  // Both sources are set before this reload, so the columns checked next are built from them.
  pb->revert(nullptr);
  ASSERT_EQ(pb->browser()->path(), "/Other Sources/main.c");
  EXPECT_EQ(pb->cellAt(0, 1)->indexState(), BWFileCell::Indexed);
  EXPECT_FALSE(pb->cellAt(0, 1)->isLeaf()) << "an indexed file opens its symbols";
  EXPECT_TRUE(pb->cellAt(1, 1)->isLeaf()) << "greet.c is not indexed";
  ASSERT_EQ(pb->browser()->lastColumn(), 2);
  ASSERT_NE(pb->cellAt(0, 2), nullptr);
  EXPECT_EQ(pb->cellAt(0, 2)->title(), "main");
  HVTextView* view = e->textViewAt(0);
  std::u16string text = view->string();
  // Any offset within main's body would do; one more still falls inside the word printf.
  long inMain = static_cast<long>(text.find(u"printf"));
  pb->selectSymbolAt(inMain + 1);
  EXPECT_NE(pb->selectedCellInColumn(2), nullptr);
  EXPECT_EQ(pb->locationText(), "main()");
  EXPECT_EQ(pb->infoArrayForPosition(inMain, pb->selectedFileEditor()).size(), 1u);
  EXPECT_TRUE(pb->infoArrayForPosition(1, pb->selectedFileEditor()).empty());
  pb->selectSymbolAt(1);  // the first line, outside every symbol
  EXPECT_EQ(pb->selectedCellInColumn(2), nullptr);
  EXPECT_EQ(pb->locationText(), "");
  pb->selectSymbolAt(static_cast<long>(text.size()) + 1);  // one past the end stays inside the text
  // The caret moved in the text pane is followed.
  view->window()->makeFirstResponder(view);
  // A range of length zero is a caret. Here the selection change itself has to reach the browser,
  // with no call to selectSymbolAt.
  view->setSelectedRange({static_cast<unsigned>(inMain), 0});
  ASSERT_NE(pb->selectedCellInColumn(2), nullptr) << "the caret inside main selects it";
  EXPECT_EQ(pb->locationText(), "main()");
  view->setSelectedRange({0, 0});
  EXPECT_EQ(pb->selectedCellInColumn(2), nullptr);
  // Clicking the symbol selects its name in the text.
  HVMatrix* m = pb->browser()->matrixInColumn(2);
  // Selecting the cell just marks it; columnClicked then does what a click does. The caret was at
  // 0 before, so the selection found afterwards comes from this click.
  m->selectCellAtRow(0, 0);
  pb->browser()->columnClicked(m);
  HVRange sel = view->selectedRange();
  EXPECT_EQ(text.substr(sel.location, sel.length), u"main");
  // Dragging it selects the whole function and moves nothing.
  int lo = 0, hi = 0;
  // The result false refuses the drag; selecting the function's full extent is the side effect
  // checked below, from "int" up to and including the closing brace.
  EXPECT_FALSE(pb->matrixShouldDragCell(m, m->cellAtRow(0, 0), 0, &lo, &hi));
  sel = view->selectedRange();
  EXPECT_EQ(text.substr(sel.location, 3), u"int");
  EXPECT_EQ(text[sel.location + sel.length - 1], u'}');
}

// What the controller's link does in the application: the server's calls
// reach the window's index side.
class WindowIndexDelegate : public HVObject {
  HV_CLASS(WindowIndexDelegate, HVObject)
 public:
  // The selector has two parts, so the arguments come as one array with the project first. A value
  // of another shape is ignored, and an empty error list is passed on.
  void projectDidLoad(const HVValue& a) {
    if (editor && a.isArray() && !a.array().empty() && a.array()[0].isObject())
      EditorIndex::forEditor(editor)->projectDidLoad(a.array()[0].object().get(), {});
  }
  void handleConnectionDeath(const HVValue& proxy) {
    if (editor) EditorIndex::forEditor(editor)->senderIsInvalid(proxy.isObject() ? proxy.object().get() : nullptr);
  }
  // Not owned. While it is null both methods do nothing, so it is set before the connection is
  // made.
  Editor* editor = nullptr;
};
HV_CLASS_DEFINE(WindowIndexDelegate, {"projectDidLoad:withErrors:", HVMethodOf(&WindowIndexDelegate::projectDidLoad)},
                {"handleConnectionDeath:", HVMethodOf(&WindowIndexDelegate::handleConnectionDeath)})

TEST_F(ProjectTest, TheSymbolColumnListsWhatTheIndexServerFound) {
  std::string server = std::string(BW_BIN_DIR) + "/toolvane-server";
  if (!HVFileManager::defaultManager().fileExistsAtPath(server)) GTEST_SKIP() << "no index server built";
  // The server's runtime and cache directories are put under the fixture's home, and the variables
  // must be set before connectToQvServer so that a server started there inherits them.
  std::string run = fixture_->home() + "/run";
  HVFileManager::defaultManager().createDirectoryAtPath(run, true);
  ::chmod(run.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (fixture_->home() + "/cache").c_str(), 1);
  ::setenv("TOOLVANE_SERVER", server.c_str(), 1);
  std::string dir = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  auto delegate = HVMake<WindowIndexDelegate>();
  delegate->editor = e;
  HVRef<HVDistantObject> proxy = connectToQvServer(delegate.get(), "", 0, false);
  ASSERT_TRUE(proxy) << "the index server did not start";
  // The function hands out a plain pointer, so proxy must stay alive as long as it is installed;
  // the end of the test takes it out again.
  BWIndexServer().getQvServer = [&](bool) -> HVObject* { return proxy.get(); };
  ProjectBrowser* pb = e->projectBrowser();
  HVRef<BrowserSymbols> symbols = BrowserSymbols::forEditor(e);
  // Attached before the load starts, so that the browser can be told when the symbols arrive.
  symbols->attachTo(pb);
  ASSERT_TRUE(EditorIndex::forEditor(e)->loadProject(true));
  EXPECT_EQ(symbols->indexStateOfFile(pb->selectedFileEditor()), BWFileCell::BeingLoaded);
  // The server's answer is handled by the run loop, so the state changes while it runs. It gives
  // up after 60 seconds, and the assertion that follows tells a timeout from success.
  HVRunLoop::currentRunLoop()->runUntil([&] { return symbols->isLoaded(); }, 60);
  ASSERT_TRUE(symbols->isLoaded()) << "the project did not load";
  // The browser was shown the symbols without being asked.
  ASSERT_EQ(pb->browser()->path().rfind("/Other Sources/main.c", 0), 0u) << pb->browser()->path();
  EXPECT_EQ(pb->cellAt(0, 1)->indexState(), BWFileCell::Indexed);
  std::vector<std::string> shown;
  // cellAt gives null past the last row, which ends the loop. shown keeps the row order, and the
  // position of "main" in it is used as a row number later.
  for (int r = 0; pb->cellAt(r, 2); ++r) shown.push_back(pb->cellAt(r, 2)->symbol()->name);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "main"), shown.end()) << shown.size();
  // The caret inside main selects it and names it.
  std::u16string text = e->textViewAt(0)->string();
  pb->selectSymbolAt(static_cast<long>(text.find(u"printf")) + 1);
  ASSERT_NE(pb->selectedCellInColumn(2), nullptr);
  EXPECT_EQ(pb->selectedCellInColumn(2)->symbol()->name, "main");
  EXPECT_EQ(pb->locationText(), "main()");
  // A click selects the name where the server placed it.
  HVMatrix* m = pb->browser()->matrixInColumn(2);
  pb->browser()->columnClicked(m);
  HVRange sel = e->textViewAt(0)->selectedRange();
  EXPECT_EQ(text.substr(sel.location, sel.length), u"main");
  // Lines typed above main after the server read the file: the click still
  // finds the name, the places being those of the version the server read.
  HVTextView* view = e->textViewAt(0);
  view->setSelectedRange({0, 0});
  view->insertText("/* one */\n/* two */\n");
  EXPECT_EQ(symbols->indexStateOfFile(pb->selectedFileEditor()), BWFileCell::OutOfDate) << "an unsaved edit";
  // Fetched again after the edit, so that the click goes to the matrix the column shows now.
  m = pb->browser()->matrixInColumn(2);
  ASSERT_NE(m, nullptr);
  m->selectCellAtRow(std::find(shown.begin(), shown.end(), "main") - shown.begin(), 0);
  pb->browser()->columnClicked(m);
  // The selection is an offset into the edited text, so the copy taken before the edit would give
  // the wrong characters.
  text = view->string();
  sel = view->selectedRange();
  EXPECT_EQ(text.substr(sel.location, sel.length), u"main");
  proxy->perform("shutdown:", HVValue());
  // The server gone, nothing is indexed any more.
  HVRunLoop::currentRunLoop()->runUntil([&] { return !symbols->isLoaded(); }, 10);
  EXPECT_FALSE(symbols->isLoaded());
  EXPECT_EQ(pb->cellAt(0, 1)->indexState(), BWFileCell::NotIndexed);
  BWIndexServer().getQvServer = nullptr;
}
