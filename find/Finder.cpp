/*
 * Builds the Find panel and turns its controls into finds. findAll() takes a snapshot of the
 * controls with info(), makes an LFind for definitions and references or a Find for text, and
 * gives it to findAllWith(), which puts it at the front of queries_, connects it to viewer_ and
 * executes it. The find reports back through finishAsynchronousFind(), which restores the button
 * and refills the history. The static methods keep the shared find string on the find pasteboard
 * and the options in the user defaults, and pass changes to the registered listeners. The flag
 * valid_ ties both halves together: it is set when a find starts and cleared when a setting
 * changes under its results.
 */
#include "find/Finder.h"

#include <algorithm>

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "plinthar/HVString.h"
#include "core/services/BWFindServices.h"
#include "editor/GenericText.h"
#include "find/FindDocuments.h"
#include "find/FindTaskManager.h"
#include "find/ProjectFindSource.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVValue.h"
#include "projects/Editor+Index.h"
#include "projects/Editor.h"
#include "projects/ProjectEditor.h"
#include "core/services/BWIndexLinkServices.h"
#include "panelor/HVPanel.h"
#include "panelor/HVPasteboard.h"
#include "panelor/controls/HVBox.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVUserDefaults.h"

// build() and buildScopeViews() pass some of these names as action strings, so a renamed action
// has to change in both places.
HV_CLASS_DEFINE(Finder, {"findAll:", HVMethodOf(&Finder::findAll)}, {"stopFind:", HVMethodOf(&Finder::stopFind)},
                {"replaceAll:", HVMethodOf(&Finder::replaceAll)},
                {"optionsChangedState:", HVMethodOf(&Finder::optionsChangedState)},
                {"setFindString:", HVMethodOf(&Finder::setFindString)},
                {"findAllTextuallyButton:", HVMethodOf(&Finder::findAllTextuallyButton)},
                {"findAllRegularExpressionsButton:", HVMethodOf(&Finder::findAllRegularExpressionsButton)},
                {"findAllDefinitionsButton:", HVMethodOf(&Finder::findAllDefinitionsButton)},
                {"findAllReferencesButton:", HVMethodOf(&Finder::findAllReferencesButton)},
                {"scopeChanged:", HVMethodOf(&Finder::scopeChanged)},
                {"setAllLanguageElements:", HVMethodOf(&Finder::setAllLanguageElements)},
                {"clearAllLanguageElements:", HVMethodOf(&Finder::clearAllLanguageElements)})

namespace {
// The live Find panels and the other views of the shared strings: the
// application's one list, as the find string is the application's one.
std::vector<FindStringListener*>& listeners() {
  static auto* l = new std::vector<FindStringListener*>;  // never destroyed: members may leave after exit began
  return *l;
}
// The live Find panels, for the death of the index server.
std::vector<Finder*>& finders() {
  static auto* f = new std::vector<Finder*>;  // never destroyed, as above
  return *f;
}
// The order counts: these become switches 0 to 3 of scopeOptions_, which info() and
// revertFromFind() read by position.
const char* const kProjectOptions[] = {"Headers", "Classes", "Other sources", "Subprojects"};
// The find pasteboard's change count when the application last went to the back, or 0 before that
// has happened.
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
  // Registered by every panel made: the user defaults may have been made
  // anew since the last (registering again changes nothing).
  HVUserDefaults::standardUserDefaults()->registerDefaults(
      {{"FindWraps", HVValue("YES")},           {"TinkOnWrap", HVValue("YES")},
       {"TinkSound", HVValue("Tink")},          {"FindCaseSensitive", HVValue("NO")},
       {"FindWholeWordOnly", HVValue("NO")},    {"FindCurrentFileOnly", HVValue("NO")},
       {"FindRegularExpression", HVValue("NO")}, {"orderLanguageBasedFindsByType", HVValue("YES")}});
}

bool Finder::wrap() { return isDefaultTrue("FindWraps"); }
bool Finder::tinkOnWrap() { return isDefaultTrue("TinkOnWrap"); }
// The default is stored as case sensitive while the panel shows ignore case, so the value is
// turned round: the registered "NO" makes this true.
bool Finder::ignoreCase() { return !isDefaultTrue("FindCaseSensitive"); }
bool Finder::wholeWordOnly() { return isDefaultTrue("FindWholeWordOnly"); }
bool Finder::currentFileOnly() { return isDefaultTrue("FindCurrentFileOnly"); }
bool Finder::regularExpression() { return isDefaultTrue("FindRegularExpression"); }

