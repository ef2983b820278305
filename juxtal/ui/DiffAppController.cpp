/*
 * Joins the comparison engine to the windows, panels, stored defaults and outside requests of the
 * application. The command line, the services and saved diff files are each turned into a file set
 * for engine_, which calls back through the ComparisonUI methods to open a window. Open windows
 * are kept in differs_ and the active one weakly in current_, and preference changes are pushed
 * through that list. Panels come from one interface file, loaded once by loadInterface, which the
 * panel accessors call first. The constructor registers defaults before reading them.
 */
#include "juxtal/ui/DiffAppController.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <sstream>

#include "juxtal/FileSet.h"
#include "juxtal/DiffControllerInterface.h"
#include "juxtal/JuxtalService.h"
#include "juxtal/JuxtalText.h"
#include "juxtal/ui/ComparePanel.h"
#include "juxtal/ui/InfoPanels.h"
#include "juxtal/ui/DirectoryDiff.h"
#include "juxtal/ui/SmallPanels.h"
#include "juxtal/ui/FileDiffController.h"
#include "panelor/HVGxfLoader.h"
#include "panelor/HVMenuItem.h"
#include "panelor/HVPasteboard.h"
#include "panelor/controls/HVSavePanel.h"
#include "panelor/print/HVPrintInfo.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVUserDefaults.h"

namespace juxtal::ui {

namespace {

// Returns the slot by reference, so that the getter and the setter below share one variable. It is
// null until setDiffController is called, which applicationWillFinishLaunching does.
DiffAppController*& sharedController() {
  static DiffAppController* c = nullptr;
  return c;
}

HVRef<HVUserDefaults> defaults() { return HVUserDefaults::standardUserDefaults(); }

const char* yesNo(bool b) { return b ? "YES" : "NO"; }

std::string stringDefault(const char* key, const std::string& fallback) {
  std::optional<std::string> s = defaults()->stringForKey(key);
  return s ? *s : fallback;
}

// A colour kept as "red green blue" (each 0 to 1).
std::optional<HVColor> colorFromString(const std::string& s) {
  double r = 0, g = 0, b = 0;
  // sscanf returns how many numbers it read. A string such as "0.5 0.5" gives 2 and no colour, and
  // readPreferences then keeps the colour it has.
  if (std::sscanf(s.c_str(), "%lf %lf %lf", &r, &g, &b) != 3) return std::nullopt;
  return HVColor::colorWithCalibratedRed(r, g, b);
}

// Follows symbolic links, and counts in whole seconds. A path that can't be examined gives no time
// instead of an old one.
std::optional<std::time_t> modificationTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtime;
}

}  // namespace

DiffAppController* diffController() { return sharedController(); }
void setDiffController(DiffAppController* controller) { sharedController() = controller; }

DiffAppController::DiffAppController() {
  // The defaults must be registered before readPreferences asks for them.
  registerDefaults();
  engine_.setUI(this);
  readPreferences();
}

DiffAppController::~DiffAppController() {
  // The engine holds a pointer to this object as its UI, so it is cleared before the members go.
  // The shared slot is cleared only if it still names this controller, since another may have
  // taken it.
  engine_.setUI(nullptr);
  if (sharedController() == this) sharedController() = nullptr;
}

// Flags not listed here, such as CompressWhitespace or IgnoreCaseWhenComparingFiles, get no value
// from this table; isDefaultTrue reads a missing one as false.
void DiffAppController::registerDefaults() {
  HVDictionary d;
  d["FilesToIgnore"] = "*~ *.o *.out .nfs* tags";
  d["IncludeIdenticalFilesInBrowser"] = "NO";
  d["IncludeAddedFilesInBrowser"] = "NO";
  d["IncludeModifiedFilesInBrowserLeft"] = "NO";
  d["IncludeModifiedFilesInBrowserRite"] = "NO";
  d["DiffRichTextAsAscii"] = "NO";
  d["NumberDiffs"] = "YES";
  d["ArrowDiffs"] = "YES";
  d["ShowDiffMarks"] = "YES";
  d["ShowWordHighlighting"] = "YES";
  d["CloneMasterName"] = ".clone_master";
  d["AlwaysWrapLines"] = "NO";
  d["Filters"] = DiffController::defaultFilters();
  defaults()->registerDefaults(d);
}

