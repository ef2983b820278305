// The Preferences panel: a list of ten panes on the left, the chosen pane
// on the right. Controls are filled from the user defaults when the panel
// is made and every change is written back at once by the pane's writer;
// the defaults are the only store.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/BWDefaults.h"
#include "core/BWGlobals.h"
#include "core/Preferences.h"
#include "dps/HVFont.h"
#include "dps/HVFontManager.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVButtonCell.h"
#include "panelor/controls/HVColorWell.h"
#include "panelor/controls/HVForm.h"
#include "panelor/controls/HVFormCell.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVSavePanel.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTableColumn.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVString.h"
#include "plinthar/HVPropertyList.h"

namespace {
// The order must match the pane constants used as indexes into views_: the chooser's row i takes
// title i, and setView passes the selected row straight on as the pane index. Moving a title
// without its constant would open the wrong pane.
constexpr const char* kPaneTitles[Preferences::kPaneCount] = {
    "Indexing", "Indentation", "Key Bindings", "Autosave",      "Find",
    "Build",    "Fonts & Sizes", "Miscellaneous", "Bundles", "Syntax Coloring"};

// Entry r belongs to row r of the switches made for the Indentation pane, for reading and writing
// alike. Row 4, the wrapped-line switch, is also copied to globalWrapIndent, so its place matters
// beyond this table.
constexpr const char* kIndentToggleKeys[] = {"autoInsertFor_leftCurley", "indentOnPaste", "indentSlashSlashComments",
                                             "alignConsecutiveSlashSlashComments", "indentWrappedLines"};
// The characters that may re-indent a line, in the order they are looked
// at; "{" brings "}" along.
constexpr char16_t kAutoIndentChars[] = {u'\n', u'{', u':', u'#', u';', u'@'};

// Entry r is the default behind row r of indexTime_; the titles given to that matrix in makePanel
// have to stay in the same order.
constexpr const char* kIndexKeys[] = {"IndexOnOpen", "InvalidateOnQuit", "UpdateOnSave"};

// Rows of the miscellaneous switches; row 1 has no setting of its own.
constexpr const char* kMiscTitles[] = {"Select whole name in Find File", "Context help",
                                       "Case-insensitive completion",   "Show subprojects inline",
                                       "Always ask before quitting",    "Prefer tear-off windows"};
// The null stands for the row without a setting, so a loop over these keys has to begin at row 2.
// Row 0 is left out of that loop too, since its switch shows the opposite of the stored flag.
constexpr const char* kMiscKeys[] = {"findFileSelectTail", nullptr, "caseInsensitiveCompletion", "showSubprojectsInline",
                                     "alwaysPromptWhenQuitting", "PreferTearOffWindows"};

// The factory value of a key, for fields that must never be stored empty.
std::string factoryValue(const std::string& key) {
  // The text is parsed at the first call and the table is kept for later ones.
  static const HVValue table = HVPropertyListFromString(std::string(Preferences::factoryDefaultsText()));
  auto it = table.dictionary().find(key);
  return it != table.dictionary().end() && it->second.isString() ? it->second.string() : std::string();
}

// Makes a one-column matrix of check boxes, one row per title, each row as wide as the frame and
// 22 high. Callers address a switch by its row, so the order of the titles is what ties a box to
// its key.
HVRef<HVMatrix> switches(const HVRect& frame, std::initializer_list<const char*> titles) {
  auto prototype = HVMake<HVButtonCell>();
  prototype->setButtonType(HVButtonType::Switch);
  auto m = HVMake<HVMatrix>(frame, HVMatrixMode::Highlight, HVRef<HVCell>(prototype), static_cast<int>(titles.size()), 1);
  int row = 0;
  for (const char* t : titles) m->cellAtRow(row++, 0)->setTitle(t);
  m->setCellSize({frame.size.width, 22});
  return m;
}

// Makes a field that looks like plain text on the panel: no editing, selection, bezel or
// background. Labels whose text changes later, such as the font names, are made here too and kept
// by the caller.
HVRef<HVTextField> label(const HVRect& frame, const std::string& text) {
  auto f = HVMake<HVTextField>(frame);
  f->setStringValue(text);
  f->setEditable(false);
  f->setSelectable(false);
  f->setBezeled(false);
  f->setDrawsBackground(false);
  return f;
}

HVRef<HVTextField> entry(const HVRect& frame) {
  auto f = HVMake<HVTextField>(frame);
  f->setEditable(true);
  f->setBezeled(true);
  return f;
}

// These two translate between a cell's state and a bool for the one-column switch matrices; the
// column is fixed at 0, so they do not suit the two-by-three autoIndent_ matrix.
bool on(HVMatrix* m, int row) { return m->cellAtRow(row, 0)->state() == HVOnState; }
void setOn(HVMatrix* m, int row, bool flag) { m->cellAtRow(row, 0)->setState(flag ? HVOnState : HVOffState); }
}  // namespace

// Gives null for an index outside the views made so far, which includes every index before
// makePanel has run. _setView relies on this to find out whether there is an old pane to take
// away.
HVView* Preferences::paneView(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < views_.size() ? views_[static_cast<std::size_t>(index)].get()
                                                                       : nullptr;
}
// The tools form holds its entries in the order they are added in makePanel, Editor first and
// Debugger second. Both accessors give null while the panel has not been made.
HVFormCell* Preferences::editCell() const { return tools_ ? tools_->cellAtIndex(0) : nullptr; }
HVFormCell* Preferences::debuggerCell() const { return tools_ ? tools_->cellAtIndex(1) : nullptr; }

// The panel is built at the first call. Later calls bring the same window forward without running
// fillControls again. The first pane is chosen through _setView so that the chooser and the
// visible view agree from the start.
void Preferences::showPanel(HVObject*) {
  if (!window_) {
    makePanel();
    _setView(IndexingPane);
    window_->setFrameAutosaveName("PreferencesWindow");
  }
  window_->makeKeyAndOrderFront(nullptr);
}

