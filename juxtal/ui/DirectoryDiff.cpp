/*
 * Runs the window that compares two directory trees and merges them into a third directory.
 * initFromFileSet shows the window and starts a background walk that builds the tree of nodes; a
 * timer polls until the tree is ready and then fills the browser. User actions put the selected
 * nodes on queue_, which doWork empties one item per timer tick, so the window stays responsive
 * and Cancel can take effect between items. Merging a directory queues its children, and each
 * outcome is posted as success, which updates the merged marks up to the root, or as failure,
 * which adds a row to the problems list. The flag canceled_ stops both the walk and the queue.
 * loadInterface has to succeed before anything else is called, since the outlets are used without
 * further checks.
 */
#include "juxtal/ui/DirectoryDiff.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "dps/HVBezierPath.h"
#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "juxtal/DiffSet.h"
#include "juxtal/FileSet.h"
#include "juxtal/FileWriter.h"
#include "juxtal/JuxtalText.h"
#include "juxtal/JuxtalUtilities.h"
#include "juxtal/ui/DiffAppController.h"
#include "juxtal/ui/FileDiffController.h"
#include "juxtal/ui/MyText.h"
#include "panelor/controls/HVTableColumn.h"
#include "panelor/HVApplication.h"
#include "panelor/HVGxfLoader.h"
#include "panelor/HVPasteboard.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVScrollView.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVString.h"
#include "plinthar/HVTextEncoding.h"

namespace juxtal::ui {

namespace {

// Orders names without regard to letter case, so "Makefile" sorts between "main.c" and "notes".
// The casts to unsigned char are needed because std::tolower is undefined for negative values,
// which a plain char holding a non-ASCII byte can have.
bool lessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// Answers a directory's entries as a sorted list of shared references, empty when the node has no
// children. The stable sort keeps names that differ only in case in the order the tree gave them,
// so row numbers stay the same from one call to the next.
std::vector<std::pair<std::string, HVRef<FileDiffValue>>> sortedEntries(const FileDiffValue& dir) {
  std::vector<std::pair<std::string, HVRef<FileDiffValue>>> out;
  if (dir.files())
    for (const auto& [name, node] : *dir.files()) out.emplace_back(name, node);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return lessNoCase(a.first, b.first); });
  return out;
}

// Compares two whole files in memory. A file that cannot be read makes the answer false, so
// copySideToMerge never takes an unreadable file for an identical one.
bool sameBytes(const std::string& a, const std::string& b) {
  const auto x = readFileBytes(a), y = readFileBytes(b);
  return x && y && *x == *y;
}

}  // namespace

// --- Browser cells ------------------------------------------------------------------

void DiffBrowserCell::drawInteriorWithFrame(const HVRect& frame, HVView* view) {
  // Draws the title to the right of a strip 15 units wide that is kept for the merged mark. A
  // frame at x 100 that is 150 wide gives a strip from 100 to 115 and a title area 135 wide. A
  // cell without a node counts as state 0 and is drawn plainly.
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  const HVRect strip{frame.origin, {15, frame.size.height}};
  HVRect rest{{frame.origin.x + 15, frame.origin.y}, {frame.size.width - 15, frame.size.height}};
  const int state = node ? node->fileState() : 0;
  const bool identical = state == kIdentical;
  // The oblique face is looked up by name, and when there is none the cell keeps the font it has.
  if (state >= 1 && state <= 4)
    if (HVRef<HVFont> f = font())
      if (HVRef<HVFont> italic = HVFont::fontWithName(f->fontName() + "-Oblique", f->pointSize())) setFont(italic);
  // Identical entries in dark grey: the cell draws a disabled title so.
  const bool enabled = isEnabled();
  // The enabled state is changed just for the inherited drawing and put back right after, so an
  // identical entry looks grey but can still be selected.
  if (identical) setEnabled(false);
  HVBrowserCell::drawInteriorWithFrame(rest, view);
  if (identical) setEnabled(enabled);
  // The title area leaves the strip out, so its background is painted here for both the
  // highlighted and the normal look, before the mark goes on top.
  ctx.setFillColor(isHighlighted() ? HVColor::whiteColor() : HVColor::lightGrayColor());
  ctx.rectFill(strip);
  if (node && node->isMerged()) {
    // A check mark: two strokes from the middle of the strip's left part.
    const double x = strip.origin.x + 3, y = strip.origin.y + strip.size.height / 2;
    const double dir = view && view->isFlipped() ? -1 : 1;
    HVBezierPath p;
    p.moveToPoint({x, y});
    p.lineToPoint({x + 3, y + 5 * dir});
    p.lineToPoint({x + 7, y - 5 * dir});
    p.setLineWidth(2);
    ctx.setStrokeColor(HVColor::colorWithCalibratedRed(0.0667, 0.4, 0.4, 0.5));
    p.stroke();
  }
}

HV_CLASS_DEFINE(DiffBrowserCell)

// --- Opening ------------------------------------------------------------------------

DirectoryDiff::DirectoryDiff(DiffAppController* app) : app_(app) {}

// The order matters. The walk thread holds a plain pointer to this object, so it is told to cancel
// and then joined before anything it uses goes away; destroying a std::thread that is still
// joinable would also end the program. The window may outlive this object, so it must lose its
// delegate.
DirectoryDiff::~DirectoryDiff() {
  canceled_.store(true);
  if (walk_.joinable()) walk_.join();
  if (checkTimer_) checkTimer_->invalidate();
  if (workTimer_) workTimer_->invalidate();
  if (contents_) contents_->prepareToDealloc();
  if (window_) window_->setDelegate(nullptr);
}

// Loading the interface calls the outlet setters below on this object, and the long condition then
// checks that they filled every part the code relies on, the four toggles included. If one is
// missing, the half-built window is closed and window_ cleared, so a later call tries again
// instead of answering true at the first line.
bool DirectoryDiff::loadInterface() {
  if (window_) return true;
  HVGxfContents contents;
  if (HVLoadGxfNamed("dirdiff", this, nullptr, &contents) && window_ && browser_ && message_ && selectedName_ &&
      view_ && merge_ && cancel_ && std::all_of(toggles_.begin(), toggles_.end(), [](const auto& t) { return bool(t); }))
    return true;
  if (window_) {
    window_->setDelegate(nullptr);
    window_->close();
    window_ = nullptr;
  }
  return false;
}

// --- Outlets, set while the interface files load ----------------------------------

void DirectoryDiff::setWindow(HVWindow* window) {
  // window_ holds its own reference, so closing must not release the window as well: code such as
  // close() still uses it around that moment.
  window_ = HVRef<HVWindow>(window);
  if (!window) return;
  window->setReleasedWhenClosed(false);
  window->setDelegate(this);
  window->contentView()->setAutoresizesSubviews(true);
}

