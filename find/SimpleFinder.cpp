/*
 * Runs a find and replace panel whose controls are themselves the search settings. A button action
 * looks up the text to search, records the find string, then hands this object to that text, which
 * can read strings and options from it. The strings and options are also passed to Finder, and as
 * a listener the panel takes changes back into its controls. Recorded strings form a history,
 * reached by the pop-up or by stepping with prevCommand and nextCommand. An outcome is told in the
 * status line, with a beep when nothing is found or there is nothing to search.
 */
#include "find/SimpleFinder.h"

#include <algorithm>

#include "core/BWAlerts.h"
#include "editor/CommandLineText.h"
#include "panelor/HVApplication.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVString.h"

// The names must match those given to setAction below, colon included, as controls find their
// method by name.
HV_CLASS_DEFINE(SimpleFinder, {"findNext:", HVMethodOf(&SimpleFinder::findNextAction)},
                {"findPrev:", HVMethodOf(&SimpleFinder::findPrevAction)},
                {"replaceCurrent:", HVMethodOf(&SimpleFinder::replaceAction)},
                {"replaceThenFind:", HVMethodOf(&SimpleFinder::replaceThenFindAction)},
                {"replaceAll:", HVMethodOf(&SimpleFinder::replaceAllAction)},
                {"findOptionsChangedState:", HVMethodOf(&SimpleFinder::optionsAction)},
                {"setFindString:", HVMethodOf(&SimpleFinder::setFindString)},
                {"prevCommand", HVMethodOf(&SimpleFinder::prevCommand)},
                {"nextCommand", HVMethodOf(&SimpleFinder::nextCommand)})

SimpleFinder::SimpleFinder() {
  // Comes before the find text and options are read from Finder to fill the controls.
  Finder::registerDefaults();
  panel_ = HVPanel::create(HVMakeRect(200, 200, 420, 166), 3);
  panel_->setTitle(BWLocalized("Find"));
  HVView* c = panel_->contentView();
  auto field = [&](double y) {
    auto f = HVMake<HVTextField>(HVMakeRect(80, y, 330, 22));
    f->setEditable(true);
    f->setBezeled(true);
    c->addSubview(f);
    return f;
  };
  auto label = [&](double y, const std::string& t) {
    auto f = HVMake<HVTextField>(HVMakeRect(10, y, 66, 22));
    f->setStringValue(t);
    f->setEditable(false);
    f->setBezeled(false);
    f->setDrawsBackground(false);
    c->addSubview(f);
  };
  label(132, BWLocalized("Find:"));
  label(104, BWLocalized("Replace:"));
  find_ = field(132);
  replace_ = field(104);
  // Return in the find field finds the next match.
  find_->setTarget(this);
  find_->setAction(HVSelector("findNext:"));
  find_->setStringValue(Finder::findText());
  auto sw = [&](double x, const std::string& title, bool on) {
    auto b = HVMake<HVButton>(HVMakeRect(x, 76, 130, 22));
    b->setTitle(title);
    b->setButtonType(HVButtonType::Switch);
    b->setState(on ? HVOnState : HVOffState);
    c->addSubview(b);
    return b;
  };
  ignoreCase_ = sw(80, BWLocalized("Ignore case"), Finder::ignoreCase());
  wholeWord_ = sw(220, BWLocalized("Whole words"), Finder::wholeWordOnly());
  // Both switches share one action, since it stores both options together.
  ignoreCase_->setTarget(this);
  ignoreCase_->setAction(HVSelector("findOptionsChangedState:"));
  wholeWord_->setTarget(this);
  wholeWord_->setAction(HVSelector("findOptionsChangedState:"));
  double x = 10;
  struct Action {
    const char* title;
    const char* action;
    double width;
  };
  // Laid out from the left with gaps of 5: the buttons start at 10, 93, 162, 267 and 344, and the
  // last ends at 410 in a panel 420 wide. A wider button pushes the later ones to the right.
  for (auto [title, action, width] : {Action{"Replace All", "replaceAll:", 78}, {"Replace", "replaceCurrent:", 64},
                                      {"Replace & Find", "replaceThenFind:", 100}, {"Previous", "findPrev:", 72},
                                      {"Next", "findNext:", 66}}) {
    auto b = HVMake<HVButton>(HVMakeRect(x, 40, width, 26));
    b->setTitle(BWLocalized(title));
    b->setTarget(this);
    b->setAction(HVSelector(action));
    c->addSubview(b);
    x += width + 5;
  }
  statusField_ = HVMake<HVTextField>(HVMakeRect(10, 8, 270, 22));
  statusField_->setEditable(false);
  statusField_->setBezeled(false);
  statusField_->setDrawsBackground(false);
  c->addSubview(statusField_);
  history_ = HVMake<HVPopUpButton>(HVMakeRect(290, 8, 120, 22));
  // A pull-down shows its first item as its title, so "Earlier" holds index 0 and the history
  // starts at 1.
  history_->setPullsDown(true);
  history_->addItemWithTitle(BWLocalized("Earlier"));
  history_->setTarget(this);
  history_->setAction(HVSelector("setFindString:"));
  c->addSubview(history_);
  // Not added to the panel here: windowWillReturnFieldEditor hands it out as the editor of the two
  // text fields.
  commandLine_ = HVMake<CommandLineText>(HVMakeRect(0, 0, 100, 20));
  commandLine_->setCommandDelegate(this);
  panel_->setDelegate(this);
  // Registered last, when the controls that the listener methods write to exist.
  Finder::addListener(this);
}