// Builds the window, the chooser and all the panes, then connects the controls and fills them. The
// fields set here are used unchecked by the writers, so those may not run before this has
// finished.
void Preferences::makePanel() {
  window_ = HVPanel::create(HVMakeRect(200, 200, 580, 330), HVTitledWindowMask | HVClosableWindowMask);
  window_->setTitle("Preferences");
  window_->setDelegate(this);
  HVView* content = window_->contentView();

  auto prototype = HVMake<HVButtonCell>();
  prototype->setButtonType(HVButtonType::PushOnPushOff);
  chooser_ = HVMake<HVMatrix>(HVMakeRect(10, 10, 140, 310), HVMatrixMode::Radio, HVRef<HVCell>(prototype), kPaneCount, 1);
  chooser_->setCellSize({140, 29});
  chooser_->setIntercellSpacing({0, 2});
  for (int i = 0; i < kPaneCount; ++i) chooser_->cellAtRow(i, 0)->setTitle(kPaneTitles[i]);
  chooser_->setTarget(this);
  chooser_->setAction(HVSelector("setView:"));
  content->addSubview(chooser_);

  const HVRect paneFrame = HVMakeRect(160, 10, 410, 310);
  // One empty view per pane, in index order and with the same frame. They stay outside the window
  // until _setView puts the chosen one in, so the code below must reach them through views_ and
  // not through the content view.
  for (int i = 0; i < kPaneCount; ++i) views_.push_back(HVMake<HVView>(paneFrame));

  // Indexing.
  HVView* indexing = views_[IndexingPane].get();
  indexTime_ = switches(HVMakeRect(10, 220, 380, 70), {"Index when a project opens", "Invalidate the index on quit",
                                                         "Update the index on save"});
  indexing->addSubview(indexTime_);
  indexing->addSubview(label(HVMakeRect(10, 180, 160, 20), "Index server host:"));
  hostname_ = entry(HVMakeRect(170, 180, 220, 22));
  indexing->addSubview(hostname_);
  // The order of the project browser's symbols: as in the file, by name, by kind and name.
  indexing->addSubview(label(HVMakeRect(10, 140, 200, 20), "Browser lists symbols:"));
  {
    auto radio = HVMake<HVButtonCell>();
    radio->setButtonType(HVButtonType::Radio);
    browserSort_ = HVMake<HVMatrix>(HVMakeRect(10, 66, 380, 70), HVMatrixMode::Radio, HVRef<HVCell>(radio), 3, 1);
    browserSort_->setCellSize({380, 22});
    const char* titles[] = {"In file order", "By name", "By kind, then name"};
    for (int r = 0; r < 3; ++r) {
      browserSort_->cellAtRow(r, 0)->setTitle(titles[r]);
      // The tag equals the row and is the number stored under BrowserSort: 0 for file order, 1 for
      // name, 2 for kind and name. Reordering the titles would change the meaning of values
      // already stored.
      browserSort_->cellAtRow(r, 0)->setTag(r);
    }
    indexing->addSubview(browserSort_);
  }

  // Fonts and sizes.
  HVView* fonts = views_[FontsAndSizesPane].get();
  fonts->addSubview(label(HVMakeRect(10, 270, 120, 20), "Plain text font:"));
  plainFont_ = label(HVMakeRect(130, 270, 260, 20), "");
  fonts->addSubview(plainFont_);
  fonts->addSubview(label(HVMakeRect(10, 245, 120, 20), "Rich text font:"));
  richFont_ = label(HVMakeRect(130, 245, 260, 20), "");
  fonts->addSubview(richFont_);
  // One button for each font row, placed by its y and told apart by its action. No reference is
  // kept, as the buttons are not read or changed afterwards.
  for (auto [y, action] : {std::pair{266.0, "setPlainTextFont:"}, std::pair{241.0, "setRichTextFont:"}}) {
    auto b = HVMake<HVButton>(HVMakeRect(320, y, 70, 26));
    b->setTitle("Set...");
    b->setTarget(this);
    b->setAction(HVSelector(action));
    fonts->addSubview(b);
  }
  // Adds a title and a colour well on one line and returns the well, so that the caller can keep
  // it for filling and reading. The well sits 4 points below the title's y because it is 28 high
  // against the label's 20.
  auto well = [&](double y, const char* title, const char* action) {
    fonts->addSubview(label(HVMakeRect(10, y, 120, 20), title));
    auto w = HVMake<HVColorWell>(HVMakeRect(130, y - 4, 50, 28));
    w->setTarget(this);
    w->setAction(HVSelector(action));
    fonts->addSubview(w);
    return w;
  };
  fgWell_ = well(205, "Text:", "setFGColor:");
  bgWell_ = well(170, "Background:", "setBGColor:");
  selWell_ = well(135, "Selection:", "setSelColor:");
  fonts->addSubview(label(HVMakeRect(10, 90, 220, 20), "Tear-off windows, columns:"));
  cols_ = entry(HVMakeRect(230, 90, 60, 22));
  fonts->addSubview(label(HVMakeRect(10, 60, 220, 20), "Tear-off windows, rows:"));
  rows_ = entry(HVMakeRect(230, 60, 60, 22));
  // Both size fields share one action, which reads and checks the two values together. They send
  // it directly and are therefore not in the changedState list further down.
  for (auto* f : {cols_.get(), rows_.get()}) {
    f->setTarget(this);
    f->setAction(HVSelector("setTearOffWinSize:"));
    fonts->addSubview(HVRef<HVView>(f));
  }

  // Indentation.
  {
    HVView* indent = views_[IndentationPane].get();
    indent1_ = HVMake<HVForm>(HVMakeRect(10, 250, 250, 54));
    indent1_->addEntry("Spaces per level:");
    indent1_->addEntry("Brace indent:");
    indent2_ = HVMake<HVForm>(HVMakeRect(10, 222, 250, 26));
    indent2_->addEntry("Wrapped-line indent:");
    indentToggles_ = switches(HVMakeRect(10, 100, 380, 115),
                              {"Insert the closing brace after \"{\"", "Indent pasted text", "Indent // comments",
                               "Align consecutive // comments", "Indent wrapped lines"});
    indent->addSubview(label(HVMakeRect(10, 72, 260, 20), "Re-indent the line on typing:"));
    // Two rows of three switches. Index i goes to row i / 3 and column i % 3, so ";" at index 4
    // lands in row 1, column 1.
    autoIndent_ = HVMake<HVMatrix>(HVMakeRect(10, 20, 380, 46), HVMatrixMode::Highlight, HVRef<HVCell>([] {
      auto c = HVMake<HVButtonCell>();
      c->setButtonType(HVButtonType::Switch);
      return c;
    }()), 2, 3);
    autoIndent_->setCellSize({120, 22});
    const char* titles[] = {"Return", "{ }", ":", "#", ";", "@"};
    for (int i = 0; i < 6; ++i) {
      autoIndent_->cellAtRow(i / 3, i % 3)->setTitle(titles[i]);
      // The character itself is the cell's tag. Filling and storing get the default's name from
      // the tag, so they do not depend on which cell stands where.
      autoIndent_->cellAtRow(i / 3, i % 3)->setTag(kAutoIndentChars[i]);
    }
    for (auto* v : std::initializer_list<HVView*>{indent1_.get(), indent2_.get(), indentToggles_.get(), autoIndent_.get()})
      indent->addSubview(HVRef<HVView>(v));
    auto example = HVMake<HVButton>(HVMakeRect(280, 262, 110, 24));
    example->setTitle("Example...");
    example->setTarget(this);
    example->setAction(HVSelector("showIndentationExample:"));
    indent->addSubview(example);
  }

  // Key bindings: the Tab key inserts a tab, indents at the line's start,
  // or indents anywhere on the line.
  {
    auto radio = HVMake<HVButtonCell>();
    radio->setButtonType(HVButtonType::Radio);
    // The three rows are stored as two defaults: the row number decides both TabKeyAction and
    // tabIndentsAnywhereOnLine, as keyBindingsChangedState works out.
    tab_ = HVMake<HVMatrix>(HVMakeRect(10, 200, 380, 70), HVMatrixMode::Radio, HVRef<HVCell>(radio), 3, 1);
    tab_->setCellSize({380, 22});
    tab_->cellAtRow(0, 0)->setTitle("Tab inserts a tab");
    tab_->cellAtRow(1, 0)->setTitle("Tab indents at the start of a line");
    tab_->cellAtRow(2, 0)->setTitle("Tab indents anywhere on the line");
    views_[KeyBindingsPane]->addSubview(label(HVMakeRect(10, 275, 200, 20), "Tab key:"));
    views_[KeyBindingsPane]->addSubview(tab_);
  }

  // Find.
  HVView* find = views_[FindPane].get();
  // The rows of these three matrices must keep the order of the key lists in findSwitches, which
  // pairs key r with row r.
  tink_ = switches(HVMakeRect(10, 245, 380, 46), {"Find wraps around", "Beep when a find wraps"});
  isearch_ = switches(HVMakeRect(10, 160, 380, 70), {"Incremental search allows newlines",
                                                     "Incremental search ignores case", "Use the small search panel"});
  clickToFind_ = switches(HVMakeRect(10, 120, 380, 22), {"Order language-based finds by type"});
  for (auto* m : {tink_.get(), isearch_.get(), clickToFind_.get()}) find->addSubview(HVRef<HVView>(m));

  // Build.
  HVView* build = views_[BuildPane].get();
  sounds_ = HVMake<HVForm>(HVMakeRect(10, 230, 380, 54));
  sounds_->addEntry("Success sound:");
  sounds_->addEntry("Failure sound:");
  build->addSubview(sounds_);
  buildOptions_ = switches(HVMakeRect(10, 190, 380, 22), {"Confirm before cleaning"});
  build->addSubview(buildOptions_);

  // Autosave: 5 to 120 seconds, 121 for none.
  HVView* autosave = views_[AutosavePane].get();
  autosave->addSubview(label(HVMakeRect(10, 275, 300, 20), "Save a backup of edited files every:"));
  slider_ = HVMake<HVSlider>(HVMakeRect(10, 240, 380, 24));
  // Whole seconds run from 5 to 120; the extra step at 121 gives "off" a position of its own at
  // the right end. The span of 116 is used again when the label is placed under the knob, so
  // change both together.
  slider_->setMinValue(5);
  slider_->setMaxValue(121);
  autosave->addSubview(slider_);
  autosaveText_ = label(HVMakeRect(10, 215, 80, 20), "");
  autosave->addSubview(autosaveText_);
  projectAutosave_ = switches(HVMakeRect(10, 140, 380, 46), {"Save projects automatically", "Delete backup files"});
  autosave->addSubview(projectAutosave_);

  // Syntax colouring: the controls are filled when the pane is first shown.
  {
    HVView* syntax = views_[SyntaxColoringPane].get();
    // Makes a button of the given type, wires it to this object and adds it to the pane. The
    // result is kept for the ones whose state is read or changed later; Revert and Apply need no
    // field.
    auto button = [&](const HVRect& frame, const char* title, const char* action, HVButtonType type) {
      auto b = HVMake<HVButton>(frame);
      b->setButtonType(type);
      b->setTitle(title);
      b->setTarget(this);
      b->setAction(HVSelector(action));
      syntax->addSubview(b);
      return b;
    };
    syntaxSwitch_ = button(HVMakeRect(10, 270, 380, 22), "Colour the syntax of source files", "setUseSyntaxColoring:",
                           HVButtonType::Switch);
    syntax->addSubview(label(HVMakeRect(10, 232, 90, 20), "Token type:"));
    tokensPopup_ = HVMake<HVPopUpButton>(HVMakeRect(100, 228, 200, 26));
    tokensPopup_->setTarget(this);
    tokensPopup_->setAction(HVSelector("changeTokenType:"));
    syntax->addSubview(tokensPopup_);
    tokenGeneric_ = button(HVMakeRect(10, 195, 380, 22), "Use the plain text font and colour",
                           "setUseGenericAttributes:", HVButtonType::Switch);
    syntax->addSubview(label(HVMakeRect(10, 160, 90, 20), "Colour:"));
    tokenWell_ = HVMake<HVColorWell>(HVMakeRect(100, 156, 50, 28));
    tokenWell_->setTarget(this);
    tokenWell_->setAction(HVSelector("setTokenColor:"));
    syntax->addSubview(tokenWell_);
    syntax->addSubview(label(HVMakeRect(10, 125, 90, 20), "Font:"));
    tokenFont_ = label(HVMakeRect(100, 125, 210, 20), "");
    syntax->addSubview(tokenFont_);
    tokenSetFont_ = button(HVMakeRect(320, 121, 70, 26), "Set...", "setTokenFont:", HVButtonType::MomentaryPush);
    button(HVMakeRect(210, 20, 85, 28), "Revert", "resetSyntaxAttributes:", HVButtonType::MomentaryPush);
    button(HVMakeRect(305, 20, 85, 28), "Apply", "applySyntaxAttributes:", HVButtonType::MomentaryPush);
  }

  // Bundles.
  {
    HVView* bundles = views_[BundlesPane].get();
    bundles->addSubview(label(HVMakeRect(10, 280, 390, 20), "Bundles loaded at the next start:"));
    auto scroll = HVMake<HVScrollView>(HVMakeRect(10, 60, 390, 215));
    bundlesTable_ = HVMake<HVTableView>(HVMakeRect(0, 0, 390, 215));
    auto column = HVMake<HVTableColumn>("path");
    column->setWidth(370);
    bundlesTable_->addTableColumn(column);
    scroll->setDocumentView(bundlesTable_);
    scroll->setHasVerticalScroller(true);
    bundles->addSubview(scroll);
    for (auto [x, title, action] : {std::tuple{215.0, "Add...", "addBundles:"}, std::tuple{310.0, "Remove", "removeBundles:"}}) {
      auto b = HVMake<HVButton>(HVMakeRect(x, 20, 90, 28));
      b->setTitle(title);
      b->setTarget(this);
      b->setAction(HVSelector(action));
      bundles->addSubview(b);
    }
  }

  // Miscellaneous.
  HVView* misc = views_[MiscPane].get();
  misc_ = switches(HVMakeRect(10, 160, 380, 140), {kMiscTitles[0], kMiscTitles[1], kMiscTitles[2], kMiscTitles[3],
                                                   kMiscTitles[4], kMiscTitles[5]});
  // This row has no default behind it, so it is disabled rather than removed; removing it would
  // shift the rows that the other switches are found by.
  misc_->cellAtRow(1, 0)->setEnabled(false);
  misc->addSubview(misc_);
  tools_ = HVMake<HVForm>(HVMakeRect(10, 60, 380, 80));
  tools_->addEntry("Editor:");
  tools_->addEntry("Debugger:");
  tools_->addEntry("Make:");
  misc->addSubview(tools_);

  // These controls share one action, and changedState finds the writer by comparing the sender's
  // address. A control added here needs a branch there as well, or its changes are ignored.
  for (HVControl* c : std::initializer_list<HVControl*>{
           indexTime_.get(), hostname_.get(), browserSort_.get(), misc_.get(), tools_.get(), tab_.get(), tink_.get(), isearch_.get(),
           clickToFind_.get(), sounds_.get(), buildOptions_.get(), slider_.get(), projectAutosave_.get(),
           indent1_.get(), indent2_.get(), indentToggles_.get(), autoIndent_.get()}) {
    c->setTarget(this);
    c->setAction(HVSelector("changedState:"));
  }
  // Filling comes last because it touches controls from many panes, all of which must exist by
  // now.
  fillControls();
}

