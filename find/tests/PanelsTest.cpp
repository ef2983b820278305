// The simple Find panel, incremental search and find in result lists.
#include <cstdio>

#include <fstream>

#include "editor/CodeEditText.h"
#include "editor/TextDocument.h"
#include "find/FindMenu.h"
#include "find/Findable.h"
#include "panelor/HVKeyBindingManager.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVButton.h"
#include "plinthar/HVPropertyList.h"
#include "find/IsearchController.h"
#include "find/IsearchField.h"
#include "editor/CommandLineText.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVPopUpButton.h"
#include "find/QueryPrinter.h"
#include "find/QueryViewer.h"
#include "find/ResultCell.h"
#include "find/SimpleFinder.h"
#include "panelor/controls/HVTextField.h"
#include "tests/FindTestSupport.h"

namespace {

class PanelsTest : public FindFixture {
 protected:
  GenericText& text(const std::u16string& s) {
    std::string p = write("t.txt", "");
    open_.erase(p);
    openOrder_.clear();
    GenericText* t = open(p, &s);
    t->setSel(0);
    return *t;
  }
  std::pair<long, long> sel(GenericText& t) { return {t.getSelectionStartPos(), t.getSelectionEndPos()}; }
};

TEST_F(PanelsTest, SimpleFinderFindsReplacesAndKeepsAHistory) {
  auto sf = HVMake<SimpleFinder>();
  GenericText& t = text(u"one two one two");
  TextFindable view(t);
  sf->findField()->setStringValue("two");
  sf->findNext(&view);
  EXPECT_EQ(sel(t), (std::pair<long, long>{4, 7}));
  EXPECT_EQ(Finder::findText(), "two");
  sf->findField()->setStringValue("zzz");
  sf->findNext(&view);
  EXPECT_EQ(sf->status(), "Not found");
  sf->findNext(nullptr);
  EXPECT_EQ(sf->status(), "Nothing to search");
  // one, then zzz twice: two entries; up shows the first, up again beeps.
  EXPECT_EQ(sf->commands(), (std::vector<std::string>{"two", "zzz"}));
  sf->prevCommand();
  EXPECT_EQ(sf->findField()->stringValue(), "two");
  sf->prevCommand();
  EXPECT_EQ(sf->findField()->stringValue(), "two");
  sf->nextCommand();
  EXPECT_EQ(sf->findField()->stringValue(), "zzz");
  // The up arrow in the find field's editor steps back too.
  auto* line = dynamic_cast<CommandLineText*>(sf->windowWillReturnFieldEditor(sf->panel(), sf->findField()));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(sf->windowWillReturnFieldEditor(sf->panel(), sf->replaceField()), line);
  line->moveUp(nullptr);
  EXPECT_EQ(sf->findField()->stringValue(), "two");
  // The pop-up offers the strings, the latest first; one chosen becomes
  // the shared find string.
  HVPopUpButton* earlier = sf->historyPopUp();
  EXPECT_EQ(earlier->itemTitles(), (std::vector<std::string>{"Earlier", "zzz", "two"}));
  earlier->selectItemAtIndex(2);
  sf->setFindString(earlier);
  EXPECT_EQ(Finder::findText(), "two");
  EXPECT_EQ(earlier->indexOfSelectedItem(), 0);
  EXPECT_EQ(sf->findField()->stringValue(), "two");
  // Replace all in the selection, then in the whole text.
  sf->findField()->setStringValue("one");
  sf->replaceField()->setStringValue("1");
  t.setSelectionStart(4, 15);
  sf->replaceAll(&view, true);
  EXPECT_EQ(sf->status(), "1 replaced");
  EXPECT_EQ(HVUTF8FromUTF16(t.getFileAsString()), "one two 1 two");
  sf->replaceAll(&view, false);
  EXPECT_EQ(sf->status(), "1 replaced");
  EXPECT_EQ(HVUTF8FromUTF16(t.getFileAsString()), "1 two 1 two");
  // The shared string reaches the panel from elsewhere.
  Finder::setNewFindText("elsewhere", true);
  EXPECT_EQ(sf->findField()->stringValue(), "elsewhere");
}

TEST_F(PanelsTest, IncrementalSearchKeySequences) {
  GenericText& t = text(u"abc abd abx");
  auto isearch = HVMake<IsearchController>();
  isearch->setIgnoreCase(false);
  auto target = std::make_shared<TextFindable>(t);
  isearch->showForTarget(target, true, false);
  isearch->insertText("a");
  isearch->insertText("b");
  EXPECT_EQ(sel(t), (std::pair<long, long>{0, 2}));
  isearch->insertText("d");
  EXPECT_EQ(sel(t), (std::pair<long, long>{4, 7}));
  EXPECT_EQ(isearch->failPosition(), 0);
  // "abdq" fails: one beep, one failing character; more characters beep no more.
  isearch->insertText("q");
  EXPECT_EQ(isearch->beeps(), 1);
  EXPECT_EQ(isearch->failPosition(), 1);
  isearch->insertText("r");
  EXPECT_EQ(isearch->beeps(), 1);
  EXPECT_EQ(isearch->failPosition(), 2);
  // The failing part is drawn in the fail colour, and only while it fails.
  auto failColoured = [&] {
    isearch->panel()->display();
    int n = 0;
    HVRect f = isearch->panel()->frame();
    for (int y = 0; y < int(f.size.height); ++y)
      for (int x = 0; x < int(f.size.width); ++x) {
        unsigned p = server_->pixel(isearch->panel()->windowNumber(), x, y);
        int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (r > 100 && r > 2 * g + 20 && r > 2 * b + 20) ++n;
      }
    return n;
  };
  EXPECT_GT(failColoured(), 0);
  EXPECT_EQ(isearch->field()->shownText(), "abdqr");
  isearch->deleteBackward();
  EXPECT_EQ(isearch->failPosition(), 1);
  isearch->deleteBackward();
  EXPECT_EQ(isearch->failPosition(), 0);
  EXPECT_EQ(failColoured(), 0);
  EXPECT_EQ(isearch->text(), "abd");
  isearch->deleteBackward();
  EXPECT_EQ(sel(t), (std::pair<long, long>{0, 2}));
  // C-s repeats: the next "ab".
  isearch->isearchForward();
  EXPECT_EQ(sel(t), (std::pair<long, long>{4, 6}));
  // Cancel goes back to where the search began and still shares the string.
  isearch->abort();
  EXPECT_EQ(sel(t), (std::pair<long, long>{0, 0}));
  EXPECT_EQ(Finder::findText(), "ab");
  EXPECT_FALSE(isearch->isOpen());
  // Reopened: C-s with an empty field first does nothing, again searches
  // for the shared string.
  isearch->showForTarget(target, true, false);
  isearch->isearchForward();
  EXPECT_EQ(sel(t), (std::pair<long, long>{0, 0}));
  isearch->isearchForward();
  EXPECT_EQ(sel(t), (std::pair<long, long>{0, 2}));
  isearch->isearchExit();
  EXPECT_EQ(sel(t), (std::pair<long, long>{0, 2}));
}

TEST_F(PanelsTest, CtrlSInACodeViewOpensTheFieldThatTakesTheKeys) {
  // The application's bindings over the layer's own.
  std::ifstream in(std::string(BW_SOURCE_DIR) + "/core/resources/KeyBindings.dict");
  std::string bindings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  HVKeyBindingManager& keys = HVKeyBindingManager::sharedManager();
  const HVDictionary layer = keys.dictionary();
  keys.setDictionary(HVKeyBindingManager::mergedDictionary({layer, HVPropertyListFromString(bindings).dictionary()}));
  auto window = HVWindow::create(HVMakeRect(100, 300, 400, 300), HVTitledWindowMask);
  auto doc = HVMake<TextDocument>();
  auto code = HVMake<CodeEditText>(HVMakeRect(0, 0, 400, 300));
  code->replaceTextStorage(HVRef<HVTextStorage>(doc->textStorage()));
  doc->setText(u"one two twice\n");
  window->contentView()->addSubview(code);
  window->makeKeyAndOrderFront(nullptr);
  window->makeFirstResponder(code.get());
  auto menu = HVMake<FindMenu>();
  menu->install(nullptr);
  IsearchController* isearch = menu->isearchController();
  isearch->setIgnoreCase(false);
  server_->injectKeyDown("\x13", HVControlKeyMask, "s");
  app_->run();
  ASSERT_TRUE(isearch->isOpen());
  EXPECT_EQ(server_->keyWindowNumber(), isearch->panel()->windowNumber()) << "the field takes the keys";
  for (const char* k : {"t", "w", "i", "x"}) server_->injectKeyDown(k);
  app_->run();
  EXPECT_EQ(isearch->text(), "twix");
  EXPECT_EQ(isearch->failPosition(), 1);
  EXPECT_EQ(code->getSelectionStartPos(), 8) << "at \"twi\" of twice";
  server_->injectKeyDown("\x7f");  // backspace
  app_->run();
  EXPECT_EQ(isearch->text(), "twi");
  EXPECT_EQ(isearch->failPosition(), 0);
  // A command of its own ends the search and goes to the view: C-e moves
  // to the end of the line from the match.
  server_->injectKeyDown("\x05", HVControlKeyMask, "e");
  app_->run();
  EXPECT_FALSE(isearch->isOpen());
  EXPECT_EQ(Finder::findText(), "twi");
  EXPECT_EQ(server_->keyWindowNumber(), window->windowNumber());
  EXPECT_EQ(code->getSelectionStartPos(), 13);
  // Again from the start: the ">" button repeats forward; leaving the
  // panel for the text's window ends the search.
  code->setSel(0);
  server_->injectKeyDown("\x13", HVControlKeyMask, "s");
  for (const char* k : {"t", "w"}) server_->injectKeyDown(k);
  app_->run();
  ASSERT_TRUE(isearch->isOpen());
  EXPECT_EQ(code->getSelectionStartPos(), 4);
  ASSERT_EQ(isearch->buttons().size(), 3u);
  isearch->setAllowNewlines(false);
  EXPECT_EQ(isearch->buttons()[2]->title(), "OK \xe2\x86\xb5") << "Return presses OK";
  isearch->setAllowNewlines(true);
  EXPECT_EQ(isearch->buttons()[2]->title(), "OK");
  isearch->buttons()[1]->performClick(nullptr);
  EXPECT_EQ(code->getSelectionStartPos(), 8);
  window->makeKeyAndOrderFront(nullptr);
  EXPECT_FALSE(isearch->isOpen());
  EXPECT_EQ(Finder::findText(), "tw");
  CodeEditText::setIncrementalSearch(nullptr);
  keys.setDictionary(layer);
}

TEST_F(PanelsTest, ResultListsAreSearchedRowByRow) {
  auto viewer = HVMake<QueryViewer>();
  auto f = HVMake<Find>();
  FindInfo info;
  info.findText = "x";
  f->initFromInfo(info, this, this, this);
  f->setObserver(viewer.get());
  auto add = [&](const std::string& file, const std::string& line) {
    FindMatch m;
    m.fileName = file;
    m.text = line;
    f->addResult(m);
  };
  add("/p/alpha.m", "first line");
  add("/p/alpha.m", "second target");
  add("/p/beta.m", "third line");
  QueryMatrix* m = viewer->resultMatrix();
  MatrixFindable list(*m);
  PlainFindOptions o;
  o.find = "line";
  ASSERT_TRUE(list.findNextNonIncremental(o));
  EXPECT_EQ(m->selectedRow(), 1);
  ASSERT_TRUE(list.findNextNonIncremental(o));
  EXPECT_EQ(m->selectedRow(), 4);
  // Wraps to the start.
  ASSERT_TRUE(list.findNextNonIncremental(o));
  EXPECT_EQ(m->selectedRow(), 1);
  // A file name selects its header row.
  o.find = "BETA";
  o.ignore = true;
  ASSERT_TRUE(list.findNextNonIncremental(o));
  EXPECT_EQ(m->selectedRow(), 3);
  o.find = "nowhere";
  EXPECT_FALSE(list.findPreviousNonIncremental(o));
  // Cancel of an incremental step with no row selected deselects all.
  MatrixFindIsearchItem none;
  list.gotoIsearchItem(none);
  EXPECT_EQ(m->selectedRow(), -1);
}

TEST_F(PanelsTest, QueryPrinterWritesTheEvents) {
  std::FILE* out = std::tmpfile();
  QueryPrinter printer(out);
  auto f = HVMake<Find>();
  f->setObserver(&printer);
  FindMatch m;
  m.fileName = "/p/a.m";
  m.text = "the line";
  f->clear();
  f->addResult(m);
  printer.queryIsDone(*f);
  std::rewind(out);
  char buf[200] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(buf, n), "Cleared\na.m:the line\nDone\n");
}

}  // namespace
