// HVForm: a column of titled text entries (find panels, inspectors). A
// click in an entry edits it through a field placed over it; Return sends
// the form's action, Tab moves to the next entry.
#pragma once

#include "panelor/controls/HVFormCell.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVTextField.h"

class HVForm : public HVMatrix, public HVTextFieldDelegate {
  HV_CLASS(HVForm, HVMatrix)
 public:
  HVForm();
  explicit HVForm(const HVRect& frame);

  HVFormCell* addEntry(const std::string& title);
  HVFormCell* insertEntry(const std::string& title, int index);
  void removeEntryAtIndex(int index);
  HVFormCell* cellAtIndex(int index) const;
  int indexOfCellWithTag(int tag) const;
  int numberOfEntries() const { return numberOfRows(); }
  // The entry being edited, else the one selected last.
  int indexOfSelectedItem() const;
  void setEntryWidth(double w);
  void setInterlineSpacing(double s);
  // Every entry's title as wide as the widest (the default) or as given.
  void setTitleWidth(double w);
  void setTitleFont(HVRef<HVFont> f);

  // Starts editing the entry; stops (storing the text) when another starts.
  void selectTextAtIndex(int index);
  HVTextField* fieldEditor() const { return editor_.get(); }
  void endEditing();

  void mouseDown(HVEvent* e) override;
  void controlTextDidEndEditing(HVTextField*) override;
  void editorReturned(HVObject* sender);
  void editorTabbed();

 private:
  void alignTitles();

  HVRef<HVTextField> editor_;
  int editing_ = -1;
  double titleWidth_ = 0;
  bool ending_ = false;
};