// Copies the defaults into the controls of every pane except three: the autosave slider is set
// when its pane is shown, and the syntax and bundle panes load their own contents on being shown.
void Preferences::fillControls() {
  for (int row = 0; row < 3; ++row) setOn(indexTime_.get(), row, isDefaultTrue(kIndexKeys[row]));
  if (auto host = getDefaultValue("ProjectServerRemoteHostname")) hostname_->setStringValue(*host);
  {
    // A stored number outside 0 to 2 selects the first row; 7, for instance, shows file order. The
    // default keeps its old value until the user picks a row.
    int sort = getDefaultIntValue("BrowserSort");
    browserSort_->selectCellAtRow(sort >= 0 && sort < 3 ? sort : 0, 0);
  }

  plainFont_->setStringValue(fontDescription(*plainTextFont()));
  richFont_->setStringValue(fontDescription(*richTextFont()));
  fgWell_->setColor(getDefaultFGColor());
  bgWell_->setColor(getDefaultBGColor());
  selWell_->setColor(getDefaultSelColor());
  // The same limits as in setTearOffWinSize, applied to what is shown: a stored 300 columns
  // appears as 200, while the default is left alone until the field is used.
  cols_->setIntValue(std::clamp(getDefaultIntValue("TearOffWinColsNum"), 5, 200));
  rows_->setIntValue(std::clamp(getDefaultIntValue("TearOffWinRowsNum"), 5, 100));

  indent1_->cellAtIndex(0)->setIntValue(getDefaultIntValue("IndentSpacesPerLevel"));
  indent1_->cellAtIndex(1)->setIntValue(getDefaultIntValue("IndentBrace"));
  indent2_->cellAtIndex(0)->setIntValue(getDefaultIntValue("WrappedLinesIndent"));
  for (int r = 0; r < 5; ++r) setOn(indentToggles_.get(), r, isDefaultTrue(kIndentToggleKeys[r]));
  for (int i = 0; i < 6; ++i) {
    HVCell* c = autoIndent_->cellAtRow(i / 3, i % 3);
    c->setState(isDefaultTrue(defaultNameForKey(static_cast<char16_t>(c->tag()))) ? HVOnState : HVOffState);
  }
  // Needs the six cells to be set already, since it reads them back. It stores the same flags
  // again and, more to the point, builds autoIndentChars_ from them.
  autoIndentCharsChanged();

  // One stored word and one flag select among three rows: "Tab" gives row 0, "Indent" gives row 2
  // with the flag set and row 1 without. Any other word leaves the selection as it is.
  std::string tab = getDefaultValue("TabKeyAction").value_or("");
  if (tab == "Tab") tab_->selectCellAtRow(0, 0);
  else if (tab == "Indent") tab_->selectCellAtRow(isDefaultTrue("tabIndentsAnywhereOnLine") ? 2 : 1, 0);
  for (auto& [m, keys] : findSwitches()) for (std::size_t r = 0; r < keys.size(); ++r) setOn(m, static_cast<int>(r), isDefaultTrue(keys[r]));
  sounds_->cellAtIndex(0)->setStringValue(getDefaultValue("SuccessSound").value_or(""));
  sounds_->cellAtIndex(1)->setStringValue(getDefaultValue("FailureSound").value_or(""));
  setOn(buildOptions_.get(), 0, isDefaultTrue("confirmMakeClean"));
  setOn(projectAutosave_.get(), 0, isDefaultTrue("AutoSaveProjects"));
  setOn(projectAutosave_.get(), 1, isDefaultTrue("DeleteBackup"));

  // The switch speaks of the whole name and the default of the tail, so the flag is turned round
  // here and again in miscChanged. A true default leaves the box off.
  setOn(misc_.get(), 0, !isDefaultTrue("findFileSelectTail"));
  for (int row = 2; row < 6; ++row) setOn(misc_.get(), row, isDefaultTrue(kMiscKeys[row]));
  editCell()->setStringValue(getDefaultValue("Editor").value_or(""));
  debuggerCell()->setStringValue(getDefaultValue("Debugger").value_or(""));
}

