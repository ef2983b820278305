// PathsInspector: the inspector pane for a project's search orders
// (frameworks, headers, libraries; the root's make targets), shown with
// the paths inherited from the projects above it in grey, and per system
// its compiler and linker options, installation, public headers and build
// directories and build tool.
#pragma once

#include <string>
#include <vector>

#include "panelor/controls/HVBrowser.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVDraggableCellMatrix.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTextField.h"
#include "projects/ProjectInspector.h"

class PathsInspector : public ProjectInspectorAbstract,
                       public HVBrowserDelegate,
                       public HVDraggableCellMatrixDelegate,
                       public HVControlTextDelegate {
  HV_CLASS(PathsInspector, ProjectInspectorAbstract)
 public:
  PathsInspector();
  ~PathsInspector() override;
  static const std::vector<std::string>& listKeys();  // FRAMEWORKSEARCH, HEADERSEARCH, LIBRARYSEARCH, TARGETS

  // The list shown: the project's own (the root's for targets), made when asked.
  HVArray* currentListForProject(BWProject* project, bool create) const;
  // The projects above first, from the top, then the project's own entries.
  std::vector<std::string> currentListForProjectAndSupers(BWProject* project) const;
  int inheritedPathsCount() const { return inherited_; }

  void revert() override;
  void switchPaths(HVObject* sender);
  void switchOS(HVObject* sender);
  void browserClicked(HVObject* sender);
  void enableButtons(const std::string& text);
  void addSearch(HVObject* sender);
  void renameSearch(HVObject* sender);
  void removeSearch(HVObject* sender);
  // Paths chosen in an open panel (directories, several at once).
  void findSearch(HVObject* sender);
  HVButton* setButton() const { return set_.get(); }
  // Appends the chosen paths not yet listed that pass the name check.
  void addFoundPaths(const std::vector<std::string>& paths);
  // The remove button reads "Remove" or "Rename" by what the field holds.
  void removeOrRename(HVObject* sender);

  void browserCreateRowsForColumn(HVBrowser*, int column, HVMatrix* matrix) override;
  void matrixDidDragCell(HVMatrix*, HVCell* cell, int fromIndex, int toIndex) override;
  void controlTextDidChange(HVControl* control, HVTextView* editor) override;
  void controlTextDidEndEditing(HVControl* control, HVTextView* editor) override;
  // Stores every option field of the selected system into the project.
  void storeOptions();

  HVPopUpButton* searchType() const { return searchType_.get(); }
  HVPopUpButton* osPopUp() const { return osPopUp_.get(); }
  HVBrowser* searchBrowser() const { return browser_.get(); }
  HVTextField* searchText() const { return text_.get(); }
  HVButton* addButton() const { return add_.get(); }
  HVButton* removeButton() const { return remove_.get(); }
  HVTextField* compilerOptions() const { return compiler_.get(); }
  HVTextField* linkerOptions() const { return linker_.get(); }
  HVTextField* installField() const { return install_.get(); }
  HVTextField* publicHeadersField() const { return publicHeaders_.get(); }
  HVTextField* buildField() const { return build_.get(); }
  HVTextField* makeField() const { return make_.get(); }
  HVTextField* info() const { return info_.get(); }

 private:
  int selectedOS() const;
  void touchAndUpdate();

  HVRef<HVPopUpButton> searchType_, osPopUp_;
  HVRef<HVBrowser> browser_;
  HVRef<HVTextField> text_, compiler_, linker_, install_, publicHeaders_, build_, make_, info_;
  HVRef<HVButton> add_, remove_, set_;
  int inherited_ = 0;
};