// True for "YES" in either case and for "1". Other spellings, such as "true", and a missing key
// are false.
bool DiffAppController::isDefaultTrue(const std::string& key) {
  std::optional<std::string> s = defaults()->stringForKey(key);
  return s && (strcasecmp(s->c_str(), "YES") == 0 || *s == "1");
}

void DiffAppController::readPreferences() {
  // Starts from the built-in values of JuxtalPreferences, so an unset FilesToIgnore or maxNonAscii
  // keeps what the struct gives it.
  JuxtalPreferences p;
  p.filesToIgnore = stringDefault("FilesToIgnore", p.filesToIgnore);
  p.includeIdenticalFiles = isDefaultTrue("IncludeIdenticalFilesInBrowser");
  p.includeAddedFiles = isDefaultTrue("IncludeAddedFilesInBrowser");
  p.includeModifiedLeft = isDefaultTrue("IncludeModifiedFilesInBrowserLeft");
  p.includeModifiedRight = isDefaultTrue("IncludeModifiedFilesInBrowserRite");
  p.compressWhitespace = isDefaultTrue("CompressWhitespace");
  p.ignoreCase = isDefaultTrue("IgnoreCaseWhenComparingFiles");
  p.showWordHighlighting = isDefaultTrue("ShowWordHighlighting");
  p.followSymbolicLinksToFiles = isDefaultTrue("followSymbolicLinksToFiles");
  // atof gives 0 for text that is not a number, so both nonsense and values of zero or less leave
  // the built-in limit.
  if (std::optional<std::string> m = defaults()->stringForKey("maxNonAscii"))
    if (double v = std::atof(m->c_str()); v > 0) p.maxNonAscii = v;
  engine_.setPreferences(p);
  prefs_.numberDiffs = isDefaultTrue("NumberDiffs");
  prefs_.arrowDiffs = isDefaultTrue("ArrowDiffs");
  prefs_.showDiffMarks = isDefaultTrue("ShowDiffMarks");
  prefs_.alwaysWrapLines = isDefaultTrue("AlwaysWrapLines");
  prefs_.debold = isDefaultTrue("debold");
  prefs_.debug = isDefaultTrue("Debug");
  if (std::optional<std::string> c = defaults()->stringForKey("HighlightColor"))
    if (std::optional<HVColor> color = colorFromString(*c)) highlightColor_ = *color;
  HVValue filters = defaults()->objectForKey("Filters");
  // Anything but an array is ignored, and the engine keeps the conversion programs it has.
  if (filters.isArray()) engine_.setConversionPrograms(filters);
}

// Writes what the engine and prefs_ hold now, so changes must be set there first. Some settings
// that readPreferences takes, such as maxNonAscii, followSymbolicLinksToFiles, debold and Debug,
// are not written back.
void DiffAppController::savePreferences() {
  const JuxtalPreferences p = engine_.preferences();
  HVRef<HVUserDefaults> d = defaults();
  d->setObject(p.filesToIgnore, "FilesToIgnore");
  d->setObject(yesNo(p.includeIdenticalFiles), "IncludeIdenticalFilesInBrowser");
  d->setObject(yesNo(p.includeAddedFiles), "IncludeAddedFilesInBrowser");
  d->setObject(yesNo(p.includeModifiedLeft), "IncludeModifiedFilesInBrowserLeft");
  d->setObject(yesNo(p.includeModifiedRight), "IncludeModifiedFilesInBrowserRite");
  d->setObject(yesNo(prefs_.alwaysWrapLines), "AlwaysWrapLines");
  d->setObject(yesNo(prefs_.numberDiffs), "NumberDiffs");
  d->setObject(yesNo(prefs_.arrowDiffs), "ArrowDiffs");
  d->setObject(yesNo(prefs_.showDiffMarks), "ShowDiffMarks");
  d->setObject(yesNo(p.showWordHighlighting), "ShowWordHighlighting");
  // Three numbers with spaces between them, the form colorFromString reads. %g keeps six
  // significant digits, so a third is stored as 0.333333.
  d->setObject(HVFormat("%g %g %g", highlightColor_.redComponent(), highlightColor_.greenComponent(),
                        highlightColor_.blueComponent()),
               "HighlightColor");
  d->setObject(engine_.conversionPrograms(), "Filters");
  d->setObject(yesNo(p.compressWhitespace), "CompressWhitespace");
  d->setObject(yesNo(p.ignoreCase), "IgnoreCaseWhenComparingFiles");
  d->synchronize();
}