// The one list of which find switch belongs to which default, used by both fillControls and
// findChangedState so that reading and writing cannot drift apart. The pointers are borrowed from
// the fields and are null before the panel is made.
std::vector<std::pair<HVMatrix*, std::vector<const char*>>> Preferences::findSwitches() const {
  return {{tink_.get(), {"FindWraps", "TinkOnWrap"}},
          {isearch_.get(), {"IsearchAllowNewlines", "IsearchIgnoreCase", "UseMicroISearchPanel"}},
          {clickToFind_.get(), {"orderLanguageBasedFindsByType"}}};
}

// Gives the name of the default that says whether typing this character re-indents the line.
// Characters outside the list give an empty name, so callers should pass one of the known ones.
std::string Preferences::defaultNameForKey(char16_t c) {
  switch (c) {
    case u'\n': return "indentForKey_newline";
    case u'{': return "indentForKey_leftBrace";
    case u'}': return "indentForKey_rightBrace";
    case u':': return "indentForKey_colon";
    case u'#': return "indentForKey_pound";
    case u';': return "indentForKey_semi";
    case u'@': return "indentForKey_atSign";
    default: return "";
  }
}

// Rebuilds the set from the defaults, not from the switches, so it also works without a panel.
// With just Return and "{" turned on, the result holds three characters: the newline, "{" and "}".
void Preferences::initializeAutoIndentChars() {
  autoIndentChars_.clear();
  for (char16_t c : kAutoIndentChars)
    if (isDefaultTrue(defaultNameForKey(c))) {
      autoIndentChars_ += c;
      if (c == u'{') autoIndentChars_ += u'}';
    }
  autoIndentCharsMade_ = true;
}