// Finder and the panel were both given this object, so both must let go of it before it dies.
SimpleFinder::~SimpleFinder() {
  Finder::removeListener(this);
  panel_->setDelegate(nullptr);
}

// Selecting the find text lets typing replace the former string at once.
void SimpleFinder::showPanel() {
  setStatus("");
  panel_->makeKeyAndOrderFront(nullptr);
  find_->selectText(nullptr);
}

// The leading :: is needed, as the member of the same name hides the free function.
std::unique_ptr<Findable> SimpleFinder::getFindable() { return ::getFindable(panel_.get()); }

std::string SimpleFinder::findText() { return find_->stringValue(); }
std::string SimpleFinder::replaceText() { return replace_->stringValue(); }
bool SimpleFinder::ignoreCase() { return ignoreCase_->state() == HVOnState; }
bool SimpleFinder::wholeWordOnly() { return wholeWord_->state() == HVOnState; }

void SimpleFinder::setStatus(const std::string& s) {
  status_ = s;
  statusField_->setStringValue(s);
}

// Drops a repeat of the latest string only: a, b, a keeps three entries, while a, a keeps one.
// Stepping starts again from the newest entry, whatever was shown before. An empty string is kept
// here too, though the pop-up leaves it out.
void SimpleFinder::record() {
  std::string s = findText();
  if (commands_.empty() || commands_.back() != s) commands_.push_back(s);
  current_ = static_cast<int>(commands_.size()) - 1;
  reloadHistory();
  Finder::setNewFindText(s, true);
  Finder::setNewReplaceText(replaceText(), true);
}

// Records before looking at the view, so a string that finds nothing, or has nothing to search, is
// still in the history.
void SimpleFinder::search(Findable* view, bool backwards) {
  record();
  // Whatever happens, the find field's text is selected for the next string.
  struct Reselect {
    HVTextField* f;
    HVPanel* p;
    // Runs at each return below. The key test keeps the panel from touching the selection once
    // another window has the keyboard.
    ~Reselect() {
      if (p->isKeyWindow()) f->selectText(nullptr);
    }
  } reselect{find_.get(), panel_.get()};
  if (!view) {
    setStatus(BWLocalized("Nothing to search"));
    return HVBeep();
  }
  // The view gets this finder and can ask it for the text, case and word settings, which are read
  // from the controls at that moment.
  bool found = backwards ? view->findPreviousNonIncremental(*this) : view->findNextNonIncremental(*this);
  if (!found) {
    setStatus(BWLocalized("Not found"));
    return HVBeep();
  }
  setStatus("");
}

void SimpleFinder::findNext(Findable* view) { search(view, false); }
void SimpleFinder::findPrev(Findable* view) { search(view, true); }

void SimpleFinder::replaceCurrent(Findable* view) {
  record();
  if (auto* r = dynamic_cast<Replaceable*>(view)) r->replace(*this);
  setStatus("");
}

void SimpleFinder::replaceThenFind(Findable* view) {
  record();
  // A cast of null gives null, so no view and a view that cannot replace take the same path.
  auto* r = dynamic_cast<Replaceable*>(view);
  if (!r) {
    setStatus(BWLocalized("Nothing to search"));
    return HVBeep();
  }
  r->replaceAndFind(*this);
  setStatus("");
}

void SimpleFinder::replaceAll(Findable* view, bool inSelection) {
  record();
  auto* r = dynamic_cast<Replaceable*>(view);
  if (!r) {
    setStatus(BWLocalized("Nothing to search"));
    return HVBeep();
  }
  // Raised before the replacing starts and lowered after the count is shown, so code called in
  // between can tell a replace-all from a single replacement.
  globalReplace_ = true;
  int n = inSelection ? r->replaceEachInSelection(*this) : r->replaceEach(*this);
  setStatus(HVFormat(BWLocalized("%d replaced"), n));
  globalReplace_ = false;
}