// Applies the settings to the open file windows at once; the cast passes over directory windows.
// Nothing is stored until savePreferences is called.
void DiffAppController::setWindowPreferences(const WindowPreferences& p) {
  prefs_ = p;
  makeDiffersPerform([](HVObject& w) {
    if (auto* f = dynamic_cast<FileDiffController*>(&w)) {
      f->updateDiffMarks();
      f->updateGlueView();
    }
  });
}

void DiffAppController::setShowMiniDiffs(bool on) {
  // The engine's preferences are copied, changed in one field and set again, so the others keep
  // their values. Open file windows compute their marks only when the setting is turned on.
  JuxtalPreferences p = engine_.preferences();
  p.showWordHighlighting = on;
  engine_.setPreferences(p);
  if (on)
    makeDiffersPerform([](HVObject& w) {
      if (auto* f = dynamic_cast<FileDiffController*>(&w)) f->computeBoldsDisplay();
    });
}

void DiffAppController::setHighlightColor(const HVColor& c) {
  highlightColor_ = c;
  // Open file windows must redo their marks to show the new colour.
  makeDiffersPerform([](HVObject& w) {
    if (auto* f = dynamic_cast<FileDiffController*>(&w)) f->computeBoldsDisplay();
  });
}

HVRef<HVFont> DiffAppController::defaultFont() const {
  std::optional<std::string> name = defaults()->stringForKey("fontName");
  const double size = defaults()->doubleForKey("fontSize");
  // The stored font is used only if it has a name and a positive size and can be found. After that
  // comes the user's fixed-pitch font at size 0, and last the same font at 12 points.
  if (name && size > 0)
    if (HVRef<HVFont> f = HVFont::fontWithName(*name, size)) return f;
  if (HVRef<HVFont> f = HVFont::userFixedPitchFontOfSize(0)) return f;
  return HVFont::userFixedPitchFontOfSize(12.0);
}

void DiffAppController::setDefaultFont(const HVFont& font) {
  // Name and size are stored together, because defaultFont uses the pair only when both are there.
  defaults()->setObject(font.fontName(), "fontName");
  defaults()->setDouble(font.pointSize(), "fontSize");
  defaults()->synchronize();
}

// --- Windows ---------------------------------------------------------------------

void DiffAppController::addDiffer(const HVRef<HVObject>& window) {
  // A window already in the list is not added again, so makeDiffersPerform acts on it once.
  if (std::find(differs_.begin(), differs_.end(), window) == differs_.end()) differs_.push_back(window);
}

void DiffAppController::removeDiffer(HVObject* window) {
  // The current window is forgotten before the list lets go of it. Erasing may drop the last
  // reference, so a caller that goes on using the window needs one of its own.
  if (current_.get() == window) current_ = HVWeak<HVObject>();
  differs_.erase(std::remove_if(differs_.begin(), differs_.end(), [&](const auto& w) { return w.get() == window; }),
                 differs_.end());
}

void DiffAppController::makeDiffersPerform(const std::function<void(HVObject&)>& action) {
  // An action may close windows and so change differs_, which would upset a loop over it. The copy
  // also keeps each window alive until the loop ends. The newest window is handled first.
  const std::vector<HVRef<HVObject>> copy = differs_;
  for (auto it = copy.rbegin(); it != copy.rend(); ++it) action(**it);
}