// The loop walks a copy of the list, so a listener that joins or leaves during its call does not
// upset the iteration. A Finder that already shows the value returns at once, and its setter does
// not write the default back, so the broadcast cannot go round in circles.
void Finder::setCaseSensitiveDefault(bool flag) {
  putDefaultBoolValue("FindCaseSensitive", flag);
  for (auto* l : std::vector<FindStringListener*>(listeners())) l->setCaseSensitive(flag);
}
void Finder::setWholeWordOnlyDefault(bool flag) {
  putDefaultBoolValue("FindWholeWordOnly", flag);
  for (auto* l : std::vector<FindStringListener*>(listeners())) l->setWholeWordOnly(flag);
}
// This setting and the next are stored without a broadcast: open panels keep their own state, and
// a new panel picks the stored value up in build().
void Finder::setCurrentFileOnlyDefault(bool flag) { putDefaultBoolValue("FindCurrentFileOnly", flag); }
void Finder::setRegularExpressionDefault(bool flag) { putDefaultBoolValue("FindRegularExpression", flag); }

std::string Finder::findText() {
  auto s = findPasteboard()->stringForType(HVStringPboardType);
  return s ? *s : "";
}

// The pasteboard is written before the listeners are called, so one that asks findText() during
// its call gets the new string.
void Finder::setNewFindText(const std::string& s, bool distribute) {
  HVRef<HVPasteboard> pb = findPasteboard();
  pb->declareTypes({HVStringPboardType}, nullptr);
  pb->setString(s, HVStringPboardType);
  if (distribute)
    for (auto* l : std::vector<FindStringListener*>(listeners())) l->setNewFindText(s);
}

// The replace string has no shared store like the find pasteboard; it lives in the listeners' own
// fields and travels between them by this broadcast.
void Finder::setNewReplaceText(const std::string& s, bool distribute) {
  if (distribute)
    for (auto* l : std::vector<FindStringListener*>(listeners())) l->setNewReplaceText(s);
}

// The list holds plain pointers and does not check for duplicates: a listener added twice is
// called twice, and it must be removed before it is destroyed.
void Finder::addListener(FindStringListener* l) { listeners().push_back(l); }
void Finder::removeListener(FindStringListener* l) {
  auto& v = listeners();
  v.erase(std::remove(v.begin(), v.end(), l), v.end());
}

void Finder::applicationDidResignActive() { rememberedChangeCount() = findPasteboard()->changeCount(); }
void Finder::applicationDidBecomeActive() {
  HVRef<HVPasteboard> pb = findPasteboard();
  // Only a change made while the application was in the back counts. If the count was 7 on leaving
  // and is 9 on return, the string is broadcast; if it is still 7, the panels are left alone.
  if (pb->changeCount() != rememberedChangeCount()) setNewFindText(findText(), true);
}

// Row k belongs to switch k + 5 of scopeOptions_, so rows must keep step with the buttons that
// buildScopeViews() makes from them. No two rows share a bit; some carry two, such as 3072 = 1024
// + 2048. All 14 together give 65535.
const std::vector<Finder::Element>& Finder::languageElements() {
  static const std::vector<Element> rows{
      {"Classes", 2},          {"Categories", 8},        {"Protocols", 16},    {"Methods", 3072},
      {"Typedefs", 1},         {"Functions", 32},        {"Enum Constants", 64}, {"Global Data", 128},
      {"Tags", 256},           {"Macros", 512},          {"Member Functions", 12288}, {"C++ Classes", 4},
      {"Class Templates", 16384}, {"Function Templates", 32768}};
  return rows;
}

void Finder::handleProjectServerDeath() {
  LFind::handleProjectServerDeath();
  // Panels showing a textual find, or none running, are passed over, since they do not depend on
  // the index server.
  for (Finder* f : std::vector<Finder*>(finders())) {
    if (auto* q = dynamic_cast<LFind*>(f->currentQuery()); q && f->running_) {
      // The failure is noted before the stop, so that aborted_ is already clear if the stop leads
      // to a final count, which then does not read "(stopped)".
      f->findFailed();
      q->stopExecution();
    }
  }
}

// ---- The panel ----

