// ComparePanel: the panel where the user names the files to compare: left
// and right, and (when the panel is tall) an ancestor and a merge file, each
// a text field with its file icon well. Compare is enabled while the named
// files exist, and dispatches the comparison.
#pragma once

#include <array>
#include <string>

#include "juxtal/ui/Icon.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVTextField.h"

namespace juxtal::ui {

class DiffAppController;

class ComparePanel : public HVObject, public IconDelegate, public HVWindowDelegate {
  HV_CLASS(ComparePanel, HVObject)

 public:
  enum Field { kLeft = 0, kRight = 1, kAncestor = 2, kMerge = 3 };
  static constexpr double kSmallHeight = 161, kLargeHeight = 251;

  // Outlets of the application controller's interface file.
  void setController(DiffAppController* app) { app_ = app; }
  void setPanel(HVWindow* w);
  void setLeftField(HVTextField* f) { setField(kLeft, f); }
  void setRightField(HVTextField* f) { setField(kRight, f); }
  void setAncestorField(HVTextField* f) { setField(kAncestor, f); }
  void setMergeField(HVTextField* f) { setField(kMerge, f); }
  void setLeftIcon(Icon* i) { setIcon(kLeft, i); }
  void setRightIcon(Icon* i) { setIcon(kRight, i); }
  void setAncestorIcon(Icon* i) { setIcon(kAncestor, i); }
  void setMergeIcon(Icon* i) { setIcon(kMerge, i); }
  void setCompareButton(HVButton* b) { compare_ = HVRef<HVButton>(b); }
  // The ancestor and merge rows, shown only in the tall panel.
  void setAncestorAndMergeView(HVView* v) { ancestorAndMerge_ = HVRef<HVView>(v); }
  HVView* ancestorAndMergeView() const { return ancestorAndMerge_.get(); }
  // Every outlet is set.
  bool isComplete() const;
  // After loading: the wells follow their fields; the short panel.
  void awakeFromGxf();

  HVWindow* panel() const { return panel_.get(); }
  HVTextField* field(int i) const { return fields_[static_cast<std::size_t>(i)].get(); }
  Icon* icon(int i) const { return icons_[static_cast<std::size_t>(i)].get(); }
  HVButton* compareButton() const { return compare_.get(); }
  // Shown with the names of the main window's comparison.
  void show(const HVValue& fileSet);
  // A requested height: above 206 the tall panel, below it the short one,
  // exactly 206 what it is now.
  static double snappedHeight(double requested, double current);
  bool isLarge() const { return large_; }
  void setLarge(bool large);
  void notifyUpdateCompareButton(Icon* icon) override;
  HVSize windowWillResize(HVWindow*, const HVSize& proposed) override;
  void windowDidResize(HVWindow*) override;
  void doDiffForFilePair(HVObject* sender);

 private:
  void setField(int i, HVTextField* field);
  void setIcon(int i, Icon* icon);

  DiffAppController* app_ = nullptr;  // not owned: the controller owns the panel
  HVRef<HVWindow> panel_;
  std::array<HVRef<HVTextField>, 4> fields_;
  std::array<HVRef<Icon>, 4> icons_;
  HVRef<HVButton> compare_;
  HVRef<HVView> ancestorAndMerge_;
  bool large_ = false;
};

}  // namespace juxtal::ui