void DiffAppController::setMeAsCurrent(HVObject* window) {
  // Held weakly: being current does not keep a closed window alive.
  current_ = HVWeak<HVObject>(window);
  // The copy item says what the current window copies.
  std::string title;
  if (auto* f = dynamic_cast<FileDiffController*>(window)) title = f->copyMenuItemText();
  if (auto* d = dynamic_cast<DirectoryDiff*>(window)) title = d->copyMenuItemText();
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  HVMenu* menu = app ? app->mainMenu() : nullptr;
  // A window of neither kind gives no title, and the menu item keeps the one it has.
  if (!menu || title.empty()) return;
  // The item is found by its action, since its title is what changes here. Only the top level of
  // the main menu is searched.
  for (int i = 0; i < menu->numberOfItems(); ++i)
    if (HVMenuItem* item = menu->itemAtIndex(i); item->action() == HVSelector("copySelectedItems:")) item->setTitle(title);
}

void DiffAppController::printDocument(HVObject*) {
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  HVWindow* w = app ? app->mainWindow() : nullptr;
  if (!w) {
    HVBeep();
    return;
  }
  HVPrintInfo* info = HVPrintInfo::sharedPrintInfo();
  // The page is set up on the shared print info before the window prints, because print takes no
  // settings here.
  info->setOrientation(HVPrintingOrientation::Landscape);
  info->setLeftMargin(0);
  info->setRightMargin(0);
  info->setTopMargin(0);
  info->setBottomMargin(0);
  w->print(nullptr);
}

void DiffAppController::resignMeAsCurrent(HVObject* window) {
  // Another window may have become current already; a late resign from this one must not clear it.
  if (current_.get() == window) current_ = HVWeak<HVObject>();
}

// The result tells two failures apart: {false, {}} when the interface can't be loaded, and {true,
// {}} when it loaded but the comparison gave nothing to show. The window joins the list only after
// the comparison succeeds, so one that failed is closed without ever being listed.
ComparisonUI::OpenResult DiffAppController::openFileComparison(const HVValue& fileSet) {
  auto window = HVMake<FileDiffController>(this);
  if (!window->loadInterface()) return {false, {}};
  if (!window->doDiffForFileSet(fileSet)) {
    window->close();
    return {true, {}};
  }
  addDiffer(window);
  return {true, window};
}

ComparisonUI::OpenResult DiffAppController::openDirectoryComparison(const HVValue& fileSet) {
  auto window = HVMake<DirectoryDiff>(this);
  if (!window->loadInterface()) return {false, {}};
  // Unlike a file window, this one is listed before it is filled, and the outcome of the filling
  // does not affect the result.
  addDiffer(window);
  window->initFromFileSet(fileSet);
  return {true, window};
}

bool DiffAppController::putStringOnPasteboard(const std::string& text) {
  HVRef<HVPasteboard> pb = HVPasteboard::generalPasteboard();
  pb->declareTypes({HVStringPboardType}, nullptr);
  return pb->setString(text);
}

void DiffAppController::beep() { HVBeep(); }

// A runner, when set, answers in place of the modal panel. No value means that the user cancelled.
std::optional<std::string> DiffAppController::runSavePanel() {
  if (savePanelRunner_) return savePanelRunner_();
  auto panel = HVMake<HVSavePanel>();
  if (panel->runModalForDirectory("", "") != HVOKButton) return std::nullopt;
  return panel->filename();
}

// For an existing directory an open panel limited to directories is used; for a new one, a save
// panel takes its name.
std::optional<std::string> DiffAppController::runMergeDirectoryPanel(bool existing) {
  if (mergeDirectoryRunner_) return mergeDirectoryRunner_(existing);
  if (existing) {
    auto panel = HVMake<HVOpenPanel>();
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(false);
    if (panel->runModalForDirectory("", "", {}) != HVOKButton || panel->filenames().empty()) return std::nullopt;
    return panel->filenames()[0];
  }
  auto panel = HVMake<HVSavePanel>();
  if (panel->runModalForDirectory("", "") != HVOKButton) return std::nullopt;
  return panel->filename();
}

// --- Requests ----------------------------------------------------------------------