Finder::Finder() : files_(nullptr), documents_(nullptr) {
  // The order matters: build() reads the defaults registered here, and the listener methods use
  // the controls build() creates, so the panel joins the lists last. Both sources stay null until
  // setProjectEditor() supplies them.
  registerDefaults();
  build();
  addListener(this);
  finders().push_back(this);
}

// Both pointers are borrowed and have to outlive the panel. Definitions and references stay
// disabled here until setLanguageKindsEnabled() turns them on.
Finder::Finder(BWProjectFileSource* files, FindDocuments* documents) : files_(files), documents_(documents) {
  registerDefaults();
  build();
  addListener(this);
  finders().push_back(this);
}

// The panel leaves both lists first, so no broadcast can reach it while it is being taken down.
// Finds made by findAll() were given this panel as their owner, so each kept query is stopped, not
// just the newest.
Finder::~Finder() {
  removeListener(this);
  std::erase(finders(), this);
  for (auto& q : queries_) q->stopExecution();
}

void Finder::setProjectEditor(ProjectEditor* editor) {
  ProjectTool::setProjectEditor(editor);
  // A null editor reaches the base class but leaves the sources, the index and the observers as
  // they were.
  if (!editor) return;
  // One object serves as both file source and document source. projectSource_ owns it, and files_
  // and documents_ merely point into it, so they must be set again whenever it is replaced.
  projectSource_ = std::make_unique<ProjectFindSource>(editor);
  files_ = projectSource_.get();
  documents_ = projectSource_.get();
  // The scope function is stored in index_ and may be called much later; the weak reference lets
  // it give null once the editor is gone.
  HVWeak<ProjectEditor> weak(editor);
  index_.scope = [this, weak]() -> HVRef<HVObject> {
    ProjectEditor* pe = weak.get();
    EditorIndex* index = pe ? EditorIndex::forEditor(pe->editor()) : nullptr;
    if (!index) return nullptr;
    // The switch is read when the scope is asked for, not when this function is stored, so it
    // follows the panel's present state.
    if (info().searchCurrentFile) {
      std::optional<std::string> current = files_->currentFile();
      HVRef<HVObject> source = current ? index->getQvSourceForFile(*current, false) : nullptr;
      // Without a source for the current file the scope is null. Falling through to the project
      // scope would quietly widen a find limited to one file.
      if (!source) return nullptr;
      HVValue scope = source->perform("strictFileScope");
      return scope.isObject() ? scope.object() : nullptr;
    }
    return HVRef<HVObject>(index->getQvProject(false));
  };
  // The hook is looked up on each call, and when it is unset the answer is null.
  index_.server = []() -> HVObject* { return BWIndexServer().getQvServer ? BWIndexServer().getQvServer(false) : nullptr; };
  auto center = HVNotificationCenter::defaultCenter();
  for (const char* name : {BWProjectDidBeginIndexingNotification, BWProjectDidFinishIndexingNotification,
                           BWProjectDidLoseIndexingNotification})
    center->addObserver(this, [this](const HVNotification&) { indexingChanged(); }, name,
                        HVValue(HVRef<HVObject>(editor)));
  // Indexing may have begun or ended before the observers were added, so the present state is read
  // once directly.
  indexingChanged();
  // The first Find panel's window is the one every project window's shows in.
  setWindow(window_.get());
}

void Finder::indexingChanged() {
  EditorIndex* index = projectEditor() ? EditorIndex::forEditor(projectEditor()->editor()) : nullptr;
  // Any state but 0 enables the language kinds, including 3, for which setNumFound() reports
  // partial indices.
  setLanguageKindsEnabled(index && index->indexingState() != 0);
}

// languageKinds_ is set before setSearchType() is called, because that method reads it. If
// References (1) is selected when the flag goes off, the pop-up moves to Textual (2) and the shown
// results are marked stale; Textual and Regular Expression stay selected.
void Finder::setLanguageKindsEnabled(bool flag) {
  languageKinds_ = flag;
  kind_->itemAtIndex(0)->setEnabled(flag);
  kind_->itemAtIndex(1)->setEnabled(flag);
  if (!flag && kind_->indexOfSelectedItem() < 2) setSearchType(Textual);
  kind_->setNeedsDisplay(true);
}

