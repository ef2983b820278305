// Mapper: the mapping editor, one shared panel. Edits the ordered rules
// that sort the front process window's heap groups into categories,
// applies them and lists each category's total, keeps mappings in
// ".mapper" files, exchanges rules through the pasteboard and writes the
// report of the front process window.
#pragma once

#include <string>
#include <vector>

#include "heaplens/GenericMapper.h"
#include "heaplens/HeaplensReport.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVBrowser.h"
#include "panelor/controls/HVBrowserCell.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTextField.h"

class HVMenuItem;
class HVSavePanel;
class HVOpenPanel;
class MainWindow;

inline constexpr const char* MapperPboardType = "MapperPboardType";

// A rule row: category, type name and argument in three columns.
class MapperCell : public HVBrowserCell {
  HV_CLASS(MapperCell, HVBrowserCell)
 public:
  void setColor(const std::string& c) { color_ = c; }
  const std::string& color() const { return color_; }
  void setMapType(int t) { mapType_ = t; }
  int mapType() const { return mapType_; }
  void takeSettingsFrom(const HVCell& other) override;
  void drawInteriorWithFrame(const HVRect& frame, HVView* view) override;

 private:
  std::string color_;
  int mapType_ = -1;
};

class Mapper : public HVObject, public HVBrowserDelegate {
  HV_CLASS(Mapper, HVObject)
 public:
  static Mapper* mapper();
  // Lets the one instance go (the end of the run; tests).
  static void releaseShared();
  Mapper();

  void show();
  void setArg(const std::string& arg, int mapType);
  void setCurPath(const std::string& path);
  const std::string& curPath() const { return curPath_; }
  void reloadBrowsers();

  void add(HVObject* sender);
  void addText(HVObject* sender) { addGeneric(GenericMapper::Text, "Add Text"); }
  void addPath(HVObject* sender) { addGeneric(GenericMapper::Path, "Add Path"); }
  void addZone(HVObject* sender) { addGeneric(GenericMapper::Zone, "Add Zone"); }
  bool addGeneric(int mapType, const std::string& operation);
  void mapClicked(HVObject* sender);
  void colorsClicked(HVObject* sender);
  void apply(HVObject* sender);
  void newMapper(HVObject* sender);
  void openMapper(HVObject* sender);
  void saveMapper(HVObject* sender);
  void saveAsMapper(HVObject* sender);
  bool saveToPath(const std::string& path);
  // Reads a mapping file in place of the current mapping; false (after its
  // alert) when the file cannot be read or parsed.
  bool openPath(const std::string& path);
  void report(HVObject* sender);
  void copy(HVObject* sender);
  void cut(HVObject* sender);
  void deleteRules(HVObject* sender);
  void paste(HVObject* sender);
  void selectAll(HVObject* sender);
  bool validateMenuItem(HVMenuItem* item);

  void browserCreateRowsForColumn(HVBrowser* browser, int column, HVMatrix* matrix) override;

  const Mapping& mapping() const { return mapping_; }
  const HeaplensTotals& colors() const { return colors_; }
  bool isEdited() const { return edited_; }
  HVPanel* window() const { return window_.get(); }
  HVTextField* argField() const { return argField_.get(); }
  HVTextField* colorField() const { return colorField_.get(); }
  HVPopUpButton* mapTypeButton() const { return mapTypeButton_.get(); }
  HVBrowser* mapBrowser() const { return mapBrowser_.get(); }
  HVBrowser* colorBrowser() const { return colorBrowser_.get(); }
  // The selected rule rows, in order.
  std::vector<int> selectedRules() const;
  void selectRules(const std::vector<int>& rows);

 private:
  MainWindow* frontProcessWindow() const;
  void setEdited(bool edited);
  bool askToSaveBefore(const std::string& command);

  HVRef<HVPanel> window_;
  HVRef<HVBrowser> colorBrowser_, mapBrowser_;
  HVRef<HVTextField> argField_, colorField_;
  HVRef<HVPopUpButton> mapTypeButton_;
  HVRef<HVSavePanel> savePanel_, reportPanel_;
  HVRef<HVOpenPanel> openPanel_;
  Mapping mapping_;
  HeaplensTotals colors_;
  std::string curPath_;
  bool edited_ = false;
};
