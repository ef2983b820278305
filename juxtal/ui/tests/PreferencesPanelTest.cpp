// The Preferences panel's filter table, font and colour, and the Info and
// Instructions panels.
#include <filesystem>

#include "UITestSupport.h"
#include "dps/HVFontManager.h"
#include "juxtal/ui/InfoPanels.h"
#include "juxtal/ui/SmallPanels.h"
#include "panelor/HVEvent.h"
#include "panelor/controls/HVFontPanel.h"
#include "panelor/controls/HVTableColumn.h"
#include "plinthar/HVBundle.h"

using namespace juxtal;
using namespace juxtal::ui;
using jxui::JuxtalUITest;

namespace {

// Asks the table's data source for the value, so nothing has to be drawn first. Columns are given
// by position: 0 is the extension, 1 the filter command, 2 the Display switch and 3 the Apply
// switch.
std::string cellText(FilterTableView* t, int column, int row) {
  auto* source = dynamic_cast<HVTableDataSource*>(t->dataSource());
  return source->tableViewObjectValue(t, t->tableColumns()[static_cast<std::size_t>(column)].get(), row).stringValue();
}

// The saved table's entry for an extension ("" when there is none).
std::string savedField(const std::string& extension, const std::string& key) {
  // Reads the stored defaults and not the panel, so a test can tell an edit that was saved from
  // one that is merely shown. "<not saved>" means there is no table at all; an entry that lacks
  // the key gives an empty string, just as a missing entry does.
  HVValue saved = HVUserDefaults::standardUserDefaults()->objectForKey("Filters");
  if (!saved.isArray()) return "<not saved>";
  for (const HVValue& e : saved.array())
    if (e.isDictionary() && e.dictionary().count("Extension") && e.dictionary().at("Extension").stringValue() == extension)
      return e.dictionary().count(key) ? e.dictionary().at(key).stringValue() : "";
  return "";
}

}  // namespace

TEST_F(JuxtalUITest, TheFilterTableEditsTheFiltersAndSavesEachEdit) {
  controller_->showPreferences(nullptr);
  PreferencesPanel* p = controller_->preferencesPanel();
  FilterTableView* t = p->filterTable();
  ASSERT_NE(t, nullptr);
  // The three factory entries and the empty row for adding.
  ASSERT_EQ(t->numberOfRows(), 4);
  EXPECT_EQ(cellText(t, 0, 1), "rtf");
  EXPECT_EQ(cellText(t, 1, 1), "$(APP)/proseflat $(FILE)");
  EXPECT_EQ(cellText(t, 3, 1), "No");
  EXPECT_EQ(cellText(t, 0, 3), "");
  EXPECT_EQ(cellText(t, 3, 3), "") << "the adding row has no switch titles";

  // A click on the Apply switch of the rtf row flips it, and it is saved.
  const int win = p->panel()->windowNumber();
  // Clicks 5 points in from the cell's left edge at half its height, in window coordinates. The
  // release is queued before the press is delivered, so that it is already waiting while mouseDown
  // handles the press.
  auto clickAt = [&](int column, int row) {
    HVRect cell = t->frameOfCellAtColumnRow(column, row);
    HVPoint at = t->convertPointToView({cell.origin.x + 5, cell.origin.y + cell.size.height / 2}, nullptr);
    app_->postEvent(HVEvent::mouseEvent(HVEventType::LeftMouseUp, at, 0, 0, win), false);
    t->mouseDown(HVEvent::mouseEvent(HVEventType::LeftMouseDown, at, 0, 0, win).get());
  };
  // The cell shows the switch as "Yes" or "No", while the saved table holds "1" or "0".
  clickAt(3, 1);
  EXPECT_EQ(cellText(t, 3, 1), "Yes");
  EXPECT_EQ(savedField("rtf", "Apply"), "1");
  clickAt(2, 1);
  EXPECT_EQ(savedField("rtf", "Display"), "0");

  // Typing an extension into the adding row makes an entry.
  auto typeInto = [&](int column, int row, const std::string& text) {
    // Goes through the table's own editor, as typing would, and ending the edit hands the text to
    // the table. A failed assertion here leaves just this lambda, and the test goes on after the
    // call.
    t->editColumn(column, row);
    ASSERT_NE(t->currentEditor(), nullptr);
    t->currentEditor()->setString(text);
    t->endEditing(false);
  };
  // Row 3 was the adding row. It becomes the png entry, and a new empty row follows it, which
  // makes five. A new entry starts with Apply on, unlike the factory rtf entry.
  typeInto(0, 3, "png");
  ASSERT_EQ(t->numberOfRows(), 5);
  EXPECT_EQ(cellText(t, 0, 3), "png");
  EXPECT_EQ(savedField("png", "Apply"), "1");
  typeInto(1, 3, "pngtopnm $(FILE)");
  EXPECT_EQ(savedField("png", "Filter"), "pngtopnm $(FILE)");
  // Another entry's extension is refused with the alert; nothing changes.
  typeInto(0, 3, "rtf");
  ASSERT_FALSE(alerts.empty());
  EXPECT_NE(alerts.back().message.find("A filter for this extension already exists ($(APP)/proseflat $(FILE))."),
            std::string::npos);
  EXPECT_EQ(cellText(t, 0, 3), "png");

  // The delete key removes the selected entry, never the adding row.
  auto deleteKey = [&] {
    t->keyDown(HVEvent::keyEvent(HVEventType::KeyDown, {0, 0}, 0, 0, win, "\x7f", "\x7f", false, 51).get());
  };
  // The first delete removes png, so row 3 is the adding row again. The second delete therefore
  // aims at that row, and the count must stay at four.
  t->selectRow(3, false);
  deleteKey();
  EXPECT_EQ(t->numberOfRows(), 4);
  EXPECT_EQ(savedField("png", "Filter"), "");
  t->selectRow(3, false);
  deleteKey();
  EXPECT_EQ(t->numberOfRows(), 4);
}