// A single click describes the selection and a double click opens comparisons. Both actions are
// given by name and have to match entries in the method table at the end.
void DirectoryDiff::setBrowser(HVBrowser* browser) {
  browser_ = HVRef<HVBrowser>(browser);
  if (!browser) return;
  browser->setMinColumnWidth(150);
  browser->setCellClass(&DiffBrowserCell::staticClass());
  browser->setAllowsMultipleSelection(true);
  browser->setAllowsBranchSelection(true);
  browser->setAllowsEmptySelection(true);
  browser->setDelegate(this);
  browser->setTarget(this);
  browser->setActionName("doSingleAction:");
  browser->setDoubleActionName("compareSelectedFiles:");
}

// Each button is stored at the index its tag gives, 0 to 3; other subviews and other tags are
// skipped. The tags therefore fix which toggle means what, in the order of the key list in
// initFromFileSet. A tag that is missing leaves an empty slot, which makes loadInterface fail.
void DirectoryDiff::setToggles(HVView* toggles) {
  if (!toggles) return;
  for (const auto& v : toggles->subviews()) {
    auto* b = dynamic_cast<HVButton*>(v.get());
    const int tag = b ? b->tag() : -1;
    if (tag >= 0 && tag < 4) toggles_[static_cast<std::size_t>(tag)] = HVRef<HVButton>(b);
  }
}

// The table is built in code and placed in the scroll view, with this object supplying its rows.
// The two columns share the width: 400 units give 200 - 4 = 196 each. The identifier "FailureMode"
// is what tableViewObjectValue tests to choose the text.
void DirectoryDiff::setProblemsScrollView(HVScrollView* sv) {
  if (!sv) return;
  problemsTable_ = HVMake<MyTableView>(HVRect{{0, 0}, sv->contentSize()});
  for (const char* id : {"SemiPath", "FailureMode"}) {
    auto column = HVMake<HVTableColumn>(id);
    column->setWidth(sv->contentSize().width / 2 - 4);
    problemsTable_->addTableColumn(column);
  }
  problemsTable_->setDataSource(this);
  problemsTable_->setDelegate(this);
  sv->setDocumentView(problemsTable_);
}

// The row must be 0 to 3 and the toggles loaded; neither is checked here.
void DirectoryDiff::setToggle(int row, bool on) { toggles_[static_cast<std::size_t>(row)]->setState(on ? 1 : 0); }

// Prepares a loaded window for one comparison. The contents object is new and empty at this point;
// the tree arrives later from the walk.
void DirectoryDiff::initFromFileSet(const HVValue& fileSet) {
  fileSet_ = fileSet;
  contents_ = app_ ? HVMake<DirectoryDiffContents>(app_->engine()) : HVMake<DirectoryDiffContents>();
  static const char* keysOfToggles[4] = {"Identical", "ChangedLeft", "ChangedRight", "Added/Deleted"};
  const HVValue* params = fileSet.find(keys::kInitialViewParameters);
  for (int i = 0; i < 4; ++i) {
    // With a parameter dictionary, a toggle goes on just for the exact string "YES"; a missing key
    // or a value of another type turns it off. Without the dictionary all four go on.
    const HVValue* v = params ? params->find(keysOfToggles[i]) : nullptr;
    setToggle(i, !params || (v && v->isString() && v->string() == "YES"));
  }
  // A named merge directory becomes the window's title and represented file; otherwise the title
  // names the two sides.
  const std::string merge = entryName(fileSet, keys::kMerge);
  if (!merge.empty())
    window_->setTitleWithRepresentedFilename(merge);
  else
    window_->setTitle(versusString());
  // The window appears before the tree exists. Its controls stay disabled, with the Cancel button
  // in view, until checkForCompletedInitialization finds the walk done.
  window_->makeKeyAndOrderFront(nullptr);
  enableItems(false);
  startWalk();
}

// Starts the background walk and the timer that watches it. The failure text is shared between the
// two threads, so it is touched only under failureLock_.
void DirectoryDiff::startWalk() {
  canceled_.store(false);
  {
    std::lock_guard<std::mutex> g(failureLock_);
    walkFailure_.clear();
  }
  // Assigning to a std::thread that is still joinable ends the program, so an earlier walk is
  // joined first.
  if (walk_.joinable()) walk_.join();
  // The preferences and the file set are copied on the calling thread, so the walk does not read
  // the engine's preferences or fileSet_ while the user may be changing them. The captured
  // reference keeps the contents alive for as long as the thread runs.
  const WalkSettings settings = app_ ? WalkSettings::from(app_->engine().preferences()) : WalkSettings{};
  HVRef<DirectoryDiffContents> contents = contents_;
  const HVValue set = fileSet_;
  walkRunning_ = true;
  walk_ = std::thread([this, contents, set, settings] {
    try {
      contents->initFromFileSet(set, this, settings);
    } catch (const HVException& e) {
      // A cancelled walk leaves no failure text, so the window closes without an alert. Other
      // exceptions leave their reason, or their name when the reason is empty. They must be caught
      // here, because one that escapes a thread function ends the program.
      if (e.name() != "CancelInitialization") {
        std::lock_guard<std::mutex> g(failureLock_);
        walkFailure_ = e.reason().empty() ? e.name() : e.reason();
      }
      // Set after the text is stored, so when the timer sees the flag the explanation is already
      // there.
      canceled_.store(true);
    } catch (const std::exception& e) {
      std::lock_guard<std::mutex> g(failureLock_);
      walkFailure_ = e.what();
      canceled_.store(true);
    }
  });
  // The timer holds a weak reference, so a pending check does not keep a closed comparison alive
  // and does nothing once the object is gone.
  HVWeak<DirectoryDiff> self(this);
  checkTimer_ = HVTimer::scheduledTimer(1.0, false, [self](HVTimer&) {
    if (HVRef<DirectoryDiff> d = self.lock()) d->checkForCompletedInitialization();
  });
}

// Called by timer until the walk has ended one way or the other. A cancelled or failed walk closes
// the window, an unfinished one sets the next check half a second later, and a finished one fills
// the browser and enables the controls.
void DirectoryDiff::checkForCompletedInitialization() {
  if (closed_) return;
  if (currentOperationCanceled()) {
    if (walk_.joinable()) walk_.join();
    walkRunning_ = false;
    std::string failure;
    {
      // The text is copied out so that the lock is not held while the alert waits for the user.
      std::lock_guard<std::mutex> g(failureLock_);
      failure = walkFailure_;
    }
    // The user learns why a comparison that failed went away.
    if (!failure.empty())
      HVRunAlertPanel({"Juxtal", HVFormat("Unable to compare the directories: %@", failure), "OK", {}, {}});
    close();
    return;
  }
  if (!contents_->isInitialized()) {
    // The message changes colour at each check, grey on odd counts and black on even ones, to show
    // that work goes on.
    ++blink_;
    message_->setStringValue("initializing...");
    message_->setTextColor(blink_ % 2 ? HVColor::grayColor() : HVColor::blackColor());
    message_->display();
    HVWeak<DirectoryDiff> self(this);
    checkTimer_ = HVTimer::scheduledTimer(0.5, false, [self](HVTimer&) {
      if (HVRef<DirectoryDiff> d = self.lock()) d->checkForCompletedInitialization();
    });
    return;
  }
  // The tree is ready, but the thread may still be returning; joining it makes sure that from here
  // on this thread alone uses the tree.
  if (walk_.joinable()) walk_.join();
  walkRunning_ = false;
  message_->setTextColor(HVColor::blackColor());
  // The edited mark stands for a merge that is not complete. Two identical trees start without it.
  if (contents_->fdv() && contents_->fdv()->fileState() != kIdentical) window_->setDocumentEdited(true);
  // This has to come after the walk, because nodeOfColumn gives column 0 no rows before the
  // contents are initialized.
  browser_->loadColumnZero();
  enableItems(true);
  doSingleAction(nullptr);
  contents_->temporaryFiles().processFilesToDelete();
  // Timers run outside event handling: the window shows the change now.
  window_->display();
}