std::optional<HVValue> DiffAppController::fileSetFromArguments(const std::vector<std::string>& args,
                                                               const std::string& flags) {
  // Options name their file directly, and bare arguments fill left and then right where still
  // empty: "-right b a" gives left a and right b. Further bare arguments are ignored. The loop
  // starts at 1 to pass over the program's own name.
  std::string left, right, ancestor, merge;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i on to the option's value, so the loop does not take it for a bare argument. An
    // option at the very end has no value and changes nothing.
    auto next = [&](std::string& into) {
      if (i + 1 < args.size()) into = args[++i];
    };
    if (a == "-left")
      next(left);
    else if (a == "-right")
      next(right);
    else if (a == "-ancestor")
      next(ancestor);
    else if (a == "-merge")
      next(merge);
    else if (!a.empty() && a[0] == '-')
      ++i;  // another option (the user defaults take "-key value")
    else if (left.empty())
      left = a;
    else if (right.empty())
      right = a;
  }
  // Both sides are required; an ancestor or merge file alone makes no request.
  if (left.empty() || right.empty()) return std::nullopt;
  return dictionaryForFiles(left, right, ancestor.empty() ? std::nullopt : std::optional<std::string>(ancestor),
                            merge.empty() ? std::nullopt : std::optional<std::string>(merge), flags);
}

void DiffAppController::handleCommandLine(const std::vector<std::string>& args) {
  // Started without two names, the application just opens with no comparison.
  if (std::optional<HVValue> set = fileSetFromArguments(args, flags_)) engine_.doDiffForFileSet(*set);
}

// Returns the message for the user, or an empty string once the request has gone to the engine.
// The outcome of the comparison itself is not reported here.
std::string DiffAppController::diffFilesService(const std::vector<std::string>& names) {
  if (names.size() == 1) return "Only 1 file selected (you must select 2 files)";
  if (names.size() > 2) return "More than 2 files selected (you must select 2 files)";
  if (names.empty()) return "No files selected (you must select 2 files)";
  std::string left = names[0], right = names[1];
  const auto tl = modificationTime(left), tr = modificationTime(right);
  // The older file goes left: if the first was changed at 200 and the second at 100, they are
  // swapped. Equal times, or a file whose time can't be read, keep the order given.
  if (tl && tr && *tr < *tl) std::swap(left, right);
  engine_.doDiffForFileSet(dictionaryForFiles(left, right, std::nullopt, std::nullopt, flags_));
  return "";
}

// For each file, climbs to the nearest directory that holds the marker, a link to the master tree,
// and compares the file with the one at the same place under the link's target. Files without a
// marker above them are passed over, and the rest are still handled.
std::string DiffAppController::diffVersusMasterService(const std::vector<std::string>& names) {
  const std::string marker = stringDefault("CloneMasterName", ".clone_master");
  for (const std::string& file : names) {
    std::string p = file, found;
    // The climb starts at the path itself, so a clone's top directory finds its own marker. The
    // root directory is not searched.
    while (!p.empty() && p != "/") {
      const std::string candidate = HVPathByAppendingComponent(p, marker);
      if (isSymlink(candidate) || isFile(candidate)) {
        found = candidate;
        break;
      }
      const std::string up = HVPathByDeletingLastComponent(p);
      // A path that no longer gets shorter would loop for ever, so the climb ends there.
      if (up == p) break;
      p = up;
    }
    if (found.empty()) continue;
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(found, ec).string();
    // A link that can't be read gives no master to compare with, so the file is skipped.
    if (ec) continue;
    const std::string base = HVPathByDeletingLastComponent(found);
    // Takes the part of the path below the clone, without the slash. With base "/w/clone" (8
    // characters) and file "/w/clone/src/a.c", substr(9) gives "src/a.c"; a link to "/w/master"
    // then leads to "/w/master/src/a.c". The clone's top directory itself gives an empty string.
    const std::string below = file.size() > base.size() ? file.substr(base.size() + (base == "/" ? 0 : 1)) : "";
    engine_.doDiffForFileSet(
        dictionaryForFiles(HVPathByAppendingComponent(target, below), file, std::nullopt, std::nullopt, flags_));
  }
  return "";
}