void Finder::build() {
  window_ = HVPanel::create(HVMakeRect(120, 120, 560, 540), 3);
  window_->setTitle(BWLocalized("Find"));
  HVView* c = window_->contentView();
  label(c, HVMakeRect(10, 504, 60, 22), BWLocalized("Find:"));
  findField_ = HVMake<HVTextField>(HVMakeRect(74, 504, 300, 22));
  findField_->setEditable(true);
  findField_->setBezeled(true);
  findField_->setStringValue(findText());
  c->addSubview(findField_);
  label(c, HVMakeRect(10, 476, 60, 22), BWLocalized("Replace:"));
  replaceField_ = HVMake<HVTextField>(HVMakeRect(74, 476, 300, 22));
  replaceField_->setEditable(true);
  replaceField_->setBezeled(true);
  c->addSubview(replaceField_);
  kind_ = HVMake<HVPopUpButton>(HVMakeRect(384, 504, 166, 22));
  kind_->addItemsWithTitles({BWLocalized("Definitions"), BWLocalized("References"), BWLocalized("Textual"),
                             BWLocalized("Regular Expression")});
  // Language-based finds need the project index (enabled once indexed).
  kind_->itemAtIndex(0)->setEnabled(false);
  kind_->itemAtIndex(1)->setEnabled(false);
  // Just the choice between textual and regular expression is remembered. The two language kinds
  // are disabled at this point and could not be selected.
  kind_->selectItemAtIndex(regularExpression() ? RegularExpression : Textual);
  kind_->setTarget(this);
  kind_->setAction(HVSelector("optionsChangedState:"));
  c->addSubview(kind_);
  history_ = HVMake<HVPopUpButton>(HVMakeRect(384, 476, 166, 22), true);
  // Item 0 is the fixed title; setPreviousFindStrings() fills in the finds from item 1 on, and
  // setFindString() ignores a choice of item 0.
  history_->addItemWithTitle(BWLocalized("Previous Finds"));
  history_->setTarget(this);
  history_->setAction(HVSelector("setFindString:"));
  c->addSubview(history_);
  ignoreCase_ = button(c, HVMakeRect(10, 448, 110, 22), BWLocalized("Ignore case"), this, "optionsChangedState:", true);
  wholeWord_ = button(c, HVMakeRect(124, 448, 120, 22), BWLocalized("Whole words"), this, "optionsChangedState:", true);
  currentFileOnly_ =
      button(c, HVMakeRect(248, 448, 140, 22), BWLocalized("Current file only"), this, "optionsChangedState:", true);
  // The states are set directly, not through setOption(), which would write the defaults again and
  // broadcast to the other panels.
  ignoreCase_->setState(ignoreCase() ? HVOnState : HVOffState);
  wholeWord_->setState(wholeWordOnly() ? HVOnState : HVOffState);
  currentFileOnly_->setState(currentFileOnly() ? HVOnState : HVOffState);
  findAll_ = button(c, HVMakeRect(394, 446, 76, 26), BWLocalized("Find All"), this, "findAll:", false);
  // This type holds its pressed state, so the button can stay on while a find runs. findAllWith()
  // turns it on and finishAsynchronousFind() turns it off.
  findAll_->setButtonType(HVButtonType::PushOnPushOff);
  replaceAll_ = button(c, HVMakeRect(474, 446, 76, 26), BWLocalized("Replace All"), this, "replaceAll:", false);
  buildScopeViews(c);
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

// The order in which buttons join scopeOptions_ is relied on elsewhere: 0 to 3 are the project
// parts, 4 is Subdirectories and 5 to 18 are the language elements. A button added in between
// shifts the indexes used in info(), getSymbolTypeMask(), revertFromFind() and the two methods
// that set or clear all elements.
void Finder::buildScopeViews(HVView* c) {
  label(c, HVMakeRect(10, 418, 50, 22), BWLocalized("Scope:"));
  scope_ = HVMake<HVPopUpButton>(HVMakeRect(60, 418, 170, 22));
  scope_->addItemsWithTitles({BWLocalized("Projects"), BWLocalized("Directories"), BWLocalized("Language Elements")});
  scope_->setTarget(this);
  scope_->setAction(HVSelector("scopeChanged:"));
  c->addSubview(scope_);
  // The three option views share this one frame, and setScope() shows one of them at a time.
  const HVRect area = HVMakeRect(10, 344, 540, 70);
  // Projects: which parts of the tree, and name patterns.
  projectOptions_ = HVMake<HVView>(area);
  for (int k = 0; k < 4; ++k)
    scopeOptions_.push_back(button(projectOptions_.get(), HVMakeRect(k * 130, 46, 126, 22), BWLocalized(kProjectOptions[k]),
                                   this, "optionsChangedState:", true));
  label(projectOptions_.get(), HVMakeRect(0, 16, 60, 22), BWLocalized("Include:"));
  inclusions_ = HVMake<HVTextField>(HVMakeRect(62, 16, 200, 22));
  label(projectOptions_.get(), HVMakeRect(272, 16, 62, 22), BWLocalized("Exclude:"));
  exclusions_ = HVMake<HVTextField>(HVMakeRect(336, 16, 204, 22));
  for (auto* f : {inclusions_.get(), exclusions_.get()}) {
    f->setEditable(true);
    f->setBezeled(true);
    projectOptions_->addSubview(HVRef<HVView>(f));
  }
  // Directories: searched with their files, below the project's directory
  // when relative.
  directoryOptions_ = HVMake<HVView>(area);
  label(directoryOptions_.get(), HVMakeRect(0, 46, 80, 22), BWLocalized("Directories:"));
  directories_ = HVMake<HVTextField>(HVMakeRect(82, 46, 458, 22));
  directories_->setEditable(true);
  directories_->setBezeled(true);
  directoryOptions_->addSubview(directories_);
  scopeOptions_.push_back(button(directoryOptions_.get(), HVMakeRect(0, 16, 160, 22), BWLocalized("Subdirectories"), this,
                                 "optionsChangedState:", true));
  // Language elements: the kinds a definitions or references find looks at.
  elementOptions_ = HVMake<HVView>(area);
  const auto& rows = languageElements();
  // Four columns, filled row by row from the top. Element 5 lands at x = 135, y = 52 - 17 = 35,
  // and the last, 13, at x = 135, y = 1. Sixteen elements fit; a fifth row would start at -16,
  // below the view.
  for (std::size_t k = 0; k < rows.size(); ++k)
    scopeOptions_.push_back(button(elementOptions_.get(),
                                   HVMakeRect(static_cast<double>(k % 4) * 135, 52 - static_cast<double>(k / 4) * 17, 133, 17),
                                   BWLocalized(rows[k].title), this, "optionsChangedState:", true));
  for (auto& b : scopeOptions_) b->setState(HVOnState);
  scopeOptions_[4]->setState(HVOffState);  // subdirectories
  for (auto* v : {projectOptions_.get(), directoryOptions_.get(), elementOptions_.get()}) c->addSubview(HVRef<HVView>(v));
  // This hides two of the three views, so it has to follow the creation of all of them.
  setScope(Projects);
}

// Titles are compared in their localized form and the first match in list order wins, so "Classes"
// gives the project switch, not the language element of the same title. An unknown title gives
// null.
HVButton* Finder::scopeOption(const std::string& title) const {
  for (const auto& b : scopeOptions_)
    if (b->title() == BWLocalized(title)) return b.get();
  return nullptr;
}

int Finder::scope() const { return scope_->indexOfSelectedItem(); }

// This changes what is shown and nothing more. A caller that also wants the results marked stale
// calls somethingChanged() afterwards, as scopeChanged() does.
void Finder::setScope(int which) {
  scope_->selectItemAtIndex(which);
  projectOptions_->setHidden(which != Projects);
  directoryOptions_->setHidden(which != Directories);
  elementOptions_->setHidden(which != LanguageElements);
  window_->contentView()->setNeedsDisplay(true);
}

void Finder::scopeChanged(HVObject*) {
  setScope(scope_->indexOfSelectedItem());
  somethingChanged();
}

void Finder::setAllLanguageElements(HVObject*) {
  // Starts at 5 to leave the project parts and Subdirectories as they are.
  for (std::size_t k = 5; k < scopeOptions_.size(); ++k) scopeOptions_[k]->setState(HVOnState);
  somethingChanged();
}

void Finder::clearAllLanguageElements(HVObject*) {
  for (std::size_t k = 5; k < scopeOptions_.size(); ++k) scopeOptions_[k]->setState(HVOffState);
  somethingChanged();
}

// Combines the bits of the rows that are on before SymbolFind::maskFromFinder() completes the
// mask. With just Classes and Functions on, kinds is 2 | 32 = 34; with no row on it is 0.
std::uint32_t Finder::getSymbolTypeMask() const {
  std::uint32_t kinds = 0;
  const auto& rows = languageElements();
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (scopeOptions_[k + 5]->state() == HVOnState) kinds |= rows[k].bits;
  return SymbolFind::maskFromFinder(kinds, false);
}

FindInfo Finder::info() const {
  FindInfo i;
  auto on = [&](std::size_t k) { return scopeOptions_[k]->state() == HVOnState; };
  // Language Elements counts as a project search here, and FindInfo has no field of its own for
  // it. The element switches are not in the snapshot either; findAll() passes their mask
  // separately.
  i.searchProjects = scope() != Directories;
  i.searchDirectories = scope() == Directories;
  i.searchHeaders = on(0);
  i.searchClasses = on(1);
  i.searchOthers = on(2);
  i.searchSubprojects = on(3);
  i.searchSubdirectories = on(4);
  i.inclusions = inclusions_->stringValue();
  i.exclusions = exclusions_->stringValue();
  i.directories = directories_->stringValue();
  i.findText = findField_->stringValue();
  i.replaceText = replaceField_->stringValue();
  i.ignoreCase = ignoreCase_->state() == HVOnState;
  i.wholeWord = wholeWord_->state() == HVOnState;
  i.searchCurrentFile = currentFileOnly_->state() == HVOnState;
  i.regularExpression = kind_->indexOfSelectedItem() == RegularExpression;
  return i;
}

// Without an index a request for definitions or references becomes a textual one. The choice is
// not written to the defaults; that happens in optionsChangedState().
void Finder::setSearchType(int kind) {
  if ((kind == Definitions || kind == References) && !languageKinds_) kind = Textual;
  kind_->selectItemAtIndex(kind);
  somethingChanged();
}

void Finder::setOption(int row, bool on) {
  HVButton* b = row == 0 ? ignoreCase_.get() : row == 1 ? wholeWord_.get() : currentFileOnly_.get();
  b->setState(on ? HVOnState : HVOffState);
  // Called by hand so that an option set from code is stored and broadcast just like a click.
  optionsChangedState(b);
}

// The viewer hears of the first change after a find and not of those that follow, until
// findAllWith() sets valid_ again.
void Finder::somethingChanged() {
  if (!valid_) return;
  valid_ = false;
  viewer_->somethingChanged();
}

// Shared by the option switches and the kind pop-up, so it stores all four settings whichever
// control sent it. The broadcasts come back to this panel too, but its controls already show the
// values and the setters return early.
void Finder::optionsChangedState(HVObject*) {
  setCaseSensitiveDefault(ignoreCase_->state() != HVOnState);
  setWholeWordOnlyDefault(wholeWord_->state() == HVOnState);
  setCurrentFileOnlyDefault(currentFileOnly_->state() == HVOnState);
  setRegularExpressionDefault(kind_->indexOfSelectedItem() == RegularExpression);
  somethingChanged();
}

void Finder::setNewFindText(const std::string& s) {
  // An equal string must not count as a change: findAllWith() sends the find's own text to every
  // listener, this panel included, and would otherwise mark the results it is about to collect as
  // stale.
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
  // The switch says ignore case, so a true flag means off.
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
  // The project source gets the settings before a query is made over it. A panel built on given
  // files has no such source and skips this.
  if (projectSource_) projectSource_->setScope(i);
  if (kind_->indexOfSelectedItem() < 2 && languageKinds_) {
    auto l = HVMake<LFind>();
    l->initFromFinder(i, this, getSymbolTypeMask(), kind_->indexOfSelectedItem() == References, index_);
    return findAllWith(l.get());
  }
  auto f = HVMake<Find>();
  f->initFromInfo(i, this, documents_, files_);
  if (!f->compileError().empty()) {
    // Said as the regular-expression compiler says it; nothing was searched.
    valid_ = false;
    // The click has already switched the button on, and no find will finish to switch it off
    // again.
    findAll_->setState(HVOffState);
    return setFoundMessage(f->compileError());
  }
  findAllWith(f.get());
}

void Finder::findAllWith(Find* q) {
  // Keeps the query alive while its old entry is erased below, which matters when a query already
  // in the history is run again.
  HVRef<Find> held(q);
  aborted_ = false;
  valid_ = true;
  setNewFindText(q->findText(), true);
  setNewReplaceText(q->replaceText(), true);
  // The button becomes Stop before execute(), because a find that finishes inside that call has
  // its button restored by finishAsynchronousFind() and must not be changed back afterwards.
  findAll_->setAction(HVSelector("stopFind:"));
  findAll_->setState(HVOnState);
  findAll_->setTitle(BWLocalized("Stop"));
  viewer_->clear();
  setFoundMessage("");
  fileField_->setStringValue("");
  // A find that repeats an earlier one replaces it instead of being listed twice: with A, B, C in
  // the history, a new find equal to B gives B, A, C.
  auto it = std::find_if(queries_.begin(), queries_.end(), [&](const HVRef<Find>& f) { return f.get() == q || f->isEqual(*q); });
  if (it != queries_.end()) queries_.erase(it);
  queries_.insert(queries_.begin(), held);
  // The newest is in front, so the cut takes the oldest: a 21st different find pushes out the
  // first.
  if (queries_.size() > kHistoryLimit) queries_.resize(kHistoryLimit);
  q->setObserver(viewer_.get());
  // The observer and this flag are both set before execute(), so early results reach the viewer
  // and a find that ends at once leaves running_ false.
  running_ = true;
  q->execute();
}

// The rows found so far remain valid, and aborted_ makes the final count read "(stopped)". The
// button and running_ are left for finishAsynchronousFind() to reset.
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
  // The history pop-up is filled here and not at the start, so a find appears in it once it has
  // ended.
  setPreviousFindStrings();
  running_ = false;
}