// Uses just the last path components: "/src/old" and "/src/new" give "old vs. new".
std::string DirectoryDiff::versusString() const {
  return HVFormat("%@ vs. %@", HVLastPathComponent(entryName(fileSet_, keys::kFileA)),
                  HVLastPathComponent(entryName(fileSet_, keys::kFileB)));
}

// --- Browser -------------------------------------------------------------------------

bool DirectoryDiff::visibleInBrowser(const FileDiffValue& node) const {
  // A toggle that is on hides its kind of entry. An entry added or removed on one side answers to
  // two toggles, that side's and the added/deleted one, and either of them hides it.
  auto on = [&](int t) { return toggles_[static_cast<std::size_t>(t)]->state() != 0; };
  switch (node.fileState()) {
    case kAddedOnRight:
    case kRemovedOnRight: return !on(kRightToggle) && !on(kAddedToggle);
    case kAddedOnLeft:
    case kRemovedOnLeft: return !on(kLeftToggle) && !on(kAddedToggle);
    case kModified:
      // A modified directory has no say of its own: it is shown when at least one entry below it
      // is shown, found by recursion, and so disappears when all its contents are hidden. An
      // atomic one is judged like a file instead.
      if (node.files() && !node.isAtomic()) {
        for (const auto& [name, child] : *node.files())
          if (visibleInBrowser(*child)) return true;
        return false;
      }
      {
        // A file changed on one side follows that side's toggle. When the two answers are equal,
        // as for a change on both sides, no toggle can hide it, so possible conflicts stay in
        // view.
        const bool onlyRight = node.changesOnlyOnRight(true), onlyLeft = node.changesOnlyOnRight(false);
        if (onlyLeft && !onlyRight) return !on(kLeftToggle);
        if (onlyRight && !onlyLeft) return !on(kRightToggle);
        return true;
      }
    case kIdentical: return !on(kIdenticalToggle);
    default: return false;
  }
}

// A row number in the browser is an index into this list, which is worked out anew at each call.
// Counting rows and filling cells both go through it and so agree; after a toggle changes, update
// must reload the columns, or the old cells would no longer match it.
std::vector<std::pair<std::string, HVRef<FileDiffValue>>> DirectoryDiff::visibleEntries(const FileDiffValue& dir) const {
  std::vector<std::pair<std::string, HVRef<FileDiffValue>>> out;
  for (auto& e : sortedEntries(dir))
    if (visibleInBrowser(*e.second)) out.push_back(e);
  return out;
}

namespace {
// The node a column lists: the root for column 0, the selection of the
// column before it otherwise.
FileDiffValue* nodeOfColumn(HVBrowser* b, DirectoryDiffContents* contents, int column) {
  // The root is withheld until the walk is done, so the browser can be reloaded at any time and
  // simply finds no rows. For column 2, the cell selected in column 1 supplies the directory.
  if (column == 0) return contents && contents->isInitialized() ? contents->fdv().get() : nullptr;
  auto* cell = dynamic_cast<DiffBrowserCell*>(b->selectedCellInColumn(column - 1));
  return cell ? cell->node.get() : nullptr;
}
}  // namespace

int DirectoryDiff::browserNumberOfRowsInColumn(HVBrowser* b, int column) {
  FileDiffValue* node = nodeOfColumn(b, contents_.get(), column);
  return node ? static_cast<int>(visibleEntries(*node).size()) : 0;
}

// Fills one cell with its name and node. The node stored here is what the selection, the next
// column and the drawing read later. Atomic nodes become leaves, so the browser does not open a
// column for them even when they are directories on disk.
void DirectoryDiff::browserWillDisplayCell(HVBrowser* b, HVBrowserCell* cell, int row, int column) {
  FileDiffValue* node = nodeOfColumn(b, contents_.get(), column);
  auto* c = dynamic_cast<DiffBrowserCell*>(cell);
  if (!node || !c) return;
  auto entries = visibleEntries(*node);
  // The list may have become shorter since the rows were counted, so the index is checked again.
  if (row < 0 || row >= static_cast<int>(entries.size())) return;
  c->setStringValue(entries[static_cast<std::size_t>(row)].first);
  c->node = entries[static_cast<std::size_t>(row)].second;
  c->setLeaf(c->node->isAtomic());
  c->setLoaded(true);
}

// Cells that have not been filled yet have no node and are left out, which is why selectAll fills
// its column before it selects.
std::vector<HVRef<FileDiffValue>> DirectoryDiff::selectedNodes() const {
  std::vector<HVRef<FileDiffValue>> out;
  for (HVCell* cell : browser_->selectedCells())
    if (auto* c = dynamic_cast<DiffBrowserCell*>(cell); c && c->node) out.push_back(c->node);
  return out;
}

// The browser wants an absolute path, so "src/main.c" is passed as "/src/main.c".
bool DirectoryDiff::selectSemiPath(const std::string& semiPath) {
  return browser_->setPath("/" + semiPath);
}

// Joins the text of the summary runs and drops whatever else they carry. A node without a diff set
// is described as binary.
std::string DirectoryDiff::descriptionString(FileDiffValue& node) const {
  HVRef<DiffSet> set = node.diffSet();
  if (!set) return "binary files";
  std::string text;
  for (const SummaryRun& run : set->descriptionString()) text += run.text;
  return text;
}

