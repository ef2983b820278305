// DiffAppController: Juxtal's application delegate and single controller:
// the user defaults and the preferences the windows read, the engine's
// DiffController (dispatch, filters, diff programs), the list of open
// comparison windows and the current one, the command line, the two
// workspace services, the opening of saved "diff" files, the main menu and
// the Compare panel. It is the engine's ComparisonUI: the dispatch opens its
// windows through it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dps/HVColor.h"
#include "dps/HVFont.h"
#include "juxtal/ComparisonUI.h"
#include "juxtal/DiffController.h"
#include "panelor/HVApplication.h"
#include "panelor/HVMenu.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVConnection.h"

namespace juxtal::ui {

class ComparePanel;
class FindPanel;
class InfoPanel;
class InstructionsPanel;
class PreferencesPanel;
class RangePanel;

// The window-side preferences (the engine keeps its own in JuxtalPreferences).
struct WindowPreferences {
  bool numberDiffs = true;
  bool arrowDiffs = true;
  bool showDiffMarks = true;
  bool alwaysWrapLines = false;
  bool debold = false;
  bool debug = false;
};

class DiffAppController : public HVObject, public HVApplicationDelegate, public ComparisonUI {
  HV_CLASS(DiffAppController, HVObject)

 public:
  DiffAppController();
  ~DiffAppController() override;

  // Registers the factory defaults (the keys the preferences keep).
  static void registerDefaults();
  // A boolean default: "YES" in any case, or "1".
  static bool isDefaultTrue(const std::string& key);
  // Reads every preference from the user defaults, and writes them back.
  void readPreferences();
  void savePreferences();

  DiffController& engine() { return engine_; }
  const WindowPreferences& windowPreferences() const { return prefs_; }
  void setWindowPreferences(const WindowPreferences& p);
  bool numberDiffsPreference() const { return prefs_.numberDiffs; }
  bool arrowDiffsPreference() const { return prefs_.arrowDiffs; }
  bool showDiffMarksPreference() const { return prefs_.showDiffMarks; }
  bool showMiniDiffs() const { return engine_.preferences().showWordHighlighting; }
  void setShowMiniDiffs(bool on);
  HVColor preferredColorForHighlighting() const { return highlightColor_; }
  void setHighlightColor(const HVColor& c);
  HVRef<HVFont> defaultFont() const;
  // Stores the font's name and size (fontName, fontSize) for new windows.
  void setDefaultFont(const HVFont& font);

  // Windows.
  void addDiffer(const HVRef<HVObject>& window);
  void removeDiffer(HVObject* window);
  const std::vector<HVRef<HVObject>>& differs() const { return differs_; }
  void makeDiffersPerform(const std::function<void(HVObject&)>& action);
  void setMeAsCurrent(HVObject* window);
  void resignMeAsCurrent(HVObject* window);
  HVObject* currentDiffer() const { return current_.get(); }

  // ComparisonUI.
  OpenResult openDirectoryComparison(const HVValue& fileSet) override;
  OpenResult openFileComparison(const HVValue& fileSet) override;
  bool putStringOnPasteboard(const std::string& text) override;
  void beep() override;

  // The command line: "-left", "-right", "-ancestor", "-merge" each take the
  // next argument; bare arguments fill left, then right. Answers the set
  // (nothing unless both left and right are named).
  static std::optional<HVValue> fileSetFromArguments(const std::vector<std::string>& args, const std::string& flags);
  void handleCommandLine(const std::vector<std::string>& args);
  // The services: the error text, or "" when the comparison was dispatched.
  std::string diffFilesService(const std::vector<std::string>& names);
  std::string diffVersusMasterService(const std::vector<std::string>& names);
  // A saved "diff" file: the comparison of the two files its header names.
  bool openDiffFile(const std::string& path);
  std::string getFlags() const { return flags_; }
  void setFlags(const std::string& flags) { flags_ = flags; }

  // Application delegate.
  void applicationWillFinishLaunching(HVApplication* app) override;
  void applicationDidFinishLaunching(HVApplication* app) override;
  bool applicationOpenFile(HVApplication* app, const std::string& path) override;

  // Menu actions.
  HVRef<HVMenu> makeMainMenu();
  void showPerformDiffWindow(HVObject*);
  void openDocument(HVObject*);
  void terminate(HVObject*);
  // Prints the main window in landscape, without margins.
  void printDocument(HVObject*);
  ComparePanel* comparePanel();
  PreferencesPanel* preferencesPanel();
  // The Info, Instructions, Find, Range, Preferences and Compare panels come
  // from the interface file "diff" of the main bundle, loaded once (at launch, or when a panel
  // is first asked for); null when it could not be loaded.
  bool loadInterface();
  FindPanel* findPanel();
  RangePanel* rangePanel();
  InfoPanel* infoPanel();
  InstructionsPanel* instructionsPanel();
  // Outlets of "diff".
  void setComparePanel(ComparePanel* p);
  void setPreferencesPanel(PreferencesPanel* p);
  void setFindPanel(FindPanel* p);
  void setRangePanel(RangePanel* p);
  void setInfoPanel(InfoPanel* p);
  void setInstructionsPanel(InstructionsPanel* p);
  void showInfo(HVObject*);
  void showInstructions(HVObject*);
  void showPreferences(HVObject*);
  void showFindPanel(HVObject*);
  void showRangePanel(HVObject*);
  void findNext(HVObject*);
  void findPrevious(HVObject*);
  // The save panel for a merged file: the chosen path, or nothing when
  // cancelled. Tests answer it themselves.
  std::optional<std::string> runSavePanel();
  // The merge directory of a directory comparison: an existing one, or a
  // new name; nothing when cancelled.
  std::optional<std::string> runMergeDirectoryPanel(bool existing);
  void setMergeDirectoryRunner(std::function<std::optional<std::string>(bool)> r) { mergeDirectoryRunner_ = std::move(r); }
  using SavePanelRunner = std::function<std::optional<std::string>()>;
  void setSavePanelRunner(SavePanelRunner r) { savePanelRunner_ = std::move(r); }

 private:
  DiffController engine_;
  WindowPreferences prefs_;
  HVColor highlightColor_ = HVColor::colorWithCalibratedRed(0, 0, 1);
  std::vector<HVRef<HVObject>> differs_;
  HVWeak<HVObject> current_;
  std::string flags_;
  SavePanelRunner savePanelRunner_;
  HVRef<ComparePanel> comparePanel_;
  HVRef<HVConnection> service_;
  HVRef<PreferencesPanel> preferencesPanel_;
  HVRef<FindPanel> findPanel_;
  HVRef<RangePanel> rangePanel_;
  HVRef<InfoPanel> infoPanel_;
  HVRef<InstructionsPanel> instructionsPanel_;
  bool interfaceTried_ = false, interfaceLoaded_ = false;
  std::function<std::optional<std::string>(bool)> mergeDirectoryRunner_;
};

// The application's controller, when Juxtal runs (null in the engine's tools).
DiffAppController* diffController();
void setDiffController(DiffAppController* controller);

}  // namespace juxtal::ui