// Changes the two result flags alone; running_ and the button wait for finishAsynchronousFind().
void Finder::findFailed() {
  valid_ = false;
  aborted_ = false;
}

void Finder::showRefsForResult(QueryResult* result) {
  auto* row = dynamic_cast<LFindRow*>(result);
  auto* from = dynamic_cast<LFind*>(currentQuery());
  // Needs a row of a language find and such a find in front; for textual results nothing happens.
  if (!row || !from) return;
  // Holds the row until the end, since changing the find text and starting a new find both act on
  // the viewer it came from.
  HVRef<LFindRow> keep(row);
  auto refs = HVMake<LFind>();
  refs->initFromLFindResult(*from, *row);
  setNewFindText(row->result().exactMatchText(), true);
  findAllWith(refs.get());
}

void Finder::setCurrentSearchFile(const std::string& path) {
  std::string shown = path;
  std::string dir = files_ ? files_->projectDirectory() : "";
  // The character after the directory must be a slash, so a mere common beginning does not match.
  // With "/p/app", "/p/app/src/a.c" is shown as "src/a.c", while "/p/application/x.c" stays whole.
  // The length test keeps the index in range and the shortened path from being empty.
  if (!dir.empty() && shown.size() > dir.size() + 1 && shown.compare(0, dir.size(), dir) == 0 && shown[dir.size()] == '/')
    shown = shown.substr(dir.size() + 1);
  currentFile_ = shown;
  fileField_->setStringValue(shown);
}