// Describes the selection in the message line: blank for none, a count for several, the kind of
// change for one. It is also called directly when the walk ends, when an operation ends or is
// cancelled, and when a problem row is chosen, to replace the progress text.
void DirectoryDiff::doSingleAction(HVObject*) {
  std::vector<HVRef<FileDiffValue>> nodes = selectedNodes();
  selectedName_->setStringValue(nodes.size() == 1 ? nodes[0]->fileName() : std::string());
  if (nodes.empty()) {
    message_->setStringValue("");
    return;
  }
  if (nodes.size() > 1) {
    message_->setStringValue(HVFormat("%d files selected", static_cast<int>(nodes.size())));
    return;
  }
  FileDiffValue& n = *nodes[0];
  std::string text;
  switch (n.fileState()) {
    case kAddedOnRight: text = "added to right"; break;
    case kRemovedOnRight: text = "removed from right"; break;
    case kAddedOnLeft: text = "added to left"; break;
    case kRemovedOnLeft: text = "removed from left"; break;
    case kIdentical: text = "Identical"; break;
    case kModified: {
      // A directory that has a conversion program for its name is handled as a single document, so
      // it is described by the side that changed, as a symbolic link is. An ordinary directory
      // gets a fixed sentence, and an ordinary file the summary of its differences.
      const bool hasFilter = app_ && app_->engine().conversionProgramForFile(n.fileName()).has_value();
      if (!n.isSymlink() && !n.files()) {
        text = descriptionString(n);
      } else if (n.files() && !hasFilter) {
        text = "directory contains modified files";
      } else {
        // Equal answers mean that no single side can be named. That is called a conflict just when
        // there is an ancestor to compare with; in a two-way comparison it is plain "modified".
        const bool right = n.changesOnlyOnRight(true), left = n.changesOnlyOnRight(false);
        if (right && !left)
          text = "modified on right";
        else if (left && !right)
          text = "modified on left";
        else
          text = contents_->ancestorExists() ? "modified on left and right (conflict)" : "modified";
        if (n.isSymlink()) text += " (symbolic link)";
      }
      break;
    }
    default: break;
  }
  message_->setStringValue(text);
}

// Reloading drops the selection, so the path is read first and restored afterwards. The root path
// needs no restoring.
void DirectoryDiff::update(HVObject*) {
  const std::string path = browser_->path();
  browser_->loadColumnZero();
  if (!path.empty() && path != "/") browser_->setPath(path);
}

void DirectoryDiff::selectAll(HVObject*) {
  // A negative answer, with nothing selected, is taken as column 0.
  const int column = std::max(0, browser_->selectedColumn());
  if (HVMatrix* m = browser_->matrixInColumn(column)) {
    // Rows are filled in when shown: every one is filled before it is chosen.
    for (int row = 0; row < m->numberOfRows(); ++row) browser_->loadedCellAtRow(row, column);
    m->selectAll();
  }
  doSingleAction(nullptr);
}

// Puts one browser path per line on the pasteboard, followed by an extra newline. These paths
// start at the root of the comparison, not at the root of the disk.
void DirectoryDiff::copySelectedItems(HVObject*) {
  const std::vector<HVRef<FileDiffValue>> nodes = selectedNodes();
  if (nodes.empty()) {
    HVBeep();
    return;
  }
  std::string text;
  for (const auto& n : nodes) text += HVPathByAppendingComponent(browser_->pathToColumn(browser_->selectedColumn()), n->fileName()) + "\n";
  text += "\n";
  HVRef<HVPasteboard> pb = HVPasteboard::generalPasteboard();
  pb->declareTypes({HVStringPboardType}, nullptr);
  if (!pb->setString(text)) HVBeep();
}

// --- The work queue ----------------------------------------------------------------------

void DirectoryDiff::enableItems(bool on) {
  // Switches between idle and busy: the controls that start work are disabled exactly while the
  // Cancel button is in reach.
  for (auto& t : toggles_) t->setEnabled(on);
  view_->setEnabled(on);
  merge_->setEnabled(on);
  // The Cancel button is moved far outside the window instead of being hidden. When busy it
  // returns 100 units to the left of the view button, so with that button at x 300 it stands at
  // 200. The content view is then redrawn, since both places have changed.
  if (on) {
    cancel_->setFrameOrigin({10000, 10000});
  } else {
    cancel_->setFrame({{view_->frame().origin.x - 100, view_->frame().origin.y}, cancel_->frame().size});
  }
  window_->contentView()->setNeedsDisplay(true);
}

// Queues one operation for each selected node. The cancel flag is cleared first, because a flag
// left from an earlier cancel would make doWork return at once. New work is added behind whatever
// is still queued.
void DirectoryDiff::performForEachFileSet(Op op, HVButton*) {
  canceled_.store(false);
  std::vector<HVRef<FileDiffValue>> nodes = selectedNodes();
  if (nodes.empty()) {
    HVBeep();
    return;
  }
  // One atomic node is quick, so the controls stay enabled; several nodes or a directory bring up
  // the Cancel button.
  const bool isLong = nodes.size() > 1 || !nodes[0]->isAtomic();
  if (isLong) enableItems(false);
  for (auto& n : nodes) queue_.push_back({n, op});
  scheduleWork();
}

// Keeps at most one timer pending. The zero delay gives control back to the event loop between
// items, and that is what lets a click on Cancel be handled.
void DirectoryDiff::scheduleWork() {
  if (workTimer_) return;
  HVWeak<DirectoryDiff> self(this);
  workTimer_ = HVTimer::scheduledTimer(0, false, [self](HVTimer&) {
    if (HVRef<DirectoryDiff> d = self.lock()) {
      // Cleared before the work is done, since doWork calls scheduleWork again and would otherwise
      // find a timer already there and stop after one item.
      d->workTimer_ = nullptr;
      d->doWork();
    }
  });
}

// Handles a single item and schedules the next. A directory adds its children to the queue while
// it is handled, so an empty queue means the whole subtree has been dealt with.
void DirectoryDiff::doWork() {
  if (currentOperationCanceled() || closed_) return;
  if (queue_.empty()) {
    // Finishing uses the same steps as cancelling: enable the controls and describe the selection.
    // The flag this sets is cleared again because nothing was really cancelled.
    cancelOperation(nullptr);
    canceled_.store(false);
    return;
  }
  // The item is copied and removed before it is performed, because performing it may append to the
  // queue or clear it.
  Work w = queue_.front();
  queue_.pop_front();
  message_->setStringValue("processing... " + w.node->fileName());
  perform(w);
  window_->displayIfNeeded();
  scheduleWork();
}

// Does the queued work at once, without timers or progress messages, and stops early if cancelled.
// The pending timer is dropped afterwards, as its work has been done here.
void DirectoryDiff::runQueue() {
  while (!queue_.empty() && !currentOperationCanceled()) {
    Work w = queue_.front();
    queue_.pop_front();
    perform(w);
  }
  if (workTimer_) {
    workTimer_->invalidate();
    workTimer_ = nullptr;
  }
  enableItems(true);
}

// Setting the flag reaches both kinds of work. A running walk leads
// checkForCompletedInitialization to close the window, while queued operations are dropped and the
// window stays. The flag remains set until the next operation or walk clears it.
void DirectoryDiff::cancelOperation(HVObject*) {
  canceled_.store(true);
  enableItems(true);
  doSingleAction(nullptr);
  queue_.clear();
  window_->displayIfNeeded();
}