bool DiffAppController::openDiffFile(const std::string& path) {
  // A saved difference: its header names the two files ("--- a" / "+++ b" of
  // a unified diff, "*** a" / "--- b" of a context diff).
  std::ifstream in(path);
  std::string line, first, second;
  // Drops the four characters of the tag, and all from the first tab on, where diff writes the
  // file's time. Names with spaces stay whole.
  auto nameOf = [](const std::string& l) {
    std::string n = l.substr(4);
    const std::size_t tab = n.find('\t');
    if (tab != std::string::npos) n.resize(tab);
    return n;
  };
  // A "--- " line is the first name in a unified diff but the second in a context diff, so it
  // fills whichever is still empty. Only the first 50 lines are searched, which allows for some
  // text before the header.
  for (int i = 0; i < 50 && std::getline(in, line); ++i) {
    if (line.rfind("*** ", 0) == 0 && first.empty()) {
      first = nameOf(line);
    } else if (line.rfind("--- ", 0) == 0) {
      if (first.empty())
        first = nameOf(line);
      else if (second.empty())
        second = nameOf(line);
    } else if (line.rfind("+++ ", 0) == 0 && second.empty()) {
      second = nameOf(line);
    }
    if (!first.empty() && !second.empty()) break;
  }
  // A file that can't be opened yields no lines and ends in the same alert.
  if (first.empty() || second.empty()) {
    HVRunAlertPanel({"Juxtal", HVFormat("%@ does not name two files to compare.", path), "OK", {}, {}});
    return false;
  }
  const std::string dir = HVPathByDeletingLastComponent(path);
  // Relative names are taken from the directory of the diff file, not from the working directory
  // of the application.
  auto resolve = [&](const std::string& n) { return n.empty() || n[0] == '/' ? n : HVPathByAppendingComponent(dir, n); };
  return engine_.doDiffForFileSet(dictionaryForFiles(resolve(first), resolve(second), std::nullopt, std::nullopt, flags_)) != nullptr;
}

// --- Application --------------------------------------------------------------------

void DiffAppController::applicationWillFinishLaunching(HVApplication*) {
  loadInterface();
  setDiffController(this);
}

// Loads the interface at most once. A failure is remembered as well, so later calls return the
// same answer without another attempt or log line.
bool DiffAppController::loadInterface() {
  if (interfaceTried_) return interfaceLoaded_;
  // Set before loading, so a panel accessor called during the load returns from the test above
  // instead of starting a second load.
  interfaceTried_ = true;
  HVGxfContents contents;
  // The loader connects the panels through the setters in the class table below. Each pointer is
  // tested before its panel() or isComplete() is called, which the order of the && terms ensures.
  interfaceLoaded_ = HVLoadGxfNamed("diff", this, nullptr, &contents) && findPanel_ && rangePanel_ && infoPanel_ &&
                     instructionsPanel_ && preferencesPanel_ && findPanel_->panel() && rangePanel_->panel() &&
                     infoPanel_->panel() && instructionsPanel_->panel() && preferencesPanel_->isComplete() &&
                     comparePanel_ && comparePanel_->isComplete();
  if (!interfaceLoaded_) {
    HVLog("Juxtal: couldn't load diff.gxf");
    // One missing part drops all the panels, so the accessors return null and never a panel that
    // is half connected.
    findPanel_ = nullptr;
    rangePanel_ = nullptr;
    infoPanel_ = nullptr;
    instructionsPanel_ = nullptr;
    preferencesPanel_ = nullptr;
    comparePanel_ = nullptr;
  } else {
    preferencesPanel_->revert();
  }
  return interfaceLoaded_;
}

void DiffAppController::applicationDidFinishLaunching(HVApplication* app) {
  readPreferences();
  // Writes the values in force straight back, so settings that came only from the registered
  // defaults are stored too.
  savePreferences();
  // Brimwork, juxtreq and the source-control adaptor reach Juxtal here.
  service_ = registerComparisonService(engine_);
  if (!service_) HVLog("The comparison service %@ is taken by another Juxtal", kServiceName);
  // Comes last, since it may open a comparison, which needs the preferences read above.
  handleCommandLine(HVProcessInfo::processInfo().arguments());
}