// Stopped takes precedence over partial, and partial applies to language finds alone. Unreadable
// files are added to whichever text was chosen: 12 results with 2 such files read "12 found, 2
// unreadable".
void Finder::setNumFound(int n) {
  Find* q = currentQuery();
  EditorIndex* index = projectEditor() ? EditorIndex::forEditor(projectEditor()->editor()) : nullptr;
  bool partial = dynamic_cast<LFind*>(q) && index && index->indexingState() == 3;
  std::string m = aborted_   ? HVFormat(BWLocalized("%d found (stopped)"), n)
                  : partial ? HVFormat(BWLocalized("%d found (partial indices)"), n)
                            : HVFormat(BWLocalized("%d found"), n);
  if (q && !q->unreadableFiles().empty())
    m += HVFormat(BWLocalized(", %d unreadable"), static_cast<int>(q->unreadableFiles().size()));
  setFoundMessage(m);
}

void Finder::setFoundMessage(const std::string& m) {
  found_ = m;
  foundField_->setStringValue(m);
}

// Rebuilt from scratch each time, because a new find at the front moves the others. The tag is the
// position in queries_, one less than the number shown, and setFindString() uses it to find the
// query.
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
  // queries_ can change between two fillings of the menu, so the tag is checked before it is used
  // as an index.
  if (tag < 0 || tag >= static_cast<int>(queries_.size())) return;
  HVRef<Find> q = queries_[static_cast<std::size_t>(tag)];
  revertFromFind(*q);
  q->setObserver(viewer_.get());
  viewer_->reloadQuery();
}