// The operations a user starts that write to the merge directory check it first and may ask for
// one. Those queued by other operations for child nodes skip that check, since their parent has
// already passed it. MarkMerged goes through the success path, so it also removes the node's row
// from the problems list.
void DirectoryDiff::perform(const Work& w) {
  FileDiffValue& n = *w.node;
  switch (w.op) {
    case Op::Compare: doDiffForFileSetSansDirectories(n); break;
    case Op::Merge:
      if (ensureMergeDirectory()) mergeFDV(n);
      break;
    case Op::MergeLeft:
      if (ensureMergeDirectory()) copySideToMerge(n, true);
      break;
    case Op::MergeRight:
      if (ensureMergeDirectory()) copySideToMerge(n, false);
      break;
    case Op::CopyLeft: copySideToMerge(n, true); break;
    case Op::CopyRight: copySideToMerge(n, false); break;
    case Op::MergeNode: mergeFDV(n); break;
    case Op::MarkMerged:
      if (!n.isMerged()) postSuccessNotificationForFDV(n);
      break;
    case Op::MarkNotMerged: markFileAsNotMerged(n); break;
    case Op::Remove:
      if (ensureMergeDirectory()) removeMerge(n);
      break;
    case Op::CheckState: checkSelfForMergeState(n); break;
  }
}

void DirectoryDiff::compareSelectedFiles(HVObject*) { performForEachFileSet(Op::Compare, view_.get()); }
void DirectoryDiff::mergeSelectedFiles(HVObject*) { performForEachFileSet(Op::Merge, merge_.get()); }
void DirectoryDiff::mergeSelectedFilesLeft(HVObject*) { performForEachFileSet(Op::MergeLeft, merge_.get()); }
void DirectoryDiff::mergeSelectedFilesRight(HVObject*) { performForEachFileSet(Op::MergeRight, merge_.get()); }
void DirectoryDiff::markSelectedFilesAsMerged(HVObject*) { performForEachFileSet(Op::MarkMerged, merge_.get()); }
void DirectoryDiff::markSelectedFilesAsNotMerged(HVObject*) { performForEachFileSet(Op::MarkNotMerged, merge_.get()); }
void DirectoryDiff::deleteSelectedFilesFromMerge(HVObject*) { performForEachFileSet(Op::Remove, merge_.get()); }

// --- File comparisons ----------------------------------------------------------------------

std::vector<FileDiffValue*> DirectoryDiff::subsidiaries() const {
  // The pointers are borrowed: they are valid only as long as subsidiaries_ or the tree still
  // holds the nodes.
  std::vector<FileDiffValue*> out;
  for (const auto& n : subsidiaries_) out.push_back(n.get());
  return out;
}

// Opens the comparison of one file, or brings its window forward if it is already open, so a node
// has at most one window. Directories that are not atomic are passed over. The window is stored in
// the node and the node in subsidiaries_, so that closing and redoing can find every open
// comparison.
void DirectoryDiff::doDiffForFileSetSansDirectories(FileDiffValue& node) {
  if (auto* w = dynamic_cast<FileDiffController*>(node.fileDiffController().get())) {
    w->window()->makeKeyAndOrderFront(nullptr);
    return;
  }
  if (!node.isAtomic() || !app_) return;
  HVValue set = contents_->fileSetWithFDV(node);
  // Two differing links are compared by the paths they point to, handed over as text. Links to
  // "lib.1" and "lib.2" thus show those two strings, and a side that is not a link counts as
  // empty. Merging is switched off because the text shown is not the content of a file.
  if (node.fileState() == kModified && node.isSymlink()) {
    auto target = [](const std::string& p) {
      std::error_code ec;
      return isSymlink(p) ? std::filesystem::read_symlink(p, ec).string() : std::string();
    };
    for (const char* key : {keys::kFileA, keys::kFileB, keys::kAncestor})
      if (set[key].isDictionary()) set[key].set(keys::kContents, target(entryName(set, key)));
    set.set(keys::kAllowMerge, "no");
    set.set(keys::kDoNotApplyFilters, "no");
    set.set(keys::kDoNotExpandSymbolicLinks, "no");
  }
  HVRef<HVObject> window = app_->engine().doDiffForFileSet(set);
  if (!window) return;
  node.setFileDiffController(window);
  subsidiaries_.push_back(HVRef<FileDiffValue>(&node));
  if (auto* w = dynamic_cast<FileDiffController*>(window.get())) w->window()->makeKeyAndOrderFront(nullptr);
}

// Forgets a comparison window: the node lets go of it and leaves the list. The loop returns right
// after the erase, which makes the iterator invalid.
void DirectoryDiff::removeSubsidiary(FileDiffController* window) {
  for (auto it = subsidiaries_.begin(); it != subsidiaries_.end(); ++it)
    if ((*it)->fileDiffController().get() == window) {
      (*it)->setFileDiffController({});
      subsidiaries_.erase(it);
      return;
    }
}

void DirectoryDiff::closeSubsidiaries() {
  // Works on a copy, because closing a window can lead back to removeSubsidiary, which changes the
  // list. The copy also keeps the nodes alive until their windows are released.
  const std::vector<HVRef<FileDiffValue>> nodes = subsidiaries_;
  for (const auto& n : nodes)
    if (auto* w = dynamic_cast<FileDiffController*>(n->fileDiffController().get())) w->close();
  for (const auto& n : nodes) n->setFileDiffController({});
  subsidiaries_.clear();
}

// Compares the same file set again from the start. All windows are asked before the first one is
// closed, so a refusal at the last of them still leaves everything as it was.
void DirectoryDiff::redoDiff(HVObject*) {
  // The open file comparisons point into the tree the walk replaces: they
  // close first (each asks about unsaved merge work; a refusal stops the redo).
  for (const auto& n : std::vector<HVRef<FileDiffValue>>(subsidiaries_))
    if (auto* w = dynamic_cast<FileDiffController*>(n->fileDiffController().get()))
      if (!w->verifyCanLooseMergeChanges("Redo compare")) return;
  for (const auto& n : std::vector<HVRef<FileDiffValue>>(subsidiaries_))
    if (auto* w = dynamic_cast<FileDiffController*>(n->fileDiffController().get())) w->window()->setDocumentEdited(false);
  closeSubsidiaries();
  queue_.clear();
  if (contents_) contents_->prepareToDealloc();
  contents_ = app_ ? HVMake<DirectoryDiffContents>(app_->engine()) : HVMake<DirectoryDiffContents>();
  // The new contents have no tree yet, so this empties the browser and lets go of the cells that
  // hold nodes of the old one.
  browser_->loadColumnZero();
  enableItems(false);
  startWalk();
}

// --- Merging -----------------------------------------------------------------------------

std::string DirectoryDiff::pathIn(const std::string& dir, const FileDiffValue& node) const {
  // The root's relative path is empty and stands for the directory itself. Otherwise "/merge" and
  // "src/a.c" give "/merge/src/a.c".
  const std::string semi = node.semiPath();
  return semi.empty() ? dir : HVPathByAppendingComponent(dir, semi);
}

// Can bring up the panels of ensureMergeDirectory; the answer is empty when no usable directory
// came of it.
std::string DirectoryDiff::mergeDirectory() {
  return ensureMergeDirectory() ? contents_->directoryMerge() : std::string();
}

