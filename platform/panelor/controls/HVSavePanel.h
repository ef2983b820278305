// HVSavePanel: the panel that asks where to save: a browser of the file
// system, a name field, an optional accessory view, Cancel and OK. The
// delegate (HVSavePanelDelegate) may hide names and refuse a choice.
// HVOpenPanel builds on it to choose one or several existing files or
// directories.
#pragma once

#include <string>
#include <vector>

#include "panelor/HVPanel.h"
#include "panelor/controls/HVBrowser.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVTextField.h"

class HVSavePanel;

inline constexpr int HVCancelButton = 0;
inline constexpr int HVOKButton = 1;

class HVSavePanelDelegate {
 public:
  virtual ~HVSavePanelDelegate() = default;
  // False keeps the panel open (the user chose a name the program refuses).
  virtual bool panelIsValidFilename(HVSavePanel*, const std::string& path) { return true; }
  // False leaves the name out of the browser.
  virtual bool panelShouldShowFilename(HVSavePanel*, const std::string& path) { return true; }
};

class HVSavePanel : public HVPanel, public HVBrowserDelegate {
  HV_CLASS(HVSavePanel, HVPanel)
 public:
  HVSavePanel();

  HVObject* delegate() const { return panelDelegate_.get(); }
  void setDelegate(HVObject* d) { panelDelegate_ = d; }
  const std::string& requiredFileType() const { return requiredType_; }
  void setRequiredFileType(const std::string& t) { requiredType_ = t; }
  void setPrompt(const std::string& p);
  HVView* accessoryView() const { return accessory_.get(); }
  void setAccessoryView(HVRef<HVView> v);

  // Shows the directory (with `file` in the name field, or selected when it
  // is there) and runs modally: HVOKButton or HVCancelButton.
  int runModalForDirectory(const std::string& directory, const std::string& file);
  int runModal() { return runModalForDirectory(directory_, ""); }
  // The directory shown: the selected directory, or the one holding the
  // selected file.
  std::string directory() const;
  void setDirectory(const std::string& dir);
  // The chosen path after OK.
  const std::string& filename() const { return filename_; }

  HVBrowser* browser() const { return browser_.get(); }
  HVTextField* nameField() const { return name_.get(); }
  HVButton* okButton() const { return ok_.get(); }

  // The buttons' actions.
  virtual void ok(HVObject* sender);
  void cancel(HVObject* sender);
  void browserClicked(HVObject* sender);
  void browserDoubleClicked(HVObject* sender);

  // Browser delegate: the directories under "/".
  int browserNumberOfRowsInColumn(HVBrowser*, int column) override;
  void browserWillDisplayCell(HVBrowser*, HVBrowserCell* cell, int row, int column) override;

 protected:
  // Whether a name of the directory is listed (directories always are
  // unless the delegate hides them).
  virtual bool showsFile(const std::string& path, bool isDirectory);
  // Whether a listed file can be selected.
  virtual bool enablesFile(const std::string& path, bool isDirectory) { return true; }
  std::string pathForCell(int row, int column);
  // Lists the shown directories again and keeps the path where it can.
  void reloadListings();
  HVSavePanelDelegate* panelDelegate() const { return dynamic_cast<HVSavePanelDelegate*>(panelDelegate_.get()); }
  void layout();
  void setChosenFilename(const std::string& f) { filename_ = f; }
  bool hasNameField_ = true;

 private:
  struct Listing {
    std::string path;
    std::vector<std::pair<std::string, bool>> entries;  // name, is a directory
  };
  const Listing& listingForColumn(int column);

  HVWeak<HVObject> panelDelegate_;
  std::string requiredType_;
  std::string directory_ = "/";
  std::string filename_;
  HVRef<HVBrowser> browser_;
  HVRef<HVTextField> prompt_, name_;
  HVRef<HVButton> ok_, cancel_;
  HVRef<HVView> accessory_;
  std::vector<Listing> listings_;
};

class HVOpenPanel : public HVSavePanel {
  HV_CLASS(HVOpenPanel, HVSavePanel)
 public:
  HVOpenPanel();

  bool allowsMultipleSelection() const { return multiple_; }
  void setAllowsMultipleSelection(bool f);
  bool canChooseDirectories() const { return chooseDirs_; }
  void setCanChooseDirectories(bool f) { chooseDirs_ = f; }
  bool canChooseFiles() const { return chooseFiles_; }
  void setCanChooseFiles(bool f) { chooseFiles_ = f; }
  // Only files with these extensions (and directories) are listed; empty
  // lists every file. Setting the list lists the columns shown again.
  const std::vector<std::string>& filterTypes() const { return types_; }
  void setFilterTypes(const std::vector<std::string>& types);
  // Lists the columns shown again (the directory changed, or the filter).
  void revert();
  // Runs with these filter types.
  int runModalForDirectory(const std::string& directory, const std::string& file,
                           const std::vector<std::string>& types);
  int runModalForTypes(const std::vector<std::string>& types) { return runModalForDirectory(directory(), "", types); }
  const std::vector<std::string>& filenames() const { return filenames_; }

  void ok(HVObject* sender) override;

 protected:
  bool showsFile(const std::string& path, bool isDirectory) override;
  bool enablesFile(const std::string& path, bool isDirectory) override;

 private:
  bool multiple_ = false;
  bool chooseDirs_ = false;
  bool chooseFiles_ = true;
  std::vector<std::string> types_;
  std::vector<std::string> filenames_;
};
