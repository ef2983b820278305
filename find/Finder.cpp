#include "find/Finder.h"

#include <algorithm>

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "plinthar/HVString.h"
#include "core/services/BWFindServices.h"
#include "editor/GenericText.h"
#include "find/FindDocuments.h"
#include "find/FindTaskManager.h"
#include "panelor/HVPanel.h"
#include "panelor/HVPasteboard.h"
#include "panelor/controls/HVBox.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVUserDefaults.h"

HV_CLASS_DEFINE(Finder, {"findAll:", HVMethodOf(&Finder::findAll)}, {"stopFind:", HVMethodOf(&Finder::stopFind)},
                {"replaceAll:", HVMethodOf(&Finder::replaceAll)},
                {"optionsChangedState:", HVMethodOf(&Finder::optionsChangedState)},
                {"setFindString:", HVMethodOf(&Finder::setFindString)},
                {"findAllTextuallyButton:", HVMethodOf(&Finder::findAllTextuallyButton)},
                {"findAllRegularExpressionsButton:", HVMethodOf(&Finder::findAllRegularExpressionsButton)})

namespace {
// The live Find panels and the other views of the shared strings: the
// application's one list, as the find string is the application's one.
std::vector<FindStringListener*>& listeners() {
  static auto* l = new std::vector<FindStringListener*>;  // never destroyed: members may leave after exit began
  return *l;
}
int& rememberedChangeCount() {
  static int n = 0;
  return n;
}
HVRef<HVPasteboard> findPasteboard() { return HVPasteboard::pasteboardWithName(HVFindPboard); }

HVRef<HVTextField> label(HVView* content, const HVRect& r, const std::string& text) {
  auto f = HVMake<HVTextField>(r);
  f->setStringValue(text);
  f->setEditable(false);
  f->setBezeled(false);
  f->setDrawsBackground(false);
  content->addSubview(f);
  return f;
}
HVRef<HVButton> button(HVView* content, const HVRect& r, const std::string& title, HVObject* target,
                       const char* action, bool toggle) {
  auto b = HVMake<HVButton>(r);
  b->setTitle(title);
  if (toggle) b->setButtonType(HVButtonType::Switch);
  b->setTarget(target);
  b->setAction(HVSelector(action));
  content->addSubview(b);
  return b;
}
}  // namespace

// ---- Class operations ----

void Finder::registerDefaults() {
  static bool done = false;
  if (done) return;
  done = true;
  HVUserDefaults::standardUserDefaults()->registerDefaults(
      {{"FindWraps", HVValue("YES")},           {"TinkOnWrap", HVValue("YES")},
       {"TinkSound", HVValue("Tink")},          {"FindCaseSensitive", HVValue("NO")},
       {"FindWholeWordOnly", HVValue("NO")},    {"FindCurrentFileOnly", HVValue("NO")},
       {"FindRegularExpression", HVValue("NO")}, {"orderLanguageBasedFindsByType", HVValue("YES")}});
}

bool Finder::wrap() { return isDefaultTrue("FindWraps"); }
bool Finder::tinkOnWrap() { return isDefaultTrue("TinkOnWrap"); }
bool Finder::ignoreCase() { return !isDefaultTrue("FindCaseSensitive"); }
bool Finder::wholeWordOnly() { return isDefaultTrue("FindWholeWordOnly"); }
bool Finder::currentFileOnly() { return isDefaultTrue("FindCurrentFileOnly"); }
bool Finder::regularExpression() { return isDefaultTrue("FindRegularExpression"); }

void Finder::setCaseSensitiveDefault(bool flag) {
  putDefaultBoolValue("FindCaseSensitive", flag);
  for (auto* l : std::vector<FindStringListener*>(listeners())) l->setCaseSensitive(flag);
}
void Finder::setWholeWordOnlyDefault(bool flag) {
  putDefaultBoolValue("FindWholeWordOnly", flag);
  for (auto* l : std::vector<FindStringListener*>(listeners())) l->setWholeWordOnly(flag);
}
void Finder::setCurrentFileOnlyDefault(bool flag) { putDefaultBoolValue("FindCurrentFileOnly", flag); }
void Finder::setRegularExpressionDefault(bool flag) { putDefaultBoolValue("FindRegularExpression", flag); }

std::string Finder::findText() {
  auto s = findPasteboard()->stringForType(HVStringPboardType);
  return s ? *s : "";
}