bool DiffAppController::applicationOpenFile(HVApplication*, const std::string& path) {
  // The extension must match exactly. For other files the answer is false, meaning not opened.
  if (HVPathExtension(path) == "diff") return openDiffFile(path);
  return false;
}

void DiffAppController::openDocument(HVObject*) {
  auto panel = HVMake<HVOpenPanel>();
  panel->setAllowsMultipleSelection(true);
  if (panel->runModalForTypes({"diff"}) != HVOKButton) return;
  // A file that names no pair shows its own alert, and the loop goes on with the next.
  for (const std::string& f : panel->filenames()) openDiffFile(f);
}

void DiffAppController::terminate(HVObject*) {
  if (HVApplication* app = HVApplication::sharedApplicationIfAny()) app->terminate(nullptr);
}

// Like the other panel accessors, loads the interface on first use and returns null if that
// failed, so callers test the result.
ComparePanel* DiffAppController::comparePanel() {
  loadInterface();
  return comparePanel_.get();
}

void DiffAppController::showPerformDiffWindow(HVObject*) {
  HVValue set;
  // With a file window current, the panel starts with that window's names. Otherwise set stays a
  // default HVValue, and ComparePanel::show takes names only from a dictionary.
  if (auto* f = dynamic_cast<FileDiffController*>(currentDiffer())) set = f->fileSetSansSemiPath();
  if (ComparePanel* p = comparePanel()) p->show(set);
}

PreferencesPanel* DiffAppController::preferencesPanel() {
  loadInterface();
  return preferencesPanel_.get();
}

// These setters are reached by name from the interface file while it loads. Each takes a
// reference, which keeps its panel alive until loadInterface drops it or the controller goes.
void DiffAppController::setComparePanel(ComparePanel* p) { comparePanel_ = HVRef<ComparePanel>(p); }
void DiffAppController::setPreferencesPanel(PreferencesPanel* p) { preferencesPanel_ = HVRef<PreferencesPanel>(p); }
void DiffAppController::setFindPanel(FindPanel* p) { findPanel_ = HVRef<FindPanel>(p); }
void DiffAppController::setRangePanel(RangePanel* p) { rangePanel_ = HVRef<RangePanel>(p); }
void DiffAppController::setInfoPanel(InfoPanel* p) { infoPanel_ = HVRef<InfoPanel>(p); }
void DiffAppController::setInstructionsPanel(InstructionsPanel* p) { instructionsPanel_ = HVRef<InstructionsPanel>(p); }

FindPanel* DiffAppController::findPanel() {
  loadInterface();
  return findPanel_.get();
}

RangePanel* DiffAppController::rangePanel() {
  loadInterface();
  return rangePanel_.get();
}

InfoPanel* DiffAppController::infoPanel() {
  loadInterface();
  return infoPanel_.get();
}

InstructionsPanel* DiffAppController::instructionsPanel() {
  loadInterface();
  return instructionsPanel_.get();
}

void DiffAppController::showInfo(HVObject*) {
  if (InfoPanel* p = infoPanel()) p->panel()->makeKeyAndOrderFront(nullptr);
}
void DiffAppController::showInstructions(HVObject*) {
  if (InstructionsPanel* p = instructionsPanel()) p->show();
}

void DiffAppController::showPreferences(HVObject*) {
  PreferencesPanel* p = preferencesPanel();
  if (!p) return;
  // Reverting before each showing keeps edits left over from the last time out of the panel.
  p->revert();
  p->panel()->makeKeyAndOrderFront(nullptr);
}
void DiffAppController::showFindPanel(HVObject*) {
  if (FindPanel* p = findPanel()) p->panel()->makeKeyAndOrderFront(nullptr);
}
void DiffAppController::showRangePanel(HVObject*) {
  if (RangePanel* p = rangePanel()) p->show();
}
void DiffAppController::findNext(HVObject*) {
  // The argument is the direction: false searches forward, true backward.
  if (FindPanel* p = findPanel()) p->find(false);
}
void DiffAppController::findPrevious(HVObject*) {
  if (FindPanel* p = findPanel()) p->find(true);
}