// Sets the controls directly, so looking at an old find changes neither the defaults nor the
// shared strings nor the other panels.
void Finder::revertFromFind(Find& f) {
  const FindInfo& i = f.info();
  findField_->setStringValue(i.findText);
  replaceField_->setStringValue(i.replaceText);
  ignoreCase_->setState(i.ignoreCase ? HVOnState : HVOffState);
  wholeWord_->setState(i.wholeWord ? HVOnState : HVOffState);
  currentFileOnly_->setState(i.searchCurrentFile ? HVOnState : HVOffState);
  auto* l = dynamic_cast<LFind*>(&f);
  // A language find counts as References if it was asked for references or started from a symbol,
  // as showRefsForResult() does; otherwise it was Definitions. For other finds the
  // regular-expression flag decides.
  kind_->selectItemAtIndex(l ? (l->symbolFind().doReferences || l->symbolFind().referencedSymbol ? References : Definitions)
                             : i.regularExpression ? RegularExpression : Textual);
  // A find made under Language Elements comes back as Projects, since info() recorded it as a
  // project search.
  setScope(i.searchDirectories ? Directories : Projects);
  bool flags[] = {i.searchHeaders, i.searchClasses, i.searchOthers, i.searchSubprojects, i.searchSubdirectories};
  for (std::size_t k = 0; k < 5; ++k) scopeOptions_[k]->setState(flags[k] ? HVOnState : HVOffState);
  inclusions_->setStringValue(i.inclusions);
  exclusions_->setStringValue(i.exclusions);
  directories_->setStringValue(i.directories);
  window_->contentView()->setNeedsDisplay(true);
  setNumFound(f.numResults());
}

