// SaveInProject: the modal panel in which the user names a new file of the
// active project and picks its key: one row of buttons, Classes, Headers,
// Other Linked, Other Sources, and Documentation and Help when the project
// has those keys. A check box, offered for classes only, makes the header
// of the same name as well; its state is kept in the defaults. One panel
// serves every project window.
#pragma once

#include <string>
#include <vector>

#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class Editor;

class SaveInProject : public HVObject {
  HV_CLASS(SaveInProject, HVObject)
 public:
  SaveInProject();
  static SaveInProject* shared();

  // Fills the panel for the project of the editor: its name, its key
  // columns, the column of the selected key (0 when none matches).
  void prepare(Editor* editor, const std::vector<std::string>& keys, const std::string& selectedKey);
  // Runs the panel: 1 when a name was accepted, 0 when cancelled.
  int run();

  // The key of the selected column.
  std::string selectedKey() const;
  // The typed name, with the selected key's first extension when it has none.
  std::string expandedNewFile() const;
  bool createsHeader() const;
  // Column number to key; "" past the columns in use.
  std::string keyAt(int column) const;
  int columnsInUse() const { return static_cast<int>(keys_.size()); }
  Editor* runningEditor() const { return editor_.get(); }
  void finish() { editor_ = nullptr; }

  // Actions.
  void add(HVObject* sender);
  void noAdd(HVObject* sender);
  void suitcaseDidSelect(HVObject* sender);
  void createHeaderChangedState(HVObject* sender);

  HVPanel* panel() const { return panel_.get(); }
  HVMatrix* matrix() const { return matrix_.get(); }
  HVTextField* nameField() const { return name_.get(); }
  HVTextField* inField() const { return inField_.get(); }
  HVButton* createHeader() const { return header_.get(); }

 private:
  HVRef<HVPanel> panel_;
  HVRef<HVMatrix> matrix_;
  HVRef<HVTextField> inField_;
  HVRef<HVTextField> name_;
  HVRef<HVButton> header_;
  HVRef<HVButton> ok_;
  HVRef<HVButton> cancel_;
  std::vector<std::string> keys_;
  HVWeak<Editor> editor_;
};
