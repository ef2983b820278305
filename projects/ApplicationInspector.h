// ApplicationInspector: the inspector pane of an application project: its
// name, language and principal class, and for the system chosen in the
// pop-up its main interface file, icon, help file and document types
// (extension and icon file). Files named here that lie outside the project
// are added to it. The icon a system gives an extension is drawn, never
// made from a file.
#pragma once

#include "core/DraggableImageView.h"

#include <string>

#include "panelor/controls/HVImageView.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTableView.h"
#include "panelor/controls/HVTextField.h"
#include "projects/ProjectInspector.h"

class ApplicationInspector : public ProjectInspectorAbstract,
                             public HVControlTextDelegate,
                             public HVTableDataSource,
                             public HVTableViewDelegate,
                             public DraggableImageViewDelegate {
  HV_CLASS(ApplicationInspector, ProjectInspectorAbstract)
 public:
  ApplicationInspector();
  ~ApplicationInspector() override;
  void revert() override;
  void switchOS(HVObject* sender);
  // The system of the pop-up's position (systems without icon types are not listed); -1 when none.
  static int OSTypeFromUIIndex(int index);
  int selectedOSType() const { return selectedOSType_; }

  // The top form and the per-system fields.
  bool controlTextShouldEndEditing(HVControl* control, HVTextView* editor) override;
  // Beginning to edit the icon or help field makes it the place a dropped file goes.
  void controlTextDidBeginEditing(HVControl* control, HVTextView* editor) override;
  // A row of the document types selected: the well shows its icon, and a dropped file goes there.
  void tableViewSelectionDidChange(HVTableView*) override;
  // A file dropped on the well (taken on the next pass of the run loop).
  void draggableImageViewImageWasSetTo(DraggableImageView*, const std::string& path) override;
  void tryToSetImage(const std::string& path);
  void controlTextDidEndEditing(HVControl* control, HVTextView* editor) override;
  // The icon field's text is of one of the system's icon types (an alert when not).
  bool checkIconType(const std::string& name);
  // A path outside the project is added to it under the key (the user
  // chooses when the project has a file of that name); answers the name.
  std::string addOrReplaceWithPathIfNeeded(const std::string& path, const std::string& key);

  // Document types.
  int numberOfRowsInTableView(HVTableView*) override;
  HVValue tableViewObjectValue(HVTableView*, HVTableColumn* column, int row) override;
  void tableViewSetObjectValue(HVTableView*, const HVValue& value, HVTableColumn* column, int row) override;
  bool tableViewShouldEditTableColumn(HVTableView*, HVTableColumn* column, int row) override;
  void addExtension(HVObject* sender);
  void removeExtension(HVObject* sender);
  static HVRef<HVImage> imageForExtension(const std::string& extension);

  HVTextField* nameField() const { return name_.get(); }
  HVTextField* languageField() const { return language_.get(); }
  HVTextField* appClassField() const { return appClass_.get(); }
  HVTextField* mainGxfFileField() const { return mainGxf_.get(); }
  HVTextField* appIconField() const { return icon_.get(); }
  HVTextField* appHelpField() const { return help_.get(); }
  HVPopUpButton* osTypePopup() const { return osPopUp_.get(); }
  HVTableView* extensionsTable() const { return table_.get(); }
  DraggableImageView* iconWell() const { return well_.get(); }

 private:
  void storeExtensions(const HVArray& list);
  HVArray extensions() const;

  HVRef<HVTextField> name_, language_, appClass_, mainGxf_, icon_, help_;
  HVRef<HVPopUpButton> osPopUp_;
  HVRef<HVTableView> table_;
  HVRef<DraggableImageView> well_;
  // Where a file dropped on the well goes: none, the icon field, the help field, the table.
  enum class Place { None, Icon, Help, Table } lastFirstResponder_ = Place::None;
  void warnIfNotPresent(const std::string& name, const std::string& key);
  void showProjectImage(const std::string& name);
  int selectedOSType_ = 0;
};