void SimpleFinder::enterSelection(Findable* view) {
  if (view) view->enterSelection();
}

// A new Findable is made for each action. The temporary lives until the end of the full statement,
// so the raw pointer holds for the whole call. It may be null, which the called methods handle.
void SimpleFinder::findNextAction(HVObject*) { findNext(getFindable().get()); }
void SimpleFinder::findPrevAction(HVObject*) { findPrev(getFindable().get()); }
void SimpleFinder::replaceAction(HVObject*) { replaceCurrent(getFindable().get()); }
void SimpleFinder::replaceThenFindAction(HVObject*) { replaceThenFind(getFindable().get()); }
// Passes false, so the button works on the whole text and not just the selection.
void SimpleFinder::replaceAllAction(HVObject*) { replaceAll(getFindable().get(), false); }
// The switches already show the new state when this runs, so setting them again changes nothing
// and the defaults are what is updated.
void SimpleFinder::optionsAction(HVObject*) { setOptions(ignoreCase(), wholeWordOnly()); }

void SimpleFinder::setOptions(bool ignore, bool whole) {
  ignoreCase_->setState(ignore ? HVOnState : HVOffState);
  wholeWord_->setState(whole ? HVOnState : HVOffState);
  // The switch says "ignore" but the default says "sensitive", hence the negation: ignore on
  // stores false.
  Finder::setCaseSensitiveDefault(!ignore);
  Finder::setWholeWordOnlyDefault(whole);
}

// With a, b, c recorded and current_ at 2, two calls show b and then a, and a third beeps. Only
// the field changes; Finder hears of the string when it is next used and recorded.
void SimpleFinder::prevCommand() {
  if (current_ <= 0) return HVBeep();
  --current_;
  find_->setStringValue(commands_[static_cast<std::size_t>(current_)]);
  find_->selectText(nullptr);
}

void SimpleFinder::nextCommand() {
  // Both tests are needed: a current_ of -1 wraps to 0 after the cast and the addition, which
  // passes the first test if there are entries. With three entries and current_ at 2, 3 >= 3
  // beeps.
  if (static_cast<unsigned>(current_) + 1 >= commands_.size() || current_ < 0) return HVBeep();
  ++current_;
  find_->setStringValue(commands_[static_cast<std::size_t>(current_)]);
  find_->selectText(nullptr);
}

void SimpleFinder::reloadHistory() {
  // Saved before the items are removed. front() needs an item, and the constructor put one there.
  const std::string title = history_->itemTitles().front();
  history_->removeAllItems();
  history_->addItemWithTitle(title);
  // The latest twenty, each once (a title that is the pop-up's own is left out).
  int shown = 0;
  for (auto it = commands_.rbegin(); it != commands_.rend() && shown < 20; ++it) {
    // Read again each turn, so strings just added count as duplicates: a, b, a recorded gives a,
    // then b. Skipped strings do not use up the twenty.
    std::vector<std::string> titles = history_->itemTitles();
    if (it->empty() || std::find(titles.begin(), titles.end(), *it) != titles.end()) continue;
    history_->addItemWithTitle(*it);
    ++shown;
  }
  // Puts the title back as the selection, so that a later choice starts from it.
  history_->selectItemAtIndex(0);
}

void SimpleFinder::setFindString(HVObject*) {
  int index = history_->indexOfSelectedItem();
  // Index 0 is the title and a negative one means no selection, so neither is a history string.
  if (index <= 0) return;
  // Taken before the selection goes back to the title, which would otherwise be the string read.
  std::string s = history_->titleOfSelectedItem();
  history_->selectItemAtIndex(0);
  Finder::setNewFindText(s, true);
  find_->selectText(nullptr);
}

// Null for any other client leaves the window to use its standard field editor.
HVView* SimpleFinder::windowWillReturnFieldEditor(HVWindow*, HVObject* client) {
  if (client == find_.get() || client == replace_.get()) return commandLine_.get();
  return nullptr;
}

// These four write only the controls and do not call Finder, so a change it announces is not sent
// round again.
void SimpleFinder::setNewFindText(const std::string& s) { find_->setStringValue(s); }
void SimpleFinder::setNewReplaceText(const std::string& s) { replace_->setStringValue(s); }
// Inverted like the default: case sensitive means that "Ignore case" is off.
void SimpleFinder::setCaseSensitive(bool flag) { ignoreCase_->setState(flag ? HVOffState : HVOnState); }
void SimpleFinder::setWholeWordOnly(bool flag) { wholeWord_->setState(flag ? HVOnState : HVOffState); }