// Answers true once there is a merge directory that work may write to, asking the user if none is
// set. A new choice is stored only after it has been compared with the two sides and the ancestor.
bool DirectoryDiff::ensureMergeDirectory() {
  std::string dir = contents_->directoryMerge();
  if (dir.empty()) {
    // The first button picks an existing directory and the second names a new one; the answer is
    // passed on as the flag of the directory panel.
    const int answer = HVRunAlertPanel({"Juxtal", "You must specify a \"merge directory\"",
                                        "Specify an existing directory", "Create a new directory", "Cancel"});
    if (answer == HVAlertOtherReturn || !app_) return false;
    std::optional<std::string> chosen = app_->runMergeDirectoryPanel(answer == HVAlertDefaultReturn);
    if (!chosen || chosen->empty()) return false;
    dir = *chosen;
  }
  // Merging into one of the compared trees would overwrite what is compared.
  std::error_code ec;
  // Resolving both paths first makes different spellings equal, so "/work/a/../b" is recognised as
  // "/work/b", and so is a link to it. A path that cannot be resolved is compared as it was
  // written.
  const auto canonical = [&](const std::string& p) {
    const auto c = std::filesystem::weakly_canonical(HVExpandingTildeInPath(p), ec);
    return ec ? p : c.string();
  };
  const std::string m = canonical(dir);
  for (const std::string& side : {contents_->directoryA(), contents_->directoryB(), contents_->directoryAncestor()}) {
    // An empty side, such as the ancestor of a two-way comparison, is skipped, since it names no
    // directory.
    if (!side.empty() && canonical(side) == m) {
      HVRunAlertPanel({"Juxtal", HVFormat("The merge directory cannot be one of the compared directories: %@", dir),
                       "Cancel", {}, {}});
      // Drops the remaining items, which would otherwise each bring up the same alert.
      queue_.clear();
      return false;
    }
  }
  // The contents own the file set, so the copy kept here is taken from them again after the
  // change; redoDiff then walks with the new merge directory.
  if (contents_->directoryMerge() != dir) {
    contents_->setFile(dir, keys::kMerge);
    fileSet_ = contents_->fileSet();
    window_->setTitleWithRepresentedFilename(dir);
  }
  // A client's writer keeps the merge directory where it decides: only the
  // local writer is checked here.
  HVRef<JuxtalCopyProtocol> writer = contents_->fileManager();
  if (writer.get() != FileWriter::shared().get()) {
    writer->createDirectoryAtPath(dir);
    return true;
  }
  // Success is judged by looking at the disk afterwards, not by the result of the call.
  if (!isDirectory(dir)) HVFileManager::defaultManager().createDirectoryAtPath(dir, true);
  if (!isDirectory(dir)) {
    HVRunAlertPanel({"Juxtal", HVFormat("Couldn't create directory: %@", dir), "Cancel", {}, {}});
    queue_.clear();
    return false;
  }
  return true;
}

// Chooses what merging means for each state. An addition is copied from the side that has it, and
// a removal on either side removes the entry from the merge directory. An identical file could
// come from either side and is taken from the right. Directories, modified or identical, are
// merged entry by entry.
void DirectoryDiff::mergeFDV(FileDiffValue& node) {
  switch (node.fileState()) {
    case 0:
    case kAddedOnRight: copySideToMerge(node, false); break;
    case kRemovedOnRight:
    case kRemovedOnLeft: removeMerge(node); break;
    case kAddedOnLeft: copySideToMerge(node, true); break;
    case kModified:
      if (node.isAtomic())
        mergeIndividualFDV(node);
      else
        mergeDirectoryFDV(node);
      break;
    case kIdentical:
      if (node.isAtomic())
        copySideToMerge(node, false);
      else
        mergeDirectoryFDV(node);
      break;
    default: break;
  }
}

// Makes the directory and queues its entries instead of recursing into them, so a large tree can
// be cancelled between files. The directory's own mark follows later, as each successful child
// updates its parents.
void DirectoryDiff::mergeDirectoryFDV(FileDiffValue& node) {
  const std::string dest = pathIn(contents_->directoryMerge(), node);
  if (isFile(dest) && !isDirectory(dest)) {
    postFailureNotificationForFDV(node, "can't replace existing file with directory");
    return;
  }
  if (!isDirectory(dest) && !contents_->fileManager()->createDirectoryAtPath(dest)) {
    postFailureNotificationForFDV(node, "can't create directory");
    return;
  }
  checkSelfForMergeState(node);
  for (auto& [name, child] : sortedEntries(node)) queue_.push_back({child, Op::MergeNode});
}

// Settles a modified file by the cheapest rule that fits. Without an ancestor the right side is
// taken; with one, a file changed on a single side is copied from that side. Just the files
// changed on both sides reach the checks below, and a text merge is tried when those pass.
void DirectoryDiff::mergeIndividualFDV(FileDiffValue& node) {
  const bool onlyRight = node.changesOnlyOnRight(true), onlyLeft = node.changesOnlyOnRight(false);
  if (!contents_->ancestorExists() || (onlyRight && !onlyLeft)) {
    copySideToMerge(node, false);
    return;
  }
  if (onlyLeft && !onlyRight) {
    copySideToMerge(node, true);
    return;
  }
  // A file that is compared through a conversion program is not merged as text, so it is reported
  // for the user to settle.
  if (app_ && app_->engine().conversionProgramForFile(node.fileName())) {
    postFailureNotificationForFDV(node, "merge conflicts");
    return;
  }
  // One version with too many non-ASCII bytes is enough to refuse the text merge. A version that
  // cannot be read, such as an ancestor without this file, is passed over in this test.
  const double limit = app_ ? app_->engine().preferences().maxNonAscii : kDefaultMaxNonAscii;
  for (const std::string& dir : {contents_->directoryA(), contents_->directoryB(), contents_->directoryAncestor()}) {
    const auto bytes = readFileBytes(pathIn(dir, node));
    if (bytes && !appearsToBeAscii(*bytes, limit)) {
      postFailureNotificationForFDV(node, "binary file");
      return;
    }
  }
  mergeTextually(node);
}

void DirectoryDiff::mergeTextually(FileDiffValue& node) {
  // Exceptions become rows in the problems list, so one bad file does not stop the files queued
  // behind it.
  try {
    HVRef<DiffSet> set = node.diffSet();
    if (!set) {
      postFailureNotificationForFDV(node, "Error - unable to compare files");
      return;
    }
    // A single conflict stops the merge before anything is written, so no partly merged file is
    // left behind.
    if (set->numConflicts() > 0) {
      postFailureNotificationForFDV(node, "merge conflicts");
      return;
    }
    const std::u16string merged = set->mergeString();
    // In the encoding the right file came in (UTF-8 when it cannot hold the text).
    const auto b = readFileBytes(pathIn(contents_->directoryB(), node));
    HVDecodedText decoded = HVDecodeText(b ? *b : std::string());
    // A right file in a one-byte encoding, for example, cannot hold a Greek letter that came from
    // the left; the merged text is then written as UTF-8. The byte order mark setting found in the
    // right file is passed on in either case.
    if (!HVCanEncodeText(merged, decoded.encoding)) decoded.encoding = HVTextEncoding::UTF8;
    const std::string bytes = HVEncodeText(merged, decoded.encoding, decoded.byteOrderMark);
    if (!contents_->fileManager()->writeData(HVData(std::vector<std::uint8_t>(bytes.begin(), bytes.end())),
                                             pathIn(contents_->directoryMerge(), node))) {
      postFailureNotificationForFDV(node, "unable to write file");
      return;
    }
    postSuccessNotificationForFDV(node);
  } catch (const std::exception& e) {
    postFailureNotificationForFDV(node, e.what());
  }
}