TEST_F(JuxtalUITest, TheColourWellSetsTheColourOfChangedWords) {
  PreferencesPanel* p = controller_->preferencesPanel();
  p->control(PreferencesPanel::kWordHighlighting)->setState(1);
  // Setting a control's state in code is followed by this call, which stands for the action a
  // user's click would send. The colour well is enabled by it, so word highlighting has to be
  // switched on before the colour is set.
  p->updatePreferences(nullptr);
  EXPECT_TRUE(p->colorWell()->isEnabled());
  p->colorWell()->setColor(HVColor::colorWithCalibratedRed(1, 0, 0));
  p->updatePreferences(p->colorWell());
  EXPECT_EQ(controller_->preferredColorForHighlighting(), HVColor::colorWithCalibratedRed(1, 0, 0));
  // The colour is saved as its red, green and blue parts with blanks between them.
  EXPECT_EQ(HVUserDefaults::standardUserDefaults()->stringForKey("HighlightColor"), "1 0 0");
  // Without word highlighting the well is off.
  p->control(PreferencesPanel::kWordHighlighting)->setState(0);
  p->updatePreferences(nullptr);
  EXPECT_FALSE(p->colorWell()->isEnabled());
}

TEST_F(JuxtalUITest, TheFontPanelsChoiceBecomesTheComparisonFont) {
  PreferencesPanel* p = controller_->preferencesPanel();
  // Kept from before the change, to show that setting just a size leaves the family as it was.
  const std::string family = controller_->defaultFont()->familyName();
  p->chooseFont(nullptr);
  HVFontPanel* panel = HVFontPanel::sharedFontPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->family(), family) << "the panel shows the comparison font";
  // The user types a size and sets it: the panel sends changeFont: to the
  // Preferences panel, whose window it was opened from.
  panel->sizeField()->setStringValue("17");
  panel->set(nullptr);
  EXPECT_DOUBLE_EQ(controller_->defaultFont()->pointSize(), 17.0);
  EXPECT_EQ(controller_->defaultFont()->familyName(), family);
  EXPECT_DOUBLE_EQ(HVUserDefaults::standardUserDefaults()->doubleForKey("fontSize"), 17.0);
  EXPECT_EQ(p->fontField()->stringValue(), PreferencesPanel::fontDescription(controller_->defaultFont().get()));
  // The line above compares the field with the panel's own description and would pass whatever
  // format that has. This one pins the size to one decimal, 17 as "17.0".
  EXPECT_NE(p->fontField()->stringValue().find(" 17.0"), std::string::npos) << p->fontField()->stringValue();
}

TEST_F(JuxtalUITest, TheInstructionsComeFromTheApplicationsResource) {
  // The main bundle path is shared by the whole process, so it is remembered here and put back at
  // the end for the tests that follow.
  const std::string before = HVBundle::mainBundle() ? HVBundle::mainBundle()->bundlePath() : std::string();
  for (bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "installed" : "missing");
    const std::string bundle = path(installed ? "with" : "without");
    std::filesystem::create_directories(bundle + "/Resources");
    if (installed)
      std::filesystem::copy(BW_SOURCE_DIR "/juxtal/resources/Instructions.rtfd", bundle + "/Resources/Instructions.rtfd",
                            std::filesystem::copy_options::recursive);
    // The interface file is copied in both turns, so the missing case lacks nothing but the
    // instructions.
    std::filesystem::copy_file(JX_APP_DIR "/Resources/diff.gxf", bundle + "/Resources/diff.gxf");
    HVBundle::setMainBundlePath(bundle);
    // A new controller is made after the bundle path is set, so that its panel looks for the
    // instructions in this turn's bundle.
    auto controller = HVMake<DiffAppController>();
    InstructionsPanel* panel = controller->instructionsPanel();
    ASSERT_NE(panel, nullptr);
    panel->show();
    EXPECT_TRUE(panel->panel()->isVisible());
    EXPECT_EQ(panel->loaded(), installed);
    const std::u16string& text = panel->textView()->string();
    // Each of the two texts must appear in exactly one of the turns: the real instructions when
    // installed, the notice when missing. The panel has to open either way.
    EXPECT_EQ(text.find(u"Juxtal shows two files") != std::u16string::npos, installed);
    EXPECT_EQ(text.find(u"not installed") != std::u16string::npos, !installed);
    panel->panel()->close();
  }
  HVBundle::setMainBundlePath(before);
}