// The set is built on the first question and reused afterwards, so a lookup while typing does not
// go through the defaults. A change to those defaults made elsewhere is not seen until the set is
// rebuilt.
bool Preferences::isAutoIndentChar(char16_t c) {
  if (!autoIndentCharsMade_) initializeAutoIndentChars();
  return autoIndentChars_.find(c) != std::u16string::npos;
}

// Stores the switches and then rebuilds the set. The rebuild has to follow the writes because it
// reads the defaults; the other way round it would keep the previous choice.
void Preferences::autoIndentCharsChanged() {
  for (int i = 5; i >= 0; --i) {
    HVCell* c = autoIndent_->cellAtRow(i / 3, i % 3);
    putDefaultBoolValue(defaultNameForKey(static_cast<char16_t>(c->tag())), c->state() == HVOnState);
  }
  initializeAutoIndentChars();
}

// Stores all three numbers whichever form sent the change, then refreshes the example if it is
// open.
void Preferences::indentationParametersChanged() {
  putDefaultIntValue("IndentSpacesPerLevel", indent1_->cellAtIndex(0)->intValue());
  putDefaultIntValue("IndentBrace", indent1_->cellAtIndex(1)->intValue());
  int wrap = indent2_->cellAtIndex(0)->intValue();
  putDefaultIntValue("WrappedLinesIndent", wrap);
  indentExampleText();
  // Code views are redrawn just when the wrap width differs from the one in use, so editing the
  // other two numbers does not cause a redraw here. The global is set first, so the hook already
  // finds the new width.
  if (wrap != globalWrapIndentWidth) {
    globalWrapIndentWidth = wrap;
    if (exampleHooks_.redisplayCodeViews) exampleHooks_.redisplayCodeViews();
  }
}

// The window and its text are made once and kept; later calls show them again and re-indent the
// text with the settings of the moment.
void Preferences::showIndentationExample(HVObject*) {
  if (!exampleWindow_) {
    HVRect frame = HVMakeRect(0, 0, 420, 300);
    exampleWindow_ = HVMake<HVPanel>(HVMakeRect(200, 200, 420, 300), HVTitledWindowMask | HVClosableWindowMask);
    exampleWindow_->setTitle("Indentation Example");
    // Closing must not release the window, because exampleWindow_ keeps it for the next call.
    exampleWindow_->setReleasedWhenClosed(false);
    // The hook lets the caller supply its own kind of text view; without it a plain one is used,
    // which still shows the text.
    exampleText_ = exampleHooks_.makeView ? exampleHooks_.makeView(frame) : HVMake<HVTextView>(frame);
    if (HVRef<HVFont> font = HVFont::userFixedPitchFontOfSize(0)) exampleText_->setFont(font);
    exampleText_->setBackgroundColor(HVColor::whiteColor());
    exampleText_->setDrawsBackground(true);
    // A missing resource leaves the example empty.
    std::string path = HVBundle::mainBundle()->pathForResource("indentationExample", "");
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    exampleText_->setString(HVUTF16FromUTF8(text));
    exampleText_->setEditable(false);
    exampleText_->setSelectable(false);
    auto scroll = HVMake<HVScrollView>(frame);
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(exampleText_);
    exampleWindow_->setContentView(scroll);
  }
  exampleWindow_->makeKeyAndOrderFront(nullptr);
  // This has to come after the window is ordered front, since indentExampleText returns at once
  // while the window is not visible.
  indentExampleText();
}

