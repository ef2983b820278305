// The application controller's small panels: Preferences (the switches and
// the ignore list the windows and the walk read, the comparison font, the
// colour of changed words and the filter table), Find (text in the current
// comparison window) and Range (lines or differences to select).
#pragma once

#include <array>
#include <functional>
#include <string>

#include "panelor/HVWindow.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVColorWell.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTableView.h"
#include "panelor/controls/HVTextField.h"

namespace juxtal::ui {

class DiffAppController;

// The filter table's view: the delete key (character 127) asks its
// delegate to remove the selected row.
class FilterTableView : public HVTableView {
  HV_CLASS(FilterTableView, HVTableView)

 public:
  using HVTableView::HVTableView;
  std::function<void(int row)> onDelete;
  void keyDown(HVEvent* e) override;
};

class PreferencesPanel : public HVObject, public HVTableDataSource, public HVTableViewDelegate {
  HV_CLASS(PreferencesPanel, HVObject)

 public:
  // The switches, by what they set.
  enum Switch {
    kWrapLines, kNumberDiffs, kArrowDiffs, kShowDiffMarks, kWordHighlighting,
    kIncludeIdentical, kIncludeAdded, kIncludeModifiedLeft, kIncludeModifiedRight,
    kCompressWhitespace, kIgnoreCase, kSwitchCount
  };
  // Outlets of the application controller's interface file.
  void setController(DiffAppController* app) { app_ = app; }
  void setPanel(HVWindow* w);
  // A view holding the switches, tagged by Switch.
  void setSwitches(HVView* switches);
  void setIgnoreField(HVTextField* f) { ignore_ = HVRef<HVTextField>(f); }
  // The filter table goes into this scroll view.
  void setFilterScrollView(HVScrollView* scroll);
  void setFontField(HVTextField* f) { fontField_ = HVRef<HVTextField>(f); }
  void setColorWell(HVColorWell* w) { colorWell_ = HVRef<HVColorWell>(w); }
  // Every outlet is set.
  bool isComplete() const;
  HVWindow* panel() const { return panel_.get(); }
  HVButton* control(Switch s) const { return switches_[static_cast<std::size_t>(s)].get(); }
  HVTextField* ignoreField() const { return ignore_.get(); }
  HVTextField* fontField() const { return fontField_.get(); }
  HVColorWell* colorWell() const { return colorWell_.get(); }
  FilterTableView* filterTable() const { return filters_.get(); }
  // The controls from the preferences, and back (then saved).
  void revert();
  void updatePreferences(HVObject* sender);

  // The font: "Set Font..." shows the comparison font in the font panel;
  // a choice there (changeFont:, sent here while the panel's window is the
  // one being set) becomes the new font.
  void chooseFont(HVObject* sender);
  void changeFont(HVObject* sender);
  // "%@ %.1f": the font's name and size.
  static std::string fontDescription(const HVFont* font);

  // The filter table: one row per entry and an empty last row; a click on
  // the Display or Apply column of an entry flips it.
  int numberOfRowsInTableView(HVTableView*) override;
  HVValue tableViewObjectValue(HVTableView*, HVTableColumn* column, int row) override;
  void tableViewSetObjectValue(HVTableView*, const HVValue& value, HVTableColumn* column, int row) override;
  bool tableViewShouldEditTableColumn(HVTableView*, HVTableColumn* column, int row) override;
  void filterTableClicked(HVObject* sender);
  void deleteFilterRow(int row);

 private:
  DiffAppController* app_ = nullptr;  // not owned: the controller owns the panel
  HVRef<HVWindow> panel_;
  std::array<HVRef<HVButton>, kSwitchCount> switches_;
  HVRef<HVTextField> ignore_;
  HVRef<HVTextField> fontField_;
  HVRef<HVColorWell> colorWell_;
  HVRef<FilterTableView> filters_;
};

class FindPanel : public HVObject {
  HV_CLASS(FindPanel, HVObject)

 public:
  // Outlets of the application controller's interface file.
  void setController(DiffAppController* app) { app_ = app; }
  void setPanel(HVWindow* w) { panel_ = HVRef<HVWindow>(w); }
  void setFindField(HVTextField* f) { find_ = HVRef<HVTextField>(f); }
  void setIgnoreCaseSwitch(HVButton* b) { ignoreCase_ = HVRef<HVButton>(b); }
  void setMessageField(HVTextField* f) { message_ = HVRef<HVTextField>(f); }
  HVWindow* panel() const { return panel_.get(); }
  HVTextField* findField() const { return find_.get(); }
  HVTextField* messageField() const { return message_.get(); }
  HVButton* ignoreCaseSwitch() const { return ignoreCase_.get(); }
  // Find in the current window; "Not found" and a beep on failure.
  bool find(bool backwards);
  void findNext(HVObject*) { find(false); }
  void findPrevious(HVObject*) { find(true); }
  void enterSelection(HVObject*);

 private:
  DiffAppController* app_ = nullptr;  // not owned: the controller owns the panel
  HVRef<HVWindow> panel_;
  HVRef<HVTextField> find_, message_;
  HVRef<HVButton> ignoreCase_;
};

class RangePanel : public HVObject {
  HV_CLASS(RangePanel, HVObject)

 public:
  void setController(DiffAppController* app) { app_ = app; }
  void setPanel(HVWindow* w) { panel_ = HVRef<HVWindow>(w); }
  void setRangeField(HVTextField* f) { range_ = HVRef<HVTextField>(f); }
  HVWindow* panel() const { return panel_.get(); }
  HVTextField* rangeField() const { return range_.get(); }
  // Opened with the current window's line range.
  void show();
  bool select(bool lines);
  void selectLines(HVObject*) { select(true); }
  void selectDifferences(HVObject*) { select(false); }

 private:
  DiffAppController* app_ = nullptr;  // not owned: the controller owns the panel
  HVRef<HVWindow> panel_;
  HVRef<HVTextField> range_;
};

}  // namespace juxtal::ui
