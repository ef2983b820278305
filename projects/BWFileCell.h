// BWFileCell: one row of the project browser. It stands for a project key,
// a file of a key, a symbol of a file, a subproject, an open document that
// belongs to no project, a framework or a folder. Title, font, leaf flag,
// index state and colour are filled the first time the cell is shown
// (load); a file's branch arrow is drawn in the colour of its index state.
#pragma once

#include <set>
#include <string>

#include "bwproject/BWProject.h"
#include "panelor/controls/HVBrowserCell.h"
#include "projects/BWSymbolRecord.h"

class FileEditor;
class ProjectBrowser;

class BWFileCell : public HVBrowserCell {
  HV_CLASS(BWFileCell, HVBrowserCell)
 public:
  enum class Kind { File = 0, Key = 1, Symbol = 2, Subproject = 3, FileEditor = 4, Framework = 5, Folder = 6 };
  // Index states of a file as the project window reports them.
  enum IndexState { NotIndexed = 0, Indexed = 1, OutOfDate = 2, BeingLoaded = 3 };

  BWFileCell();
  explicit BWFileCell(const std::string& title);
  void takeSettingsFrom(const HVCell& other) override;

  // --- The entry (each setter clears the loaded mark) ----------------------------
  void setKey(const std::string& key);
  void setFile(const std::string& file);
  void setFolder(const std::string& path);
  void setSymbol(HVRef<BWSymbolRecord> symbol);
  void setSubproject(const std::string& name);
  void setFramework(const std::string& name);
  void setFileEditor(FileEditor* file);
  void setProject(BWProject* project) { project_ = HVRef<BWProject>(project); }
  BWProject* getProject() const { return project_.get(); }
  void setTypes(std::set<std::string> types) { types_ = std::move(types); }
  const std::set<std::string>& types() const { return types_; }
  void setIsValid(bool f) { valid_ = f; }
  bool isValid() const { return valid_; }
  void canHaveChildren(bool f) { leaveSpace_ = f; }
  bool leavesSpace() const { return leaveSpace_; }
  bool hasBeenLoaded() const { return cellLoaded_; }
  int indexState() const { return indexed_; }

  Kind kind() const { return kind_; }
  bool isKey() const { return kind_ == Kind::Key; }
  bool isFile() const { return kind_ == Kind::File; }
  bool isSymbol() const { return kind_ == Kind::Symbol; }
  bool isSubproject() const { return kind_ == Kind::Subproject; }
  bool isFileEditor() const { return kind_ == Kind::FileEditor; }
  bool isFramework() const { return kind_ == Kind::Framework; }
  bool isFolder() const { return kind_ == Kind::Folder; }
  bool isFileOrFileEditor() const { return isFile() || isFileEditor(); }

  // Typed getters: "" (or null) for a cell of another kind.
  std::string key() const { return isKey() ? name_ : std::string(); }
  std::string subproject() const { return isSubproject() ? name_ : std::string(); }
  std::string framework() const { return isFramework() ? name_ : std::string(); }
  // The file name (or full path) of a file cell, the path of a folder cell.
  std::string file() const { return isFile() || isFolder() ? name_ : std::string(); }
  BWSymbolRecord* symbol() const { return isSymbol() ? symbol_.get() : nullptr; }
  // A file-editor cell's document; for a file cell the document of the
  // project's path of the file, found or opened by the controller.
  FileEditor* fileEditor() const;
  // The full path of a file cell (its project's place for the name).
  std::string path() const;

  // Fills title, font, leaf flag, index state and colour for the browser.
  void load(ProjectBrowser* browser);

  void drawInteriorWithFrame(const HVRect& frame, HVView* view) override;
  void highlight(bool flag, const HVRect& frame, HVView* view) override;
  HVTextView* setUpFieldEditorAttributes(HVTextView* editor) override;

  // The title colour of an entry that was not found.
  static HVColor invalidColor() { return HVColor::colorWithCalibratedRed(0.4, 0, 0); }

 private:
  void setEntry(Kind kind, std::string name);

  Kind kind_ = Kind::File;
  std::string name_;
  HVRef<BWSymbolRecord> symbol_;
  HVRef<HVObject> fileEditor_;
  HVRef<BWProject> project_;
  HVWeak<HVObject> owner_;  // the browser that loaded the cell
  std::set<std::string> types_;
  bool leaveSpace_ = false;
  bool cellLoaded_ = false;
  int indexed_ = NotIndexed;
  bool valid_ = true;
};