// Selects the whole text, lets the hook indent it, then puts the insertion point back at the
// start. The hook gets no range, so the selection is what tells it how much to indent. Nothing
// happens while the example is closed.
void Preferences::indentExampleText() {
  if (!exampleText_ || !exampleWindow_ || !exampleWindow_->isVisible()) return;
  exampleText_->setSelectedRange({0, static_cast<unsigned>(exampleText_->string().size())});
  if (exampleHooks_.indent) exampleHooks_.indent(exampleText_.get());
  exampleText_->setSelectedRange({0, 0});
}

void Preferences::indentationTogglesChanged() {
  for (int r = 0; r < 5; ++r) putDefaultBoolValue(kIndentToggleKeys[r], on(indentToggles_.get(), r));
  globalWrapIndent = on(indentToggles_.get(), 4);
}

// The seconds between backups, or -1 when they are turned off. The delay alone is not enough to go
// by, since turning the slider to "off" stores 121 there.
int Preferences::backupInterval() { return isDefaultTrue("AutosaveEnabled") ? getDefaultIntValue("AutosaveDelay") : -1; }
bool Preferences::isearchIgnoreCase() { return isDefaultTrue("IsearchIgnoreCase"); }
bool Preferences::allowNewlinesInIsearch() { return isDefaultTrue("IsearchAllowNewlines"); }

// Row 0 stores "Tab" and false, row 1 "Indent" and false, row 2 "Indent" and true. With no row
// selected nothing is written, so the earlier choice survives.
void Preferences::keyBindingsChangedState() {
  int r = tab_->selectedRow();
  if (r < 0) return;
  putDefaultValue("TabKeyAction", r == 0 ? "Tab" : "Indent");
  putDefaultBoolValue("tabIndentsAnywhereOnLine", r == 2);
}

void Preferences::findChangedState() {
  for (auto& [m, keys] : findSwitches())
    for (std::size_t r = 0; r < keys.size(); ++r) putDefaultBoolValue(keys[r], on(m, static_cast<int>(r)));
}

void Preferences::buildOptionsChangedState() {
  putDefaultValue("SuccessSound", sounds_->cellAtIndex(0)->stringValue());
  putDefaultValue("FailureSound", sounds_->cellAtIndex(1)->stringValue());
  putDefaultBoolValue("confirmMakeClean", on(buildOptions_.get(), 0));
}

// Writes the number or "Disabled" and moves the label under the slider's knob. Zero and negative
// values count as disabled. The slider itself moves only if asked, so that a value which came from
// the slider is not set on it again.
void Preferences::revertAutosave(int value, bool moveSlider) {
  autosaveText_->setStringValue("");
  if (value > 0) {
    autosaveText_->setStringValue(HVFormat("%d", value));
    autosaveText_->setTextColor(HVColor::blackColor());
  } else {
    autosaveText_->setStringValue("Disabled");
    autosaveText_->setTextColor(HVColor::darkGrayColor());
  }
  // The label has to take its new size before its width is read below; otherwise it would be
  // centred by the width of the previous text.
  autosaveText_->sizeToFit();
  if (moveSlider) slider_->setDoubleValue(value > 0 ? value : 121);
  // The fraction of the knob's travel: 5 gives 0, 63 gives 0.5 and disabled gives 1. The knob's
  // centre travels the slider's width less one knob. With a width of 380, a knob of 20 and a label
  // of 30, the value 63 gives 180 - 15 + 10 = 175, which puts the label's middle at 190, half of
  // 380.
  double f = value > 0 ? (value - 5) / 116.0 : 1.0;
  double knob = slider_->knobThickness();
  double width = slider_->frame().size.width;
  double labelWidth = autosaveText_->frame().size.width;
  int x = static_cast<int>(knob / 2 + static_cast<int>(static_cast<int>((width - knob) * f) - labelWidth / 2));
  autosaveText_->setFrameOrigin({slider_->frame().origin.x + x, slider_->frame().origin.y - 24});
  views_[AutosavePane]->setNeedsDisplay(true);
}

void Preferences::updateAutosaveText(bool shown) {
  if (shown) revertAutosave(backupInterval(), true);
}

void Preferences::autosaveChangedState() {
  // The fraction is cut off, so 120.9 still means 120 seconds and nothing short of the very end
  // turns autosave off.
  int v = static_cast<int>(slider_->doubleValue());
  // The label gets -1 for "off", but the defaults below get the raw 121 together with a false
  // AutosaveEnabled, and backupInterval turns that pair back into -1.
  revertAutosave(v < 121 ? v : -1, false);
  putDefaultIntValue("AutosaveDelay", v);
  putDefaultBoolValue("AutosaveEnabled", v < 121);
  putDefaultBoolValue("AutoSaveProjects", on(projectAutosave_.get(), 0));
  putDefaultBoolValue("DeleteBackup", on(projectAutosave_.get(), 1));
}

// The chooser's action. A sender that is not a matrix is ignored, and a matrix without a selection
// is expected to give a row that _setView rejects.
void Preferences::setView(HVObject* sender) {
  if (auto* m = dynamic_cast<HVMatrix*>(sender)) _setView(m->selectedRow());
}

// Swaps the visible pane and brings the chooser into line with it. An index out of range, or a
// call before the window exists, changes nothing.
void Preferences::_setView(int index) {
  if (index < 0 || index >= kPaneCount || !window_) return;
  // The old view must be taken out before currentPane_ is overwritten, as that index is how it is
  // found. It stays alive in views_ and keeps its controls' state.
  if (HVView* old = paneView(currentPane_)) {
    if (currentPane_ == AutosavePane) updateAutosaveText(false);
    old->removeFromSuperview();
  }
  currentPane_ = index;
  window_->contentView()->addSubview(views_[static_cast<std::size_t>(index)]);
  chooser_->selectCellAtRow(index, 0);
  // The three panes that load on being shown do so here: autosave rereads its interval and the
  // bundle list its paths at each visit, while syntax colouring is set up at the first visit only,
  // so that unapplied edits survive a change of pane.
  if (index == AutosavePane) updateAutosaveText(true);
  if (index == SyntaxColoringPane) installSyntaxColoringView(true);
  if (index == BundlesPane) initBundles(true);
  views_[static_cast<std::size_t>(index)]->setNeedsDisplay(true);
}

