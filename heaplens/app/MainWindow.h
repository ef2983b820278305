// MainWindow: the process window, one per inspected program. Fetches a
// data set of heap blocks from the program's allocation library, hands it
// to its model (MallocStacks), shows the call tree of the blocks in a
// browser with counts or sizes per function, lists the blocks of a selection
// with zone, address and size, and offers the mark, filters, find, the
// forget commands and the category commands of the mapping editor.
// Function names come from the program's symbols (HVTaskImage). Main
// thread only; every library call blocks it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "heaplens/GenericMapper.h"
#include "heaplens/HeaplensClient.h"
#include "heaplens/HeaplensReport.h"
#include "heaplens/MallocStacks.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVBrowser.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTextField.h"
#include "panelor/text/view/HVTextView.h"
#include "tracelet/HVTaskImage.h"

class HVImage;
class HVMenuItem;

// Posted (object: the window) whenever what a process window shows changes.
inline constexpr const char* HeaplensChangeNotification = "HeaplensChange";

class MainWindow : public HVObject, public HVBrowserDelegate, public MallocStacksDelegate {
  HV_CLASS(MainWindow, HVObject)
 public:
  // Show pop-up index -> data set.
  static int dataSetForShowIndex(int index);
  // The mark of a block list line for a node kind.
  static char markForKind(std::uint32_t kind, int showIndex);
  // Sort pop-up index -> block order.
  static void sortNodes(MallocNodeList& nodes, int sortIndex);

  // The window of a process whose library is registered; null otherwise.
  static HVRef<MainWindow> newTask(pid_t pid, const std::string& name, const std::string& pathName, HVImage* image);
  // The same over a client of one's own (tests).
  static HVRef<MainWindow> newTask(pid_t pid, const std::string& name, const std::string& pathName, HVImage* image,
                                   std::unique_ptr<HeaplensClient> client);
  MainWindow() = default;
  ~MainWindow() override;

  // --- Commands (by name from menus, buttons and panels) ----------------------------
  void show(HVObject* sender);
  void update(int dataSet);
  void display();
  void displayBrowser();
  void mark(HVObject* sender);
  void protectHeap(HVObject* sender);
  void unprotectHeap(HVObject* sender);
  void filter(HVObject* sender);
  void filterUsing(const std::string& text, int matchType);
  void filterDataWith(const std::string& text, int matchType);
  void removeFilter(HVObject* sender);
  void realRemoveFilter(HVObject* sender);
  void remember(HVObject* sender);
  void showFilterPanel(HVObject* sender);
  void invert(HVObject* sender);
  void toggleInvert(HVObject* sender);
  void showSizesClicked(HVObject* sender);
  void toggleSizes(HVObject* sender);
  void makeFlat(HVObject* sender);
  void descendMax(HVObject* sender);
  void descendUnique(HVObject* sender);
  bool doFind(bool forward);
  void findNext(HVObject* sender);
  void findPrevious(HVObject* sender);
  void enterSelection(HVObject* sender);
  void jumpSelection(HVObject* sender);
  void forgetSelection(HVObject* sender);
  void forgetPath(HVObject* sender);
  void forgetStacksWithZone(const std::string& zoneName);
  void filterWithColor(const std::string& color);
  void enterPath(HVObject* sender);
  void enterString(HVObject* sender);
  void browserClicked(HVObject* sender);
  void browserDoubleClicked(HVObject* sender);
  bool validateMenuItem(HVMenuItem* item);

  // --- Categories and report ---------------------------------------------------------
  // Sorts the groups into the rules' categories; answers each category's
  // total (bytes or nodes, as the window shows).
  HeaplensTotals applyWithMapping(const Mapping& mapping);
  // The report text of the categories and zones shown now.
  std::string reportText();
  std::string appendZoneInfo(const std::string& text);
  bool reportToPath(const std::string& path);
  HeaplensTotals zonesShowingSizes(bool showSizes);
  HeaplensTotals unfilteredZonesShowingSizes(bool showSizes);
  bool validColor(const std::string& color) const { return model_->validColor(color); }
  std::string currentPath() const { return browser_->path(); }

  // --- Delegates --------------------------------------------------------------------------
  HeaplensName nameForPC(std::uint64_t pc) override;
  bool getStacks(const std::uint32_t* ids, std::size_t bytesNeeded, std::size_t stacksNeeded,
                 std::vector<std::uint64_t>& stackData) override;
  void browserCreateRowsForColumn(HVBrowser* browser, int column, HVMatrix* matrix) override;
  static HeaplensName uniqueName(const std::string& name);

  // --- What it shows (tests, the zone inspector and the mapping editor) --------------
  HVWindow* window() const { return window_.get(); }
  HVBrowser* browser() const { return browser_.get(); }
  MallocStacks& model() { return *model_; }
  HeaplensClient& client() { return *client_; }
  std::string infoText() const { return info_->stringValue(); }
  std::string procText() const { return proc_->stringValue(); }
  std::string blockListText() const;
  HVPopUpButton* showButton() const { return showButton_.get(); }
  HVPopUpButton* sortButton() const { return sortButton_.get(); }
  HVButton* filterButton() const { return filterButton_.get(); }
  bool inverted() const { return inverted_; }
  bool showSizes() const { return showSizes_; }
  bool flat() const { return flat_; }
  bool canProtect() const { return canProtect_; }
  const std::vector<std::string>& zoneArray() const { return zoneArray_; }
  std::size_t nodeRecordCount() const { return mallocData_.size(); }
  std::uint64_t byteCount() const { return byteCount_; }
  std::uint64_t nodeCount() const { return nodeCount_; }
  pid_t pid() const { return pid_; }
  const std::string& applicationName() const { return name_; }
  const std::string& applicationPathName() const { return pathName_; }
  // The zone's name, extending the table with "zone_#%d" entries as needed.
  const std::string& zoneName(std::uint32_t index);

  // Opened windows, for cascading.
  static int windowsMade();

 private:
  void build();
  void loadMallocSize(const ColumnData& data);
  void displayLeafData(const ColumnData& groups, int column);
  void setCurrentFilter(const std::string& text, int matchType);
  void reloadAtCurrentPath();
  void failure(const char* logFormat, const char* title, const char* message, int code);
  void changed();
  HVBrowserCell* selectedBrowserCell() const;
  std::string findPanelText() const;

  std::unique_ptr<HeaplensClient> client_;
  std::unique_ptr<HVTaskImage> taskImage_;
  std::unique_ptr<MallocStacks> model_;
  HVRef<HVWindow> window_;
  HVRef<HVBrowser> browser_;
  HVRef<HVTextView> text_;
  HVRef<HVTextField> info_, proc_;
  HVRef<HVPopUpButton> showButton_, sortButton_;
  HVRef<HVButton> filterButton_, invertButton_, sizesButton_, markButton_, updateButton_, protectButton_,
      unprotectButton_;
  pid_t pid_ = 0;
  std::string name_, pathName_;
  HeaplensName currentFilter_ = nullptr;
  int lastMatchType_ = 0;
  // The last data set the model accepted, kept until it accepts the next.
  std::vector<heaplens::NodeRecord> mallocData_;
  std::vector<std::string> zoneArray_;
  std::uint64_t byteCount_ = 0, nodeCount_ = 0;
  std::unordered_map<std::uint64_t, HeaplensName> pcMap_;
  bool inverted_ = false, showSizes_ = true, flat_ = false, canProtect_ = false;
};