// Makes the merge directory agree with one side for this node: copies what that side has, or
// removes the entry when that side does not have it.
void DirectoryDiff::copySideToMerge(FileDiffValue& node, bool left, bool) {
  const int s = node.fileState();
  const std::string source = pathIn(left ? contents_->directoryA() : contents_->directoryB(), node);
  const std::string dest = pathIn(contents_->directoryMerge(), node);
  // The left side lacks an entry that was added on the right or removed on the left, and the right
  // side is the mirror image. Taking the left version of a file in state kRemovedOnLeft therefore
  // gives false here and deletes it from the merge directory.
  const bool sideHasIt = left ? (s != kAddedOnRight && s != kRemovedOnLeft) : (s != kAddedOnLeft && s != kRemovedOnRight);
  if (sideHasIt && node.files() && !node.isAtomic()) {
    // An empty directory has no children whose success could mark it, so it is marked here as soon
    // as it exists.
    if (node.files()->empty()) {
      if (!isDirectory(dest) && !contents_->fileManager()->createDirectoryAtPath(dest))
        postFailureNotificationForFDV(node, "can't create directory");
      else
        postSuccessNotificationForFDV(node);
    } else {
      if (!isDirectory(dest)) contents_->fileManager()->createDirectoryAtPath(dest);
      // The queue runs in order, so CheckState comes after the direct children. Deeper levels are
      // queued behind it, and their results reach this directory through updateParents.
      for (auto& [name, child] : sortedEntries(node)) queue_.push_back({child, left ? Op::CopyLeft : Op::CopyRight});
      queue_.push_back({HVRef<FileDiffValue>(&node), Op::CheckState});
    }
    return;
  }
  try {
    if (sideHasIt) {
      if (isFile(dest) || isSymlink(dest)) {
        // The layer's copy never replaces a file: one that already holds the
        // same bytes is merged; any other is left alone and reported.
        if (!isDirectory(dest) && sameBytes(source, dest))
          postSuccessNotificationForFDV(node);
        else
          postFailureNotificationForFDV(node, "couldn't copy file (the merge directory already holds one)");
        return;
      }
      if (contents_->fileManager()->copyPath(source, dest))
        postSuccessNotificationForFDV(node);
      else
        postFailureNotificationForFDV(node, "couldn't copy file");
    } else {
      if (isFile(dest) || isSymlink(dest)) contents_->fileManager()->removeFileAtPath(dest);
      // Success means that the entry is gone, so one that was never in the merge directory counts
      // as merged too.
      if (!isFile(dest) && !isSymlink(dest)) postSuccessNotificationForFDV(node);
    }
  } catch (const std::exception& e) {
    postFailureNotificationForFDV(node, e.what());
  }
}

// Deletes from the merge directory only; the compared trees are not touched. The node is marked
// merged afterwards, because the mark says that the entry has been settled, not that a file
// exists.
void DirectoryDiff::removeMerge(FileDiffValue& node) {
  try {
    const std::string dest = pathIn(contents_->directoryMerge(), node);
    if (isFile(dest) || isSymlink(dest)) contents_->fileManager()->removeFileAtPath(dest);
    if (!isFile(dest) && !isSymlink(dest)) postSuccessNotificationForFDV(node);
  } catch (const std::exception& e) {
    postFailureNotificationForFDV(node, e.what());
  }
}

// A directory is merged once every entry in it is: after its entries were
// queued and done, its mark (and its parents') is worked out again.
void DirectoryDiff::checkSelfForMergeState(FileDiffValue& node) {
  // The parents are worked out again only when the mark really changed.
  const bool was = node.isMerged();
  node.checkMerged();
  if (node.isMerged() != was) {
    updateParents(node);
    browser_->setNeedsDisplay(true);
  }
}

void DirectoryDiff::markFileAsNotMerged(FileDiffValue& node) {
  if (!node.isMerged()) return;
  node.setMerged(false);
  updateParents(node);
  browser_->setNeedsDisplay(true);
  markEdited();
}

// Works out the marks of all directories above a node, whose own mark must be set first. It goes
// from the bottom up, because each directory depends on the fresh mark of the one below. With two
// of three entries merged a directory is unmarked; the third success marks it and may complete its
// parent.
void DirectoryDiff::updateParents(FileDiffValue& node) {
  for (HVRef<FileDiffValue> p = node.directory(); p; p = p->directory()) {
    bool all = true;
    if (p->files())
      for (const auto& [name, child] : *p->files())
        if (!child->isMerged()) all = false;
    p->setMerged(all);
  }
  markEdited();
}

// Ties the window's edited mark to the root: it is cleared only when the whole tree is merged.
// windowShouldClose relies on it to warn about an incomplete merge.
void DirectoryDiff::markEdited() {
  HVRef<FileDiffValue> root = contents_ ? contents_->fdv() : HVRef<FileDiffValue>();
  window_->setDocumentEdited(!(root && root->isMerged()));
}

// Settles a node: sets its mark, then its parents', and removes any problem reported earlier for
// the same path. The problems window is refreshed if it exists, but a success does not load it.
void DirectoryDiff::postSuccessNotificationForFDV(FileDiffValue& node) {
  node.setMerged(true);
  updateParents(node);
  const std::string semi = node.semiPath();
  problems_.erase(std::remove_if(problems_.begin(), problems_.end(), [&](const Problem& p) { return p.semiPath == semi; }),
                  problems_.end());
  if (problemsWindow_) showProblems();
  browser_->setNeedsDisplay(true);
}

// An earlier row for the same path is removed first, so a path is listed once, with its latest
// reason, at the end. The node's merged mark is left as it is.
void DirectoryDiff::postFailureNotificationForFDV(FileDiffValue& node, const std::string& failureMode) {
  const std::string semi = node.semiPath();
  problems_.erase(std::remove_if(problems_.begin(), problems_.end(), [&](const Problem& p) { return p.semiPath == semi; }),
                  problems_.end());
  problems_.push_back({semi, failureMode});
  showProblems();
}

