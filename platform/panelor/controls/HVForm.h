// HVForm: a column of titled text entries (find panels, inspectors). A
// click in an entry edits it through the window's field editor placed over
// it; Return sends the entry's (or the form's) action, Tab and Shift-Tab
// move to the next and previous entry. The delegate (an
// HVControlTextDelegate) hears of the editing and may refuse its end.
#pragma once

#include "panelor/controls/HVFormCell.h"
#include "panelor/controls/HVMatrix.h"

class HVForm : public HVMatrix {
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

  HVObject* delegate() const { return delegate_.get(); }
  void setDelegate(HVObject* d) { delegate_ = d; }

  // Starts editing the entry with its text selected; an entry edited
  // before ends first (keeping its text).
  void selectTextAtIndex(int index);

  void mouseDown(HVEvent* e) override;

 protected:
  HVObject* editingDelegate() const override { return delegate_.get(); }
  void didEndEditing(HVCell* cell, int movement) override;

 private:
  void alignTitles();
  int indexOfCell(const HVCell* cell) const;
  // The entry's text rect with the bezel left out: where the editor goes.
  HVRect editorRectAtIndex(int index) const;
  bool editEntry(int index, const HVRange& selection, HVEvent* event);
  // Keeps the edited text and stops editing (rows are about to change).
  void finishEditing();

  HVWeak<HVObject> delegate_;
  double titleWidth_ = 0;
};