void Finder::setNewFindText(const std::string& s, bool distribute) {
  HVRef<HVPasteboard> pb = findPasteboard();
  pb->declareTypes({HVStringPboardType}, nullptr);
  pb->setString(s, HVStringPboardType);
  if (distribute)
    for (auto* l : std::vector<FindStringListener*>(listeners())) l->setNewFindText(s);
}

void Finder::setNewReplaceText(const std::string& s, bool distribute) {
  if (distribute)
    for (auto* l : std::vector<FindStringListener*>(listeners())) l->setNewReplaceText(s);
}

void Finder::addListener(FindStringListener* l) { listeners().push_back(l); }
void Finder::removeListener(FindStringListener* l) {
  auto& v = listeners();
  v.erase(std::remove(v.begin(), v.end(), l), v.end());
}

void Finder::applicationDidResignActive() { rememberedChangeCount() = findPasteboard()->changeCount(); }
void Finder::applicationDidBecomeActive() {
  HVRef<HVPasteboard> pb = findPasteboard();
  if (pb->changeCount() != rememberedChangeCount()) setNewFindText(findText(), true);
}

// ---- The panel ----

Finder::Finder(BWProjectFileSource* files, FindDocuments* documents) : files_(files), documents_(documents) {
  registerDefaults();
  build();
  addListener(this);
}

Finder::~Finder() {
  removeListener(this);
  for (auto& q : queries_) q->stopExecution();
}

void Finder::build() {
  window_ = HVPanel::create(HVMakeRect(120, 120, 560, 440), 3);
  window_->setTitle(BWLocalized("Find"));
  HVView* c = window_->contentView();
  label(c, HVMakeRect(10, 404, 60, 22), BWLocalized("Find:"));
  findField_ = HVMake<HVTextField>(HVMakeRect(74, 404, 300, 22));
  findField_->setEditable(true);
  findField_->setBezeled(true);
  findField_->setStringValue(findText());
  c->addSubview(findField_);
  label(c, HVMakeRect(10, 376, 60, 22), BWLocalized("Replace:"));
  replaceField_ = HVMake<HVTextField>(HVMakeRect(74, 376, 300, 22));
  replaceField_->setEditable(true);
  replaceField_->setBezeled(true);
  c->addSubview(replaceField_);
  kind_ = HVMake<HVPopUpButton>(HVMakeRect(384, 404, 166, 22));
  kind_->addItemsWithTitles({BWLocalized("Definitions"), BWLocalized("References"), BWLocalized("Textual"),
                             BWLocalized("Regular Expression")});
  // Language-based finds need the project index.
  kind_->itemAtIndex(0)->setEnabled(false);
  kind_->itemAtIndex(1)->setEnabled(false);
  kind_->selectItemAtIndex(regularExpression() ? RegularExpression : Textual);
  kind_->setTarget(this);
  kind_->setAction(HVSelector("optionsChangedState:"));
  c->addSubview(kind_);
  history_ = HVMake<HVPopUpButton>(HVMakeRect(384, 376, 166, 22), true);
  history_->addItemWithTitle(BWLocalized("Previous Finds"));
  history_->setTarget(this);
  history_->setAction(HVSelector("setFindString:"));
  c->addSubview(history_);
  ignoreCase_ = button(c, HVMakeRect(10, 348, 110, 22), BWLocalized("Ignore case"), this, "optionsChangedState:", true);
  wholeWord_ = button(c, HVMakeRect(124, 348, 120, 22), BWLocalized("Whole words"), this, "optionsChangedState:", true);
  currentFileOnly_ =
      button(c, HVMakeRect(248, 348, 140, 22), BWLocalized("Current file only"), this, "optionsChangedState:", true);
  ignoreCase_->setState(ignoreCase() ? HVOnState : HVOffState);
  wholeWord_->setState(wholeWordOnly() ? HVOnState : HVOffState);
  currentFileOnly_->setState(currentFileOnly() ? HVOnState : HVOffState);
  findAll_ = button(c, HVMakeRect(394, 346, 76, 26), BWLocalized("Find All"), this, "findAll:", false);
  findAll_->setButtonType(HVButtonType::PushOnPushOff);
  replaceAll_ = button(c, HVMakeRect(474, 346, 76, 26), BWLocalized("Replace All"), this, "replaceAll:", false);
  auto box = HVMake<HVBox>(HVMakeRect(10, 36, 540, 304));
  box->setTitle(BWLocalized("Results"));
  c->addSubview(box);
  viewer_ = HVMake<QueryViewer>();
  viewer_->resultScroll()->setFrame(HVMakeRect(0, 0, 540, 304));
  viewer_->setResultBox(box.get());
  viewer_->setDelegate(this);
  foundField_ = label(c, HVMakeRect(10, 8, 200, 22), "");
  fileField_ = label(c, HVMakeRect(214, 8, 336, 22), "");
}