// Loads the problems window the first time it is needed; loading calls the outlet setters on this
// object. If that fails the window pointer is cleared, so the next problem tries again, while the
// rows stay in problems_.
void DirectoryDiff::showProblems() {
  if (!problemsWindow_) {
    if (DiffAppController::isDefaultTrue("Debug")) HVLog("loading filesAlert gxf");
    HVGxfContents contents;
    bool loaded = false;
    try {
      loaded = HVLoadGxfNamed("filesalert", this, nullptr, &contents) && problemsWindow_ && problemsTable_;
    } catch (const std::exception& e) {
      HVRunAlertPanel({"Juxtal",
                       HVFormat("An exception was raised trying to load filesalert.gxf -- this is an internal error "
                                "that should be reported: %@",
                                std::string(e.what())),
                       "OK", {}, {}});
      problemsWindow_ = nullptr;
      return;
    }
    if (!loaded) {
      HVLog("Coulnd't load filesalert gxf file");
      problemsWindow_ = nullptr;
      problemsTable_ = nullptr;
      return;
    }
  }
  // The table reads its rows from problems_, so it is told to reload after each change. The window
  // comes forward only when there is something to show, and without becoming the key window.
  problemsTable_->reloadData();
  if (!problems_.empty()) problemsWindow_->orderFront(nullptr);
}

// A row outside the list gives an empty text. Any column other than "FailureMode" shows the path.
HVValue DirectoryDiff::tableViewObjectValue(HVTableView*, HVTableColumn* column, int row) {
  if (row < 0 || row >= static_cast<int>(problems_.size())) return HVValue("");
  const Problem& p = problems_[static_cast<std::size_t>(row)];
  return HVValue(column && column->identifier() == "FailureMode" ? p.failureMode : p.semiPath);
}

// Choosing a problem selects its entry in the browser, so the user can act on it at once. Clearing
// the selection gives no valid row and changes nothing.
void DirectoryDiff::tableViewSelectionDidChange(HVTableView* table) {
  const int row = table->selectedRow();
  if (row < 0 || row >= static_cast<int>(problems_.size())) return;
  selectSemiPath(problems_[static_cast<std::size_t>(row)].semiPath);
  doSingleAction(nullptr);
}

// --- Closing -----------------------------------------------------------------------------

void DirectoryDiff::windowDidBecomeMain(HVWindow*) {
  if (app_) app_->setMeAsCurrent(this);
}

void DirectoryDiff::windowDidResignMain(HVWindow*) {
  if (app_) app_->resignMeAsCurrent(this);
}

// Asks first about the open file comparisons and then about the merge itself; cancelling either
// one leaves everything open. Nothing is taken down until both are answered. The window closes
// itself after the true answer, so finishClose is called here and not close().
bool DirectoryDiff::windowShouldClose(HVWindow*) {
  if (!subsidiaries_.empty()) {
    int edited = 0;
    for (const auto& n : subsidiaries_)
      if (auto* w = dynamic_cast<FileDiffController*>(n->fileDiffController().get()); w && w->window()->isDocumentEdited())
        ++edited;
    if (HVRunAlertPanel({"Juxtal", HVFormat("Comparison windows will be closed (%d are modified).", edited),
                         "Close anyway", {}, "Cancel"}) != HVAlertDefaultReturn)
      return false;
  }
  // Before the walk is done there is no merge to lose, so that question is left out.
  if (window_->isDocumentEdited() && isInitialized() &&
      HVRunAlertPanel({"Juxtal", "The merge is not complete.", "Close anyway", {}, "Cancel"}) != HVAlertDefaultReturn)
    return false;
  finishClose();
  return true;
}

// Takes the comparison apart once, however the close began. closed_ is set first, because later
// steps can lead back here and the timers test it before they do anything.
void DirectoryDiff::finishClose() {
  if (closed_) return;
  closed_ = true;
  // removeDiffer may drop the last other reference to this object, so this one keeps it alive to
  // the end of the method.
  HVRef<DirectoryDiff> keep(this);
  canceled_.store(true);
  // The question about unsaved work is already behind us, so the edited marks are cleared before
  // the windows are closed.
  for (const auto& n : std::vector<HVRef<FileDiffValue>>(subsidiaries_))
    if (auto* w = dynamic_cast<FileDiffController*>(n->fileDiffController().get())) w->window()->setDocumentEdited(false);
  closeSubsidiaries();
  if (problemsWindow_) problemsWindow_->close();
  if (checkTimer_) checkTimer_->invalidate();
  if (workTimer_) workTimer_->invalidate();
  // Without a delegate, the window's own close does not come back with another round of questions.
  window_->setDelegate(nullptr);
  if (contents_) contents_->temporaryFiles().processFilesToDelete();
  if (app_) app_->removeDiffer(this);
}

// Closes without asking, for callers that have already decided, such as a cancelled walk. The
// order matters: finishClose removes the delegate before the window closes, and the local
// reference keeps this object alive in between.
void DirectoryDiff::close() {
  HVRef<DirectoryDiff> keep(this);
  finishClose();
  window_->close();
}

// Makes the methods callable by name. The interface files reach the outlets through these strings,
// and the action names given in setBrowser are looked up here too, so a string has to change
// together with the places that use it.
HV_CLASS_DEFINE(DirectoryDiff, {"setWindow:", HVMethodOf(&DirectoryDiff::setWindow)},
                {"setBrowser:", HVMethodOf(&DirectoryDiff::setBrowser)},
                {"setToggles:", HVMethodOf(&DirectoryDiff::setToggles)},
                {"setMessage:", HVMethodOf(&DirectoryDiff::setMessage)},
                {"setSelectedName:", HVMethodOf(&DirectoryDiff::setSelectedName)},
                {"setViewButton:", HVMethodOf(&DirectoryDiff::setViewButton)},
                {"setMergeButton:", HVMethodOf(&DirectoryDiff::setMergeButton)},
                {"setCancelButton:", HVMethodOf(&DirectoryDiff::setCancelButton)},
                {"setProblemsWindow:", HVMethodOf(&DirectoryDiff::setProblemsWindow)},
                {"setProblemsScrollView:", HVMethodOf(&DirectoryDiff::setProblemsScrollView)},
                {"compareSelectedFiles:", HVMethodOf(&DirectoryDiff::compareSelectedFiles)},
                {"mergeSelectedFiles:", HVMethodOf(&DirectoryDiff::mergeSelectedFiles)},
                {"mergeSelectedFilesLeft:", HVMethodOf(&DirectoryDiff::mergeSelectedFilesLeft)},
                {"mergeSelectedFilesRight:", HVMethodOf(&DirectoryDiff::mergeSelectedFilesRight)},
                {"markSelectedFilesAsMerged:", HVMethodOf(&DirectoryDiff::markSelectedFilesAsMerged)},
                {"markSelectedFilesAsNotMerged:", HVMethodOf(&DirectoryDiff::markSelectedFilesAsNotMerged)},
                {"deleteSelectedFilesFromMerge:", HVMethodOf(&DirectoryDiff::deleteSelectedFilesFromMerge)},
                {"cancelOperation:", HVMethodOf(&DirectoryDiff::cancelOperation)},
                {"redoDiff:", HVMethodOf(&DirectoryDiff::redoDiff)},
                {"update:", HVMethodOf(&DirectoryDiff::update)},
                {"selectAll:", HVMethodOf(&DirectoryDiff::selectAll)},
                {"copySelectedItems:", HVMethodOf(&DirectoryDiff::copySelectedItems)},
                {"doSingleAction:", HVMethodOf(&DirectoryDiff::doSingleAction)})

}  // namespace juxtal::ui