// Items are given a selector but no target. Some selectors, such as nextDiff: and saveMerge:, are
// not in this class's table below, so another object has to answer them. Key letters differ by
// case: "g" finds the next match and "G" the previous one.
HVRef<HVMenu> DiffAppController::makeMainMenu() {
  auto menu = HVMake<HVMenu>("Juxtal");
  menu->addItem("Info...", HVSelector("showInfo:"), "");
  menu->addItem("Instructions...", HVSelector("showInstructions:"), "?");
  menu->addItem("Compare...", HVSelector("showPerformDiffWindow:"), "d");
  menu->addItem("Open...", HVSelector("openDocument:"), "o");
  menu->addItem("Preferences...", HVSelector("showPreferences:"), ",");
  menu->addItem("Find...", HVSelector("showFindPanel:"), "f");
  menu->addItem("Find Next", HVSelector("findNext:"), "g");
  menu->addItem("Find Previous", HVSelector("findPrevious:"), "G");
  menu->addItem("Line Range...", HVSelector("showRangePanel:"), "l");
  menu->addItem("Next Difference", HVSelector("nextDiff:"), "n");
  menu->addItem("Previous Difference", HVSelector("prevDiff:"), "p");
  menu->addItem("Select All", HVSelector("selectAll:"), "a");
  // setMeAsCurrent looks for this selector to retitle the item, so the two must stay the same.
  menu->addItem("Copy Selected Changes", HVSelector("copySelectedItems:"), "c");
  menu->addItem("Redo Compare", HVSelector("redoDiff:"), "r");
  menu->addItem("Save Merge", HVSelector("saveMerge:"), "s");
  menu->addItem("Save Merge As...", HVSelector("saveMergeAs:"), "S");
  menu->addItem("Print...", HVSelector("printDocument:"), "P");
  menu->addItem("Close", HVSelector("performClose:"), "w");
  menu->addItem("Quit", HVSelector("terminate:"), "q");
  menu->sizeToFit();
  return menu;
}

// Makes the methods callable by name. The strings must match the selectors in makeMainMenu and the
// names used by the interface file; a mismatch shows only when the program runs, not when it is
// compiled.
HV_CLASS_DEFINE(DiffAppController, {"showPerformDiffWindow:", HVMethodOf(&DiffAppController::showPerformDiffWindow)},
                {"openDocument:", HVMethodOf(&DiffAppController::openDocument)},
                {"terminate:", HVMethodOf(&DiffAppController::terminate)},
                {"printDocument:", HVMethodOf(&DiffAppController::printDocument)},
                {"showInfo:", HVMethodOf(&DiffAppController::showInfo)},
                {"showInstructions:", HVMethodOf(&DiffAppController::showInstructions)},
                {"showPreferences:", HVMethodOf(&DiffAppController::showPreferences)},
                {"showFindPanel:", HVMethodOf(&DiffAppController::showFindPanel)},
                {"showRangePanel:", HVMethodOf(&DiffAppController::showRangePanel)},
                {"findNext:", HVMethodOf(&DiffAppController::findNext)},
                {"findPrevious:", HVMethodOf(&DiffAppController::findPrevious)},
                {"setComparePanel:", HVMethodOf(&DiffAppController::setComparePanel)},
                {"setPreferencesPanel:", HVMethodOf(&DiffAppController::setPreferencesPanel)},
                {"setFindPanel:", HVMethodOf(&DiffAppController::setFindPanel)},
                {"setRangePanel:", HVMethodOf(&DiffAppController::setRangePanel)},
                {"setInfoPanel:", HVMethodOf(&DiffAppController::setInfoPanel)},
                {"setInstructionsPanel:", HVMethodOf(&DiffAppController::setInstructionsPanel)})

}  // namespace juxtal::ui