FindInfo Finder::info() const {
  FindInfo i;
  i.findText = findField_->stringValue();
  i.replaceText = replaceField_->stringValue();
  i.ignoreCase = ignoreCase_->state() == HVOnState;
  i.wholeWord = wholeWord_->state() == HVOnState;
  i.searchCurrentFile = currentFileOnly_->state() == HVOnState;
  i.regularExpression = kind_->indexOfSelectedItem() == RegularExpression;
  return i;
}

void Finder::setSearchType(int kind) {
  if (kind == Definitions || kind == References) kind = Textual;
  kind_->selectItemAtIndex(kind);
  somethingChanged();
}

void Finder::setOption(int row, bool on) {
  HVButton* b = row == 0 ? ignoreCase_.get() : row == 1 ? wholeWord_.get() : currentFileOnly_.get();
  b->setState(on ? HVOnState : HVOffState);
  optionsChangedState(b);
}

void Finder::somethingChanged() {
  if (!valid_) return;
  valid_ = false;
  viewer_->somethingChanged();
}

void Finder::optionsChangedState(HVObject*) {
  setCaseSensitiveDefault(ignoreCase_->state() != HVOnState);
  setWholeWordOnlyDefault(wholeWord_->state() == HVOnState);
  setCurrentFileOnlyDefault(currentFileOnly_->state() == HVOnState);
  setRegularExpressionDefault(kind_->indexOfSelectedItem() == RegularExpression);
  somethingChanged();
}

void Finder::setNewFindText(const std::string& s) {
  if (findField_->stringValue() == s) return;
  findField_->setStringValue(s);
  somethingChanged();
}
void Finder::setNewReplaceText(const std::string& s) {
  if (replaceField_->stringValue() == s) return;
  replaceField_->setStringValue(s);
  somethingChanged();
}
void Finder::setCaseSensitive(bool flag) {
  int want = flag ? HVOffState : HVOnState;
  if (ignoreCase_->state() == want) return;
  ignoreCase_->setState(want);
  somethingChanged();
}
void Finder::setWholeWordOnly(bool flag) {
  int want = flag ? HVOnState : HVOffState;
  if (wholeWord_->state() == want) return;
  wholeWord_->setState(want);
  somethingChanged();
}

void Finder::findAll(HVObject*) {
  FindInfo i = info();
  if (i.findText.empty()) return setFoundMessage(BWLocalized("Nothing to find"));
  auto f = HVMake<Find>();
  f->initFromInfo(i, this, documents_, files_);
  if (!f->compileError().empty()) {
    // Said as the regular-expression compiler says it; nothing was searched.
    valid_ = false;
    findAll_->setState(HVOffState);
    return setFoundMessage(f->compileError());
  }
  findAllWith(f.get());
}

void Finder::findAllWith(Find* q) {
  HVRef<Find> held(q);
  aborted_ = false;
  valid_ = true;
  setNewFindText(q->findText(), true);
  setNewReplaceText(q->replaceText(), true);
  findAll_->setAction(HVSelector("stopFind:"));
  findAll_->setState(HVOnState);
  findAll_->setTitle(BWLocalized("Stop"));
  viewer_->clear();
  setFoundMessage("");
  fileField_->setStringValue("");
  auto it = std::find_if(queries_.begin(), queries_.end(), [&](const HVRef<Find>& f) { return f.get() == q || f->isEqual(*q); });
  if (it != queries_.end()) queries_.erase(it);
  queries_.insert(queries_.begin(), held);
  if (queries_.size() > kHistoryLimit) queries_.resize(kHistoryLimit);
  q->setObserver(viewer_.get());
  running_ = true;
  q->execute();
}

void Finder::stopFind(HVObject*) {
  valid_ = true;
  aborted_ = true;
  setFoundMessage(BWLocalized("Stopping"));
  fileField_->setStringValue("");
  if (Find* q = currentQuery()) q->stopExecution();
}

void Finder::finishAsynchronousFind() {
  Query* q = viewer_->query();
  setNumFound(q ? q->numResults() : 0);
  findAll_->setState(HVOffState);
  findAll_->setAction(HVSelector("findAll:"));
  findAll_->setTitle(BWLocalized("Find All"));
  fileField_->setStringValue("");
  currentFile_.clear();
  setPreviousFindStrings();
  running_ = false;
}

