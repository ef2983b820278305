// SaveModified: the one shared modal panel that lists modified files by
// short name, all selected, before an operation that would lose their
// changes (quitting, closing a project window). The object that asks is its
// delegate (BWModifiedFiles): it lists, saves and shows the files. The run
// answers 1 (every chosen file saved), -2 (a save failed), -1 (go on
// without saving) or 0 (cancelled).
#pragma once

#include <string>
#include <vector>

#include "core/services/BWDocumentServices.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVBrowserCell.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVMatrix.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

// A row of the list: the file's short name beside a file icon, drawn
// darkened while the file has unsaved changes.
class SaveFileCell : public HVBrowserCell {
  HV_CLASS(SaveFileCell, HVBrowserCell)
 public:
  SaveFileCell() { setLeaf(true); }
  void setFile(HVObject* item, BWShortNames* namer);
  HVObject* file() const { return file_.get(); }
  // 1 for an item with unsaved changes, else 0 (the icon drawn).
  int imageIndex() const;
  HVSize cellSizeForBounds(const HVRect& bounds) const override;
  void drawInteriorWithFrame(const HVRect& frame, HVView* view) override;

 private:
  HVWeak<HVObject> file_;
};

class SaveModified : public HVObject {
  HV_CLASS(SaveModified, HVObject)
 public:
  // The shared instance, made on first use.
  static SaveModified* sharedInstance();
  SaveModified() = default;
  // Loads the interface file (the panel is made in code without it).
  void init();

  // A caller sets the delegate, then the verb, then strictness, then runs.
  void setDelegate(BWModifiedFiles* delegate, HVObject* delegateObject);
  void setExtraText(const std::string& verb);
  void setStrict() { strict_ = true; }
  bool strict() const { return strict_; }
  int runModal();

  // Fills the list from the delegate, every row selected.
  void revert();
  HVButton* fixButtons();
  void cancel(HVObject* sender);
  void noSave(HVObject* sender);
  void save(HVObject* sender);
  void selectFile(HVObject* sender);
  void selectAll(HVObject* sender);
  void deselectAll(HVObject* sender);
  std::vector<HVButton*> panelButtons() const;
  HVButton* cancelButton() const;
  // Outlets of the interface file.
  void setSavePanel(HVObject* o);
  void setSaveMatrix(HVObject* o);
  void setTwoButtons(HVObject* o);
  void setThreeButtons(HVObject* o);

  HVPanel* panel() const { return panel_.get(); }
  HVMatrix* saveMatrix() const { return matrix_.get(); }
  const std::vector<HVRef<HVObject>>& items() const { return items_; }
  bool threeButtonMode() const { return three_; }
  bool madeFromInterfaceFile() const { return fromFile_; }
  int runReturn() const { return runReturn_; }

 private:
  void buildInCode();
  void prepareList();
  void useRow(HVView* row);
  void finish(int code);
  void removeFileBackups();
  bool rowSelected(int row) const;

  HVRef<HVPanel> panel_;
  HVRef<HVMatrix> matrix_;
  HVRef<HVView> twoButtons_, threeButtons_;
  HVWeak<HVObject> delegateObject_;
  BWModifiedFiles* delegate_ = nullptr;
  std::vector<HVRef<HVObject>> items_;
  int runReturn_ = 0;
  bool strict_ = false;
  bool three_ = false;
  bool fromFile_ = false;
};