void Finder::replaceAll(HVObject*) {
  if (Find* q = currentQuery()) {
    // The list may be showing an earlier find from the history while the newest is still in front.
    // Replacing then would change rows the user is not looking at.
    if (viewer_->query() != q) return;
    if (dynamic_cast<LFind*>(q)) return setFoundMessage(BWLocalized("Replace All replaces textual finds only"));
    // Uses the replace field as it is now, which may differ from the text stored when the find was
    // made.
    int n = q->replaceAllWithText(replaceField_->stringValue());
    std::string m = HVFormat(BWLocalized("%d replaced"), n);
    if (q->skippedRows() > 0) m += HVFormat(BWLocalized(", %d skipped"), q->skippedRows());
    setFoundMessage(m);
  }
}

// Runs one find of the given kind. findAll() reads the pop-up, so the kind is selected first; if
// the language kinds are off it becomes Textual.
void Finder::runMenuKind(int kind) {
  int before = kind_->indexOfSelectedItem();
  setSearchType(kind);
  findAll(nullptr);
  // The old choice is put back with selectItemAtIndex(), because setSearchType() would mark the
  // find just started as stale.
  if (!isDefaultTrue("findAllMenuPicksChangesDefault")) kind_->selectItemAtIndex(before);
}

void Finder::findAllTextuallyButton(HVObject*) { runMenuKind(Textual); }
void Finder::findAllRegularExpressionsButton(HVObject*) { runMenuKind(RegularExpression); }
void Finder::findAllDefinitionsButton(HVObject*) { runMenuKind(Definitions); }
void Finder::findAllReferencesButton(HVObject*) { runMenuKind(References); }

void Finder::gotoNextListItem(bool forward) {
  if (forward) viewer_->nextResult();
  else viewer_->prevResult();
}

HVTextView* Finder::editFileNamed(const std::string& path) {
  return documents_ ? documents_->textViewForFile(path, true) : nullptr;
}

void Finder::showMessage(const std::string& message) {
  if (Editor* e = editor()) e->showMessage(message);
}

// Shows a running count while results arrive. Once running_ is false the message from
// setNumFound(), with its notes on stopped or unreadable, is left in place.
void Finder::queryViewerDidDisplay() {
  if (Query* q = viewer_->query()) {
    if (running_) setFoundMessage(HVFormat(BWLocalized("%d found"), q->numResults()));
  }
}