void Finder::findFailed() {
  valid_ = false;
  aborted_ = false;
}

void Finder::setCurrentSearchFile(const std::string& path) {
  std::string shown = path;
  std::string dir = files_ ? files_->projectDirectory() : "";
  if (!dir.empty() && shown.size() > dir.size() + 1 && shown.compare(0, dir.size(), dir) == 0 && shown[dir.size()] == '/')
    shown = shown.substr(dir.size() + 1);
  currentFile_ = shown;
  fileField_->setStringValue(shown);
}

void Finder::setNumFound(int n) {
  Find* q = currentQuery();
  std::string m = aborted_ ? HVFormat(BWLocalized("%d found (stopped)"), n) : HVFormat(BWLocalized("%d found"), n);
  if (q && !q->unreadableFiles().empty())
    m += HVFormat(BWLocalized(", %d unreadable"), static_cast<int>(q->unreadableFiles().size()));
  setFoundMessage(m);
}

void Finder::setFoundMessage(const std::string& m) {
  found_ = m;
  foundField_->setStringValue(m);
}

void Finder::setPreviousFindStrings() {
  while (history_->numberOfItems() > 1) history_->removeItemAtIndex(1);
  for (std::size_t i = 0; i < queries_.size() && i < kHistoryLimit; ++i) {
    std::string title = HVFormat("%d: %@", static_cast<int>(i + 1),
                                 HVUTF8FromUTF16(GenericText::stringSansNL(HVUTF16FromUTF8(queries_[i]->findText()))));
    // Equal titles would be merged by the pop-up: the number keeps them apart.
    history_->addItemWithTitle(title);
    history_->itemAtIndex(history_->numberOfItems() - 1)->setTag(static_cast<int>(i));
  }
}

void Finder::setFindString(HVObject*) {
  int item = history_->indexOfSelectedItem();
  if (item <= 0) return;
  int tag = history_->itemAtIndex(item)->tag();
  if (tag < 0 || tag >= static_cast<int>(queries_.size())) return;
  HVRef<Find> q = queries_[static_cast<std::size_t>(tag)];
  revertFromFind(*q);
  q->setObserver(viewer_.get());
  viewer_->reloadQuery();
}

void Finder::revertFromFind(Find& f) {
  const FindInfo& i = f.info();
  findField_->setStringValue(i.findText);
  replaceField_->setStringValue(i.replaceText);
  ignoreCase_->setState(i.ignoreCase ? HVOnState : HVOffState);
  wholeWord_->setState(i.wholeWord ? HVOnState : HVOffState);
  currentFileOnly_->setState(i.searchCurrentFile ? HVOnState : HVOffState);
  kind_->selectItemAtIndex(i.regularExpression ? RegularExpression : Textual);
  window_->contentView()->setNeedsDisplay(true);
  setNumFound(f.numResults());
}

void Finder::replaceAll(HVObject*) {
  if (Find* q = currentQuery()) {
    if (viewer_->query() != q) return;
    int n = q->replaceAllWithText(replaceField_->stringValue());
    std::string m = HVFormat(BWLocalized("%d replaced"), n);
    if (q->skippedRows() > 0) m += HVFormat(BWLocalized(", %d skipped"), q->skippedRows());
    setFoundMessage(m);
  }
}

void Finder::findAllTextuallyButton(HVObject*) {
  int before = kind_->indexOfSelectedItem();
  kind_->selectItemAtIndex(Textual);
  findAll(nullptr);
  if (!isDefaultTrue("findAllMenuPicksChangesDefault")) kind_->selectItemAtIndex(before);
}

void Finder::findAllRegularExpressionsButton(HVObject*) {
  int before = kind_->indexOfSelectedItem();
  kind_->selectItemAtIndex(RegularExpression);
  findAll(nullptr);
  if (!isDefaultTrue("findAllMenuPicksChangesDefault")) kind_->selectItemAtIndex(before);
}

void Finder::gotoNextListItem(bool forward) {
  if (forward) viewer_->nextResult();
  else viewer_->prevResult();
}

HVTextView* Finder::editFileNamed(const std::string& path) {
  return documents_ ? documents_->textViewForFile(path, true) : nullptr;
}

void Finder::queryViewerDidDisplay() {
  if (Query* q = viewer_->query()) {
    if (running_) setFoundMessage(HVFormat(BWLocalized("%d found"), q->numResults()));
  }
}
