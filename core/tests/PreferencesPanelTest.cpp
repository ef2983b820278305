/*
 * Drives a Preferences panel as its user would and checks it against the user defaults in both
 * directions: stored values must show in the controls, and a changed control must reach the
 * defaults once its action is sent. Tests that need certain settings store them before making a
 * panel, and several make a second panel to prove that a value was stored and not just kept in a
 * control. Edits on the syntax pane are the exception, since they wait for Apply. Callbacks handed
 * to the panel record what it tells the rest of the program to update.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/BWDefaults.h"
#include "core/BWGlobals.h"
#include "core/Preferences.h"
#include "dps/HVFontManager.h"
#include "panelor/HVEvent.h"
#include "panelor/controls/HVCell.h"
#include "panelor/tests/PanelorTestSupport.h"
#include "plinthar/HVUserDefaults.h"
#include "testsupport/HVTestScreenshot.h"

namespace {
class PreferencesPanelTest : public PanelorTest {
 protected:
  // Each call makes a separate Preferences object, so calling it again shows what the defaults
  // hold and not what was typed into an earlier panel.
  HVRef<Preferences> shownPanel() {
    HVRef<Preferences> p = Preferences::create();
    p->showPanel();
    app_->updateWindows();
    return p;
  }
  // What the control's user does: the change, then the control's action.
  static void send(HVControl* c) { c->sendAction(c->action(), c->target()); }
  // Changes only the state of the cell in column 0; nothing is stored until send() runs the
  // matrix's action.
  static void setRow(HVMatrix* m, int row, bool flag) { m->cellAtRow(row, 0)->setState(flag ? HVOnState : HVOffState); }
  static bool row(HVMatrix* m, int r) { return m->cellAtRow(r, 0)->state() == HVOnState; }
  // The point is given in the view's own coordinates and converted to the window's, which
  // injectMouse takes. Press and release are both queued before either is delivered, so a control
  // that tracks the mouse after the press finds the release waiting.
  void click(HVWindow* w, HVView* v, HVPoint at) {
    HVPoint p = v->convertPointToView(at, nullptr);
    server_->injectMouse(w->windowNumber(), HVEventType::LeftMouseDown, p, 0, 1);
    server_->injectMouse(w->windowNumber(), HVEventType::LeftMouseUp, p, 0, 1);
    // The time limit of 0 means the loop doesn't wait: it ends as soon as the queue is empty.
    while (HVRef<HVEvent> e = app_->nextEventMatchingMask(HVAnyEventMask, 0, HVDefaultRunLoopMode, true))
      app_->sendEvent(e.get());
  }
};

// Ties one defaults key to the row of the switch that shows it.
struct SwitchCase {
  const char* key;
  int row;
  // True when the switch is on while the key is NO, as for findFileSelectTail.
  bool inverted;
};
struct MatrixCases {
  // A pointer to the getter and not a matrix, so the table can be built before there is a panel
  // and used on a new panel in each round.
  HVMatrix* (Preferences::*matrix)() const;
  std::vector<SwitchCase> cases;
};
}  // namespace

TEST_F(PreferencesPanelTest, FirstShowMakesThePanelWithTheIndexingPane) {
  HVRef<Preferences> p = Preferences::create();
  // Until the first showPanel no pane is chosen, which is reported as -1.
  EXPECT_EQ(p->currentPane(), -1);
  p->showPanel();
  ASSERT_NE(p->preferencesWindow(), nullptr);
  EXPECT_EQ(p->currentPane(), Preferences::IndexingPane);
  EXPECT_TRUE(p->preferencesWindow()->isVisible());
  EXPECT_EQ(p->paneView(Preferences::IndexingPane)->superview(), p->preferencesWindow()->contentView());
  HVPanel* first = p->preferencesWindow();
  // Showing again must bring back the same window; a new one would leave the first panel behind.
  p->showPanel();
  EXPECT_EQ(p->preferencesWindow(), first);
}

TEST_F(PreferencesPanelTest, ClickingThePaneListSwitchesPanes) {
  HVRef<Preferences> p = shownPanel();
  HVMatrix* chooser = p->paneChooser();
  // The pane constants double as row numbers of the chooser, so the two orders must agree.
  HVRect cell = chooser->cellFrameAtRow(Preferences::MiscPane, 0);
  click(p->preferencesWindow(), chooser, {cell.origin.x + 20, cell.origin.y + cell.size.height / 2});
  EXPECT_EQ(p->currentPane(), Preferences::MiscPane);
  // The old pane has to leave the content view, or both panes would lie on top of each other.
  EXPECT_EQ(p->paneView(Preferences::IndexingPane)->superview(), nullptr);
  EXPECT_EQ(p->paneView(Preferences::MiscPane)->superview(), p->preferencesWindow()->contentView());
}

TEST_F(PreferencesPanelTest, SwitchesShowAndWriteTheirSettings) {
  // Row numbers must follow the layout of each matrix. Row 1 of miscMatrix has no entry, so that
  // switch is neither checked nor flipped here.
  const MatrixCases table[] = {
      {&Preferences::indexTime, {{"IndexOnOpen", 0, false}, {"InvalidateOnQuit", 1, false}, {"UpdateOnSave", 2, false}}},
      {&Preferences::miscMatrix,
       {{"findFileSelectTail", 0, true},
        {"caseInsensitiveCompletion", 2, false},
        {"showSubprojectsInline", 3, false},
        {"alwaysPromptWhenQuitting", 4, false},
        {"PreferTearOffWindows", 5, false}}},
      {&Preferences::tinkMatrix, {{"FindWraps", 0, false}, {"TinkOnWrap", 1, false}}},
      {&Preferences::isearchParameters,
       {{"IsearchAllowNewlines", 0, false}, {"IsearchIgnoreCase", 1, false}, {"UseMicroISearchPanel", 2, false}}},
      {&Preferences::clickToFindParameters, {{"orderLanguageBasedFindsByType", 0, false}}},
      {&Preferences::buildOptions, {{"confirmMakeClean", 0, false}}},
      {&Preferences::projectAutosaveMatrix, {{"AutoSaveProjects", 0, false}, {"DeleteBackup", 1, false}}},
      {&Preferences::indentationToggles,
       {{"autoInsertFor_leftCurley", 0, false},
        {"indentOnPaste", 1, false},
        {"indentSlashSlashComments", 2, false},
        {"alignConsecutiveSlashSlashComments", 3, false},
        {"indentWrappedLines", 4, false}}},
  };
  // Starting once from YES and once from NO shows each switch in both states and has each key
  // written both ways.
  for (bool value : {true, false}) {
    HVUserDefaults::resetStandardUserDefaults();
    // The keys are stored before the panel is made, so that its switches come up with them.
    for (const auto& m : table)
      for (const auto& c : m.cases) putDefaultValue(c.key, value ? "YES" : "NO");
    HVRef<Preferences> p = shownPanel();
    for (const auto& m : table) {
      // The member pointer is applied to the object behind the reference. The outer parentheses
      // are needed because a call binds more tightly than the .* operator.
      HVMatrix* matrix = ((*p).*m.matrix)();
      // Comparing with != works as an exclusive or: a plain switch shows the value itself, an
      // inverted one its opposite. With YES stored, findFileSelectTail gives true != true, so its
      // switch is expected off.
      for (const auto& c : m.cases) EXPECT_EQ(row(matrix, c.row), value != c.inverted) << c.key;
      // Flip every switch: each key now holds the other value.
      for (const auto& c : m.cases) setRow(matrix, c.row, !(value != c.inverted));
      // One action for the whole matrix has to write all the rows changed above.
      send(matrix);
      // The inverted flag plays no part here because it applies on reading and on writing alike:
      // findFileSelectTail at YES shows off, is flipped to on, and is stored as NO.
      for (const auto& c : m.cases) EXPECT_EQ(isDefaultTrue(c.key), !value) << c.key;
    }
  }
  // The last round started from NO and flipped everything, so both keys hold YES now and the
  // static getters must say the same.
  EXPECT_EQ(Preferences::isearchIgnoreCase(), isDefaultTrue("IsearchIgnoreCase"));
  EXPECT_EQ(Preferences::allowNewlinesInIsearch(), isDefaultTrue("IsearchAllowNewlines"));
}

TEST_F(PreferencesPanelTest, FieldsRoundTripAndEmptiedToolsGetTheFactoryValues) {
  // Neither value is the factory one, so the later checks can tell a restored factory value from
  // one that was left alone.
  putDefaultValue("Editor", "MyEdit");
  putDefaultValue("Debugger", "/usr/bin/gdb");
  HVRef<Preferences> p = shownPanel();
  EXPECT_EQ(p->editCell()->stringValue(), "MyEdit");
  EXPECT_EQ(p->debuggerCell()->stringValue(), "/usr/bin/gdb");
  EXPECT_EQ(p->indexRemotelyHostname()->stringValue(), "");  // no value: left empty

  p->indexRemotelyHostname()->setStringValue("buildhost");
  send(p->indexRemotelyHostname());
  EXPECT_EQ(*getDefaultValue("ProjectServerRemoteHostname"), "buildhost");

  p->editCell()->setStringValue("");
  p->debuggerCell()->setStringValue("");
  // The two cells share the matrix's action. An empty text isn't stored: the factory value takes
  // its place in the defaults and is put back into the cell. The debugger becomes /bin/gdb, not
  // the /usr/bin/gdb it had before.
  send(p->toolsMatrix());
  EXPECT_EQ(*getDefaultValue("Editor"), "Brimwork");
  EXPECT_EQ(*getDefaultValue("Debugger"), "/bin/gdb");
  EXPECT_EQ(p->editCell()->stringValue(), "Brimwork");
  EXPECT_EQ(p->debuggerCell()->stringValue(), "/bin/gdb");

  // A second panel on the stored settings shows them.
  HVRef<Preferences> again = shownPanel();
  EXPECT_EQ(again->indexRemotelyHostname()->stringValue(), "buildhost");
  EXPECT_EQ(again->editCell()->stringValue(), "Brimwork");
}

// Two keys are shown as one choice of three rows. "Tab" is row 0 whatever the second key says;
// "Indent" is row 1 with NO and row 2 with YES.
TEST_F(PreferencesPanelTest, TabKeyChoiceRoundTrips) {
  struct Case {
    const char* action;
    const char* anywhere;
    int row;
  } cases[] = {{"Tab", "NO", 0}, {"Indent", "NO", 1}, {"Indent", "YES", 2}, {"Tab", "YES", 0}};
  for (const Case& c : cases) {
    putDefaultValue("TabKeyAction", c.action);
    putDefaultValue("tabIndentsAnywhereOnLine", c.anywhere);
    HVRef<Preferences> p = shownPanel();
    EXPECT_EQ(p->keybindingMatrixTab()->selectedRow(), c.row) << c.action << " " << c.anywhere;
  }
  HVRef<Preferences> p = shownPanel();  // "Tab" with anywhere "YES" shown as row 0
  // The order matters: row 2 writes YES to the second key, so row 1 then has to turn it back to NO
  // and not merely leave it. Row 0 must keep it at NO, so the pair "Tab" with YES is accepted on
  // reading but not written by the matrix.
  for (int r : {2, 1, 0}) {
    p->keybindingMatrixTab()->selectCellAtRow(r, 0);
    send(p->keybindingMatrixTab());
    EXPECT_EQ(*getDefaultValue("TabKeyAction"), r == 0 ? "Tab" : "Indent");
    EXPECT_EQ(isDefaultTrue("tabIndentsAnywhereOnLine"), r == 2);
  }
}

TEST_F(PreferencesPanelTest, AutosaveSliderShowsAndWritesTheDelay) {
  putDefaultValue("AutosaveEnabled", "NO");
  HVRef<Preferences> p = shownPanel();
  // A disabled autosave is reported as an interval of -1, whatever delay may be stored.
  EXPECT_EQ(Preferences::backupInterval(), -1);
  p->_setView(Preferences::AutosavePane);
  EXPECT_EQ(p->autosaveText()->stringValue(), "Disabled");
  // The slider position 121 stands for "Disabled"; lower positions such as 30 are real delays.
  EXPECT_EQ(p->autosaveSlider()->doubleValue(), 121);

  // Moving the slider off 121 is enough to switch autosave on: the one action writes both the
  // delay and the enabled key, which was NO.
  p->autosaveSlider()->setDoubleValue(30);
  send(p->autosaveSlider());
  EXPECT_EQ(p->autosaveText()->stringValue(), "30");
  EXPECT_TRUE(isDefaultTrue("AutosaveEnabled"));
  EXPECT_EQ(Preferences::backupInterval(), 30);
  // The label sits under the knob: further right for a longer delay.
  double at30 = p->autosaveText()->frame().origin.x;
  p->autosaveSlider()->setDoubleValue(100);
  send(p->autosaveSlider());
  EXPECT_GT(p->autosaveText()->frame().origin.x, at30);

  p->autosaveSlider()->setDoubleValue(121);
  send(p->autosaveSlider());
  EXPECT_FALSE(isDefaultTrue("AutosaveEnabled"));
  // The 121 is stored as the delay too, so the delay alone must not be read as a working interval;
  // AutosaveEnabled decides.
  EXPECT_EQ(getDefaultIntValue("AutosaveDelay"), 121);
  EXPECT_EQ(p->autosaveText()->stringValue(), "Disabled");
}

TEST_F(PreferencesPanelTest, SoundFieldsRoundTrip) {
  HVRef<Preferences> p = shownPanel();
  // Nothing was stored, so the factory sound shows. Cell 0 is the sound for success and cell 1 the
  // one for failure.
  EXPECT_EQ(p->buildSounds()->cellAtIndex(0)->stringValue(), "/ZarvoLibrary/Sounds/Poit.snd");
  p->buildSounds()->cellAtIndex(1)->setStringValue("/tmp/fail.snd");
  send(p->buildSounds());
  EXPECT_EQ(*getDefaultValue("FailureSound"), "/tmp/fail.snd");
  // The action covers both cells, so the untouched success sound must come through unchanged.
  EXPECT_EQ(*getDefaultValue("SuccessSound"), "/ZarvoLibrary/Sounds/Poit.snd");
  EXPECT_EQ(shownPanel()->buildSounds()->cellAtIndex(1)->stringValue(), "/tmp/fail.snd");
}

TEST_F(PreferencesPanelTest, TearOffSizesAreClampedAndRewrittenOnlyWhenClamped) {
  struct Case {
    // Columns are held to 5..200 and rows to 5..100. So 250 by 101 becomes 200 by 100, and -3 is
    // raised to 5 like 3, while 40 and 120 lie inside and stay. The fields must show the same
    // numbers as are stored.
    const char* cols;
    const char* rows;
    int storedCols, storedRows;
    const char* shownCols;
    const char* shownRows;
  } cases[] = {
      {"3", "300", 5, 100, "5", "100"},
      {"-3", "40", 5, 40, "5", "40"},
      {"120", "4", 120, 5, "120", "5"},
      {"250", "101", 200, 100, "200", "100"},
  };
  HVRef<Preferences> p = shownPanel();
  for (const Case& c : cases) {
    p->tearOffWinColsNumField()->setStringValue(c.cols);
    p->tearOffWinRowsNumField()->setStringValue(c.rows);
    // Only the column field's action is sent, yet the row number is checked as well: either the
    // whole pair is read and stored by it, or the second half of each case fails.
    send(p->tearOffWinColsNumField());
    EXPECT_EQ(getDefaultIntValue("TearOffWinColsNum"), c.storedCols) << c.cols;
    EXPECT_EQ(getDefaultIntValue("TearOffWinRowsNum"), c.storedRows) << c.rows;
    EXPECT_EQ(p->tearOffWinColsNumField()->stringValue(), c.shownCols);
    EXPECT_EQ(p->tearOffWinRowsNumField()->stringValue(), c.shownRows);
  }
}

TEST_F(PreferencesPanelTest, FontFieldsAndColourWellsShowAndWriteTheSettings) {
  // Only the text colour is stored; the fonts and the background are expected at their factory
  // values.
  putDefaultColor("FGColor", HVColor::colorWithCalibratedRed(0.1, 0.2, 0.3));
  HVRef<Preferences> p = shownPanel();
  EXPECT_EQ(p->plainTextFontField()->stringValue(), "Kaltor 10.0");
  EXPECT_EQ(p->richTextFontField()->stringValue(), "Times-Roman 14.0");
  EXPECT_EQ(p->fgColorWell()->color(), HVColor::colorWithCalibratedRed(0.1, 0.2, 0.3));
  EXPECT_EQ(p->bgColorWell()->color(), HVColor::colorWithCalibratedRed(1, 1, 1));

  std::vector<BWAppearanceChange> pushed;
  // Records which kind of change the panel announces, in order, so the test can tell one push per
  // well from a general refresh.
  p->setTextObjectsUpdater([&](BWAppearanceChange c) { pushed.push_back(c); });
  HVColor sel = HVColor::colorWithCalibratedRed(0.5, 0.6, 0.7);
  p->selColorWell()->setColor(sel);
  send(p->selColorWell());
  p->bgColorWell()->setColor(HVColor::colorWithCalibratedRed(0.9, 0.9, 0.8));
  send(p->bgColorWell());
  EXPECT_EQ(getDefaultSelColor(), sel);
  // A colour is stored as text, its three components with three decimals each and a space between
  // them.
  EXPECT_EQ(*getDefaultValue("BGColor"), "0.900 0.900 0.800");
  EXPECT_EQ(pushed, (std::vector<BWAppearanceChange>{BWSelectionColorChange, BWBackgroundColorChange}));
}

// Writes a picture of each of eight panes for a look by eye; the test itself fails only if a
// picture can't be written. After each _setView the windows are updated first, so that the new
// pane is drawn before its picture is taken.
TEST_F(PreferencesPanelTest, Screenshot) {
  HVRef<Preferences> p = shownPanel();
  ASSERT_TRUE(HVTestWriteScreenshot(*server_, p->preferencesWindow()->windowNumber(), outputPath("prefs-indexing.png")));
  p->_setView(Preferences::MiscPane);
  app_->updateWindows();
  ASSERT_TRUE(HVTestWriteScreenshot(*server_, p->preferencesWindow()->windowNumber(), outputPath("prefs-misc.png")));
  p->_setView(Preferences::FontsAndSizesPane);
  app_->updateWindows();
  ASSERT_TRUE(HVTestWriteScreenshot(*server_, p->preferencesWindow()->windowNumber(), outputPath("prefs-fonts.png")));
  p->_setView(Preferences::AutosavePane);
  app_->updateWindows();
  ASSERT_TRUE(HVTestWriteScreenshot(*server_, p->preferencesWindow()->windowNumber(), outputPath("prefs-autosave.png")));
  p->_setView(Preferences::SyntaxColoringPane);
  app_->updateWindows();
  ASSERT_TRUE(HVTestWriteScreenshot(*server_, p->preferencesWindow()->windowNumber(), outputPath("prefs-syntax.png")));
  p->_setView(Preferences::IndentationPane);
  app_->updateWindows();
  ASSERT_TRUE(HVTestWriteScreenshot(*server_, p->preferencesWindow()->windowNumber(), outputPath("prefs-indent.png")));
  p->_setView(Preferences::BundlesPane);
  // Gives the list a row to show.
  p->addBundlePaths({"/opt/Example.bundle"});
  app_->updateWindows();
  ASSERT_TRUE(HVTestWriteScreenshot(*server_, p->preferencesWindow()->windowNumber(), outputPath("prefs-bundles.png")));
  p->_setView(Preferences::FindPane);
  app_->updateWindows();
  ASSERT_TRUE(HVTestWriteScreenshot(*server_, p->preferencesWindow()->windowNumber(), outputPath("prefs-find.png")));
}

TEST_F(PreferencesPanelTest, SyntaxPaneEditsWaitForApplyAndRevertClearsTheEditedMark) {
  HVRef<Preferences> p = shownPanel();
  std::vector<BWAppearanceChange> pushed;
  p->setTextObjectsUpdater([&](BWAppearanceChange c) { pushed.push_back(c); });
  p->_setView(Preferences::SyntaxColoringPane);
  ASSERT_EQ(p->tokensPopup()->numberOfItems(), 4);
  EXPECT_EQ(p->tokensPopup()->titleOfSelectedItem(), "Comment");
  EXPECT_EQ(p->tokenColorWell()->color(), HVColor::colorWithCalibratedRed(0, 0.29, 0.025));
  EXPECT_EQ(p->syntaxRadio()->state(), HVOnState);

  // Selecting an item from code doesn't bring the well along; the popup's action loads the colour
  // of the newly chosen token kind.
  p->tokensPopup()->selectItemAtIndex(1);
  send(p->tokensPopup());
  EXPECT_EQ(p->tokenColorWell()->color(), HVColor::colorWithCalibratedRed(0.256, 0.003, 0.297));
  HVColor red = HVColor::colorWithCalibratedRed(0.8, 0.0, 0.0);
  p->tokenColorWell()->setColor(red);
  send(p->tokenColorWell());
  // The window's edited mark shows that there are syntax changes not yet applied.
  EXPECT_TRUE(p->preferencesWindow()->isDocumentEdited());
  send(p->syntaxRadio());  // no change of state: nothing but the push
  // Forgets the pushes so far, so the checks below see only what revert and Apply send.
  pushed.clear();

  // Revert: the applied colour is back and the mark is gone.
  p->resetSyntaxAttributesAction(nullptr);
  EXPECT_FALSE(p->preferencesWindow()->isDocumentEdited());
  // The popup still stands on item 1, so the well must return to that kind's colour and not to the
  // one for "Comment".
  EXPECT_EQ(p->tokenColorWell()->color(), HVColor::colorWithCalibratedRed(0.256, 0.003, 0.297));
  // Revert only drops pending edits. The text views never had them, so there is nothing to push.
  EXPECT_TRUE(pushed.empty());

  // The generic switch takes the text colour and disables the well; Apply
  // stores it and brings the views along.
  p->tokenGenericRadio()->setState(HVOnState);
  send(p->tokenGenericRadio());
  EXPECT_EQ(p->tokenColorWell()->color(), getDefaultFGColor());
  // With the generic switch on, the colour comes from the text colour, so the well only shows it
  // and can't be used to change it.
  EXPECT_FALSE(p->tokenColorWell()->isEnabled());
  EXPECT_TRUE(p->preferencesWindow()->isDocumentEdited());
  p->applySyntaxAttributesAction(nullptr);
  EXPECT_FALSE(p->preferencesWindow()->isDocumentEdited());
  // The edits made before Apply pushed nothing; Apply announces them all as one change.
  EXPECT_EQ(pushed, std::vector<BWAppearanceChange>{BWSyntaxColoringChange});
  // The stored array is in popup order, so index 1 is the kind edited above. The flag is kept as
  // the text "YES", not as a boolean.
  EXPECT_EQ(getDefaultObjectValue("SyntaxColoringAttributes").array()[1].dictionary().at("UseGenericAttributes").string(),
            "YES");

  // Colouring switched off at once, without Apply.
  p->syntaxRadio()->setState(HVOffState);
  send(p->syntaxRadio());
  EXPECT_FALSE(isDefaultTrue("UseSyntaxColoring"));
}

TEST_F(PreferencesPanelTest, AutoIndentCharactersFollowTheirSwitches) {
  // Return, ":" and "#" re-indent by factory default: switched off here.
  for (const char* key : {"indentForKey_newline", "indentForKey_colon", "indentForKey_pound"}) putDefaultValue(key, "NO");
  putDefaultValue("indentForKey_leftBrace", "YES");
  putDefaultValue("indentForKey_semi", "YES");
  // The panel is made but not shown yet: isAutoIndentChar has to answer from the defaults without
  // any controls.
  HVRef<Preferences> p = Preferences::create();
  std::u16string chars;
  for (char16_t c : std::u16string(u"\n{}:#;@x")) if (p->isAutoIndentChar(c)) chars += c;
  // "}" has no key of its own in this test and is let through by indentForKey_leftBrace, as the
  // last check confirms. The characters switched off above, and "@" and "x", are refused.
  EXPECT_EQ(chars, u"{};");

  p->showPanel();
  HVMatrix* m = p->autoIndentCharsMatrix();
  // Each cell is found by its tag, which is the character's code, so the test doesn't depend on
  // where the cell sits.
  EXPECT_EQ(m->cellWithTag(u'{')->state(), HVOnState);
  EXPECT_EQ(m->cellWithTag(u':')->state(), HVOffState);
  m->cellWithTag(u'{')->setState(HVOffState);
  m->cellWithTag(u'\n')->setState(HVOnState);
  send(m);
  EXPECT_FALSE(isDefaultTrue("indentForKey_leftBrace"));
  EXPECT_TRUE(isDefaultTrue("indentForKey_newline"));
  // The answer must change with the switches at once, on the same object that answered before.
  EXPECT_TRUE(p->isAutoIndentChar(u'\n'));
  // Nothing touched "}" directly; it went off together with "{".
  EXPECT_FALSE(p->isAutoIndentChar(u'}'));
}

TEST_F(PreferencesPanelTest, IndentationNumbersRoundTrip) {
  HVRef<Preferences> p = shownPanel();
  // With nothing stored, both the indent per level and the indent of wrapped lines start at 4.
  EXPECT_EQ(p->indentationParameters1()->cellAtIndex(0)->intValue(), 4);
  EXPECT_EQ(p->indentationParameters2()->cellAtIndex(0)->intValue(), 4);
  p->indentationParameters1()->cellAtIndex(0)->setIntValue(3);
  p->indentationParameters1()->cellAtIndex(1)->setIntValue(1);
  p->indentationParameters2()->cellAtIndex(0)->setIntValue(8);
  // The action is sent by the second matrix only, but the two numbers set in the first must be
  // stored as well.
  send(p->indentationParameters2());
  EXPECT_EQ(getDefaultIntValue("IndentSpacesPerLevel"), 3);
  EXPECT_EQ(getDefaultIntValue("IndentBrace"), 1);
  EXPECT_EQ(getDefaultIntValue("WrappedLinesIndent"), 8);
  // The wrap width is also held in a global, which the action must update together with the stored
  // number.
  EXPECT_EQ(globalWrapIndentWidth, 8);
  EXPECT_EQ(shownPanel()->indentationParameters1()->cellAtIndex(0)->intValue(), 3);
}

TEST_F(PreferencesPanelTest, BundleListEditsAreStoredForTheNextStart) {
  putDefaultObjectValue("BundlesLoadedAtLaunch", HVValue::makeArray({"/opt/a.bundle", "/opt/b.bundle"}));
  HVRef<Preferences> p = shownPanel();
  p->_setView(Preferences::BundlesPane);
  HVTableView* table = p->bundlesTableView();
  ASSERT_EQ(p->numberOfRowsInTableView(table), 2);
  EXPECT_EQ(p->tableViewObjectValue(table, nullptr, 1).string(), "/opt/b.bundle");
  EXPECT_EQ(p->numberOfRowsInTableView(nullptr), 0);  // any other table gets nothing

  // The list goes from a, b to c, b by this edit in row 0, then to c, b, d by the addition.
  // Removing row 1 takes out b and leaves c, d, in that order.
  p->tableViewSetObjectValue(table, HVValue("/opt/c.bundle"), nullptr, 0);
  p->addBundlePaths({"/opt/d.bundle"});
  table->selectRow(1, false);
  p->removeBundles(nullptr);
  HVValue stored = getDefaultObjectValue("BundlesLoadedAtLaunch");
  // Checked with ASSERT because the loop below can only walk an array.
  ASSERT_TRUE(stored.isArray());
  std::vector<std::string> paths;
  for (const HVValue& v : stored.array()) paths.push_back(v.string());
  EXPECT_EQ(paths, (std::vector<std::string>{"/opt/c.bundle", "/opt/d.bundle"}));
  table->deselectRow(table->selectedRow());
  p->removeBundles(nullptr);  // nothing selected: nothing removed
  EXPECT_EQ(getDefaultObjectValue("BundlesLoadedAtLaunch").array().size(), 2u);
}

TEST_F(PreferencesPanelTest, FontPanelChangesComeBackToTheKindItWasOpenedOn) {
  HVRef<Preferences> p = shownPanel();
  std::vector<BWAppearanceChange> pushed;
  p->setTextObjectsUpdater([&](BWAppearanceChange c) { pushed.push_back(c); });
  HVFontManager& manager = HVFontManager::sharedFontManager();
  // Stands in for the user's choice in the font panel: the name is kept and the size becomes 16.
  manager.setConversion([](const HVRef<HVFont>& f) { return HVFont::fontWithName(f->fontName(), 16.0); });

  // Opening the font panel also notes which font is being changed, since the changeFont: message
  // that comes back doesn't say so.
  p->setPlainTextFontAction(nullptr);
  EXPECT_EQ(manager.selectedFont()->fontName(), "Kaltor");
  // The font panel's message finds the panel through the key window.
  EXPECT_EQ(app_->targetForAction(HVSelector("changeFont:")), p.get());
  // The manager is passed as the sender, and the panel has it convert the font. Calling this
  // directly does what the message would do.
  p->changeFont(&manager);
  EXPECT_EQ(*getDefaultValue("PlainTextFontSize"), "16.0");
  EXPECT_EQ(p->plainTextFontField()->stringValue(), "Kaltor 16.0");
  EXPECT_EQ(pushed, std::vector<BWAppearanceChange>{BWPlainFontChange});

  // From here the same message must change the rich text font.
  p->setRichTextFontAction(nullptr);
  p->changeFont(&manager);
  EXPECT_EQ(*getDefaultValue("RichTextFontSize"), "16.0");
  EXPECT_EQ(*getDefaultValue("PlainTextFontSize"), "16.0");

  p->_setView(Preferences::SyntaxColoringPane);
  manager.setConversion([](const HVRef<HVFont>& f) { return HVFont::fontWithName(f->fontName(), 9.0); });
  p->setTokenFontAction(nullptr);
  p->changeFont(&manager);
  // The popup stands on its first item, so the font lands in entry 0 of the attributes waiting for
  // Apply.
  EXPECT_DOUBLE_EQ(p->newSyntaxAttributes()[0].font->pointSize(), 9.0);
  EXPECT_TRUE(p->preferencesWindow()->isDocumentEdited());
  // The single push is still the one for the plain font, so the rich text font was stored without
  // one.
  EXPECT_EQ(pushed.size(), 1u);  // a token font waits for Apply
  // The font manager is shared, so its conversion is removed for whatever uses it next.
  manager.setConversion(nullptr);
}

TEST_F(PreferencesPanelTest, TheSymbolOrderIsStoredAndTheWindowsResortTheirSymbols) {
  putDefaultIntValue("BrowserSort", 1);
  HVRef<Preferences> p = shownPanel();
  ASSERT_NE(p->browserSort(), nullptr);
  // The stored number picks the cell by its tag.
  EXPECT_EQ(p->browserSort()->selectedCell()->tag(), 1) << "shows what is stored";
  int resorted = 0;
  p->setSymbolsResorter([&] { ++resorted; });
  // Row 2 is expected to store 2, so the rows' tags and the stored sort numbers have to stay in
  // step.
  p->browserSort()->selectCellAtRow(2, 0);
  send(p->browserSort());
  EXPECT_EQ(getDefaultIntValue("BrowserSort"), 2);
  // One action asks for exactly one resort.
  EXPECT_EQ(resorted, 1);
  // The callback refers to a local counter, so it is taken off before the test returns.
  p->setSymbolsResorter(nullptr);
}