// Sends a change to the writer for the control's group. A writer stores its whole group, so
// controls of one pane can share a branch; a sender that matches none is ignored.
void Preferences::changedState(HVObject* sender) {
  if (sender == indexTime_.get() || sender == hostname_.get()) indexingParametersChanged();
  else if (sender == browserSort_.get()) browserSortParamtersChanged();
  else if (sender == misc_.get()) miscChanged();
  else if (sender == tools_.get()) toolsChangedState();
  else if (sender == tab_.get()) keyBindingsChangedState();
  else if (sender == indentToggles_.get()) indentationTogglesChanged();
  else if (sender == indent1_.get() || sender == indent2_.get()) indentationParametersChanged();
  else if (sender == autoIndent_.get()) autoIndentCharsChanged();
  else if (sender == tink_.get() || sender == isearch_.get() || sender == clickToFind_.get()) findChangedState();
  else if (sender == slider_.get() || sender == projectAutosave_.get()) autosaveChangedState();
  else if (sender == sounds_.get() || sender == buildOptions_.get()) buildOptionsChangedState();
}

void Preferences::indexingParametersChanged() {
  for (int row = 0; row < 3; ++row) putDefaultBoolValue(kIndexKeys[row], on(indexTime_.get(), row));
  putDefaultValue("ProjectServerRemoteHostname", hostname_->stringValue());
}

// Stores the order before calling the hook, so that a hook which consults the default finds the
// new value. Without a selected cell, file order is stored.
void Preferences::browserSortParamtersChanged() {
  HVCell* cell = browserSort_->selectedCell();
  putDefaultIntValue("BrowserSort", cell ? cell->tag() : 0);
  if (resortSymbols_) resortSymbols_();
}

void Preferences::miscChanged() {
  putDefaultBoolValue("findFileSelectTail", !on(misc_.get(), 0));
  putDefaultBoolValue("caseInsensitiveCompletion", on(misc_.get(), 2));
  // This default is written only when the switch really differs from it, unlike the others here,
  // which are written on every change in the matrix.
  if (isDefaultTrue("showSubprojectsInline") != on(misc_.get(), 3))
    putDefaultBoolValue("showSubprojectsInline", on(misc_.get(), 3));
  putDefaultBoolValue("alwaysPromptWhenQuitting", on(misc_.get(), 4));
  putDefaultBoolValue("PreferTearOffWindows", on(misc_.get(), 5));
}

// An emptied field gets the factory value back rather than being stored
// empty: the editor and the debugger must always name something.
void Preferences::toolsChangedState() {
  for (auto [cell, key] : {std::pair{editCell(), "Editor"}, std::pair{debuggerCell(), "Debugger"}}) {
    if (cell->stringValue().empty()) cell->setStringValue(factoryValue(key));
    putDefaultValue(key, cell->stringValue());
  }
}

// Holds columns to 5 to 200 and rows to 5 to 100. Entering 3 and 150 stores 5 and 100 and puts
// those numbers in the fields, so the user sees what was kept; a field already in range is not
// touched.
void Preferences::setTearOffWinSize(HVObject*) {
  int cols = cols_->intValue(), rows = rows_->intValue();
  int c = std::clamp(cols, 5, 200), r = std::clamp(rows, 5, 100);
  putDefaultIntValue("TearOffWinColsNum", c);
  putDefaultIntValue("TearOffWinRowsNum", r);
  if (c != cols) cols_->setIntValue(c);
  if (r != rows) rows_->setIntValue(r);
}

void Preferences::setFGColorAction(HVObject*) { setFGColor(fgWell_->color()); }
void Preferences::setBGColorAction(HVObject*) { setBGColor(bgWell_->color()); }
void Preferences::setSelColorAction(HVObject*) { setSelColor(selWell_->color()); }

void Preferences::installSyntaxColoringView(bool shown) {
  if (!shown || syntaxPaneInstalled_ || !window_) return;
  // The flag has to be set before changeTokenType is called below, because that method returns at
  // once while the flag is false and the controls would stay blank.
  syntaxPaneInstalled_ = true;
  newSyntaxAttributes();
  syntaxSwitch_->setState(isDefaultTrue("UseSyntaxColoring") ? HVOnState : HVOffState);
  tokensPopup_->removeAllItems();
  // The popup's items follow the order of syntax_, and the selected index is later used on
  // working_; the two lists must therefore keep the same order.
  for (const BWTokenAttributes& r : syntax_) tokensPopup_->addItemWithTitle(r.type);
  tokensPopup_->selectItemAtIndex(0);
  changeTokenType();
}

// Shows the selected type's record from working_ in the controls. It runs on a new choice in the
// popup and also after edits that alter more than one control. A missing selection leaves the
// controls as they are.
void Preferences::changeTokenType(HVObject*) {
  if (!syntaxPaneInstalled_) return;
  int type = tokensPopup_->indexOfSelectedItem();
  if (type < 0 || static_cast<std::size_t>(type) >= working_.size()) return;
  const BWTokenAttributes& r = working_[static_cast<std::size_t>(type)];
  tokenGeneric_->setState(r.useGeneric ? HVOnState : HVOffState);
  tokenWell_->setColor(r.color);
  // A record may have no font of its own; the plain text font is then shown in its place without
  // being stored in the record.
  HVRef<HVFont> font = r.font ? r.font : plainTextFont();
  tokenFont_->setStringValue(HVFormat("%@ %3.1f", font->displayName(), font->pointSize()));
  // Colour and font cannot be edited while the type uses the general attributes, so the two
  // controls follow the switch.
  tokenWell_->setEnabled(!r.useGeneric);
  tokenSetFont_->setEnabled(!r.useGeneric);
}

// Passes the colour on for the selected type, then lets the window's edited mark follow edited_.
// Token edits wait for Apply, unlike most of the other panes, and the mark shows that something is
// pending.
void Preferences::tokenColorAction(HVObject*) {
  setTokenColor(tokensPopup_->indexOfSelectedItem(), tokenWell_->color());
  window_->setDocumentEdited(edited_);
}

void Preferences::useGenericAttributesAction(HVObject*) {
  setUseGenericAttributes(tokensPopup_->indexOfSelectedItem(), tokenGeneric_->state() == HVOnState);
  // Shows the record again because the switch also decides whether the well and the font button
  // can be used.
  changeTokenType();
  window_->setDocumentEdited(edited_);
}

void Preferences::useSyntaxColoringAction(HVObject*) { setUseSyntaxColoring(syntaxSwitch_->state() == HVOnState); }

void Preferences::applySyntaxAttributesAction(HVObject*) {
  applySyntaxAttributes();
  window_->setDocumentEdited(false);
}

void Preferences::resetSyntaxAttributesAction(HVObject*) {
  resetSyntaxAttributes();
  // The controls still show the edits that were dropped, so they are filled again from working_
  // once the reset is done.
  changeTokenType();
  window_->setDocumentEdited(false);
}

// Loads the list afresh from the defaults each time the pane is shown. Entries that are not
// strings are skipped, and so they disappear from the defaults at the next storeBundles. A missing
// or wrong value gives an empty list.
void Preferences::initBundles(bool shown) {
  if (!shown || !bundlesTable_) return;
  bundles_.clear();
  HVValue list = getDefaultObjectValue("BundlesLoadedAtLaunch");
  if (list.isArray())
    for (const HVValue& v : list.array())
      if (v.isString()) bundles_.push_back(v.string());
  bundlesTable_->setDataSource(this);
  bundlesTable_->setDelegate(this);
  bundlesTable_->reloadData();
}

// Writes the whole list, not just the change, and then has the table ask for its rows again. Every
// edit of bundles_ ends here, so the table and the default stay in step.
void Preferences::storeBundles() {
  HVArray out(bundles_.begin(), bundles_.end());
  putDefaultObjectValue("BundlesLoadedAtLaunch", HVValue(std::move(out)));
  if (bundlesTable_) bundlesTable_->reloadData();
}

void Preferences::addBundles(HVObject*) {
  auto panel = HVMake<HVOpenPanel>();
  panel->setAllowsMultipleSelection(true);
  panel->setCanChooseDirectories(false);
  panel->setCanChooseFiles(true);
  if (panel->runModalForTypes({"bundle"}) == HVOKButton) addBundlePaths(panel->filenames());
}

// Adds the paths at the end in the given order, without looking for ones already listed, and
// stores the result. It is kept apart from the open panel, so paths can be added without one.
void Preferences::addBundlePaths(const std::vector<std::string>& paths) {
  bundles_.insert(bundles_.end(), paths.begin(), paths.end());
  storeBundles();
}

void Preferences::removeBundles(HVObject*) {
  int row = bundlesTable_ ? bundlesTable_->selectedRow() : -1;
  // The selection is checked against the current list, since erasing with -1 or a row past the end
  // would be undefined.
  if (row < 0 || static_cast<std::size_t>(row) >= bundles_.size()) return;
  bundles_.erase(bundles_.begin() + row);
  storeBundles();
}

int Preferences::numberOfRowsInTableView(HVTableView* table) {
  return table == bundlesTable_.get() ? static_cast<int>(bundles_.size()) : 0;
}

HVValue Preferences::tableViewObjectValue(HVTableView* table, HVTableColumn*, int row) {
  if (table != bundlesTable_.get() || row < 0 || static_cast<std::size_t>(row) >= bundles_.size()) return HVValue("");
  return HVValue(bundles_[static_cast<std::size_t>(row)]);
}

// An edit in the table replaces the path in place and is stored at once. Values that are not
// strings, and rows outside the list, are dropped without a change.
void Preferences::tableViewSetObjectValue(HVTableView* table, const HVValue& value, HVTableColumn*, int row) {
  if (table != bundlesTable_.get() || row < 0 || static_cast<std::size_t>(row) >= bundles_.size() || !value.isString())
    return;
  bundles_[static_cast<std::size_t>(row)] = value.string();
  storeBundles();
}

void Preferences::openFontPanel(int kind, const HVRef<HVFont>& font) {
  // changeFont is called later and does not say what the font is for, so the purpose is noted
  // here: 0 for plain text, 1 for rich text, 2 for the selected token type. It must be set before
  // the font panel opens.
  fontKind_ = kind;
  window_->makeFirstResponder(window_.get());
  HVFontManager& manager = HVFontManager::sharedFontManager();
  manager.setSelectedFont(font, false);
  manager.orderFrontFontPanel(this);
}

void Preferences::setPlainTextFontAction(HVObject*) { openFontPanel(0, plainTextFont()); }
void Preferences::setRichTextFontAction(HVObject*) { openFontPanel(1, richTextFont()); }

void Preferences::setTokenFontAction(HVObject*) {
  int type = tokensPopup_->indexOfSelectedItem();
  if (type < 0 || static_cast<std::size_t>(type) >= working_.size()) return;
  const HVRef<HVFont>& font = working_[static_cast<std::size_t>(type)].font;
  openFontPanel(2, font ? font : plainTextFont());
}

// Takes the font panel's choice by having the manager convert the font now in use, then stores it
// and updates the matching label. If the conversion gives nothing, font and label stay as they
// were.
void Preferences::changeFont(HVObject*) {
  HVFontManager& manager = HVFontManager::sharedFontManager();
  if (fontKind_ == 0 || fontKind_ == 1) {
    HVRef<HVFont> font = manager.convertFont(fontKind_ == 0 ? plainTextFont() : richTextFont());
    if (!font) return;
    if (fontKind_ == 0) setPlainTextFont(font);
    else setRichTextFont(font);
    (fontKind_ == 0 ? plainFont_ : richFont_)->setStringValue(fontDescription(*font));
    return;
  }
  // The type is read when the font changes, not when the font panel was opened. If the user picks
  // another token type meanwhile, the new font goes to that one.
  int type = tokensPopup_->indexOfSelectedItem();
  if (type < 0 || static_cast<std::size_t>(type) >= working_.size()) return;
  HVRef<HVFont> current = working_[static_cast<std::size_t>(type)].font;
  // A type without its own font starts from the plain text font, the same one the label and the
  // font panel showed for it.
  HVRef<HVFont> font = manager.convertFont(current ? current : plainTextFont());
  if (!font) return;
  setTokenFont(type, font);
  tokenFont_->setStringValue(HVFormat("%@ %3.1f", font->displayName(), font->pointSize()));
  window_->setDocumentEdited(edited_);
}
