/*
 * Fetches the malloc records of one process, has the model group them by call stack, and shows
 * them as browser columns of function names with a block list below. show: turns the pop-up choice
 * into a data set; update fetches it, hands it to the model, refreshes the zone names and reloads
 * the browser, which calls back browserCreateRowsForColumn to fill its columns. Filters, inversion
 * and flat view change the model or a flag and then reload in the same way. Function names go
 * through uniqueName because the model compares them by address. newTask runs build before it
 * hands the window out, since the other methods rely on the views and model made there.
 */
#include "heaplens/app/MainWindow.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "heaplens/app/BrowserCell.h"
#include "heaplens/app/BrowserFunctions.h"
#include "heaplens/app/FindPanel.h"
#include "heaplens/app/Mapper.h"
#include "panelor/HVApplication.h"
#include "panelor/HVMenuItem.h"
#include "panelor/controls/HVScrollView.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVRunLoop.h"

// Buttons, menus and the run loop find these methods by name, so a string passed to setAction or
// performSelector has to match an entry here.
HV_CLASS_DEFINE(MainWindow,
                {"show:", HVMethodOf(&MainWindow::show)},
                {"update:", HVMethodOf(&MainWindow::update)},
                {"display", HVMethodOf(&MainWindow::display)},
                {"displayBrowser", HVMethodOf(&MainWindow::displayBrowser)},
                {"mark:", HVMethodOf(&MainWindow::mark)},
                {"protectHeap:", HVMethodOf(&MainWindow::protectHeap)},
                {"unprotectHeap:", HVMethodOf(&MainWindow::unprotectHeap)},
                {"filter:", HVMethodOf(&MainWindow::filter)},
                {"removeFilter:", HVMethodOf(&MainWindow::removeFilter)},
                {"realRemoveFilter:", HVMethodOf(&MainWindow::realRemoveFilter)},
                {"remember:", HVMethodOf(&MainWindow::remember)},
                {"showFilterPanel:", HVMethodOf(&MainWindow::showFilterPanel)},
                {"invert:", HVMethodOf(&MainWindow::invert)},
                {"toggleInvert:", HVMethodOf(&MainWindow::toggleInvert)},
                {"showSizesClicked:", HVMethodOf(&MainWindow::showSizesClicked)},
                {"toggleSizes:", HVMethodOf(&MainWindow::toggleSizes)},
                {"makeFlat:", HVMethodOf(&MainWindow::makeFlat)},
                {"descendMax:", HVMethodOf(&MainWindow::descendMax)},
                {"descendUnique:", HVMethodOf(&MainWindow::descendUnique)},
                {"findNext:", HVMethodOf(&MainWindow::findNext)},
                {"findPrevious:", HVMethodOf(&MainWindow::findPrevious)},
                {"enterSelection:", HVMethodOf(&MainWindow::enterSelection)},
                {"jumpSelection:", HVMethodOf(&MainWindow::jumpSelection)},
                {"forgetSelection:", HVMethodOf(&MainWindow::forgetSelection)},
                {"forgetPath:", HVMethodOf(&MainWindow::forgetPath)},
                {"forgetStacksWithZone:", HVMethodOf(&MainWindow::forgetStacksWithZone)},
                {"filterWithColor:", HVMethodOf(&MainWindow::filterWithColor)},
                {"enterPath:", HVMethodOf(&MainWindow::enterPath)},
                {"enterString:", HVMethodOf(&MainWindow::enterString)},
                {"browserClicked:", HVMethodOf(&MainWindow::browserClicked)},
                {"browserDoubleClicked:", HVMethodOf(&MainWindow::browserDoubleClicked)},
                {"validateMenuItem:", HVMethodOf(&MainWindow::validateMenuItem)})

namespace {

int g_windowsMade = 0;

// Process-wide: one string object per distinct name, so that names compare
// by address in the model.
std::unordered_set<std::string>& uniqueNames() {
  static std::unordered_set<std::string> names;
  return names;
}

bool lessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // The casts matter: tolower is undefined for negative values, which a plain char above 127 can
    // have.
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

int alert(const std::string& title, const std::string& message) {
  HVAlertRequest r;
  r.title = title;
  r.message = message;
  return HVRunAlertPanel(r);
}

}  // namespace

int MainWindow::windowsMade() { return g_windowsMade; }

// insert yields the stored element whether or not the name is new. Rehashing does not move the
// elements of an unordered_set and no name is erased, so the pointer can be kept in pcMap_ and
// currentFilter_.
HeaplensName MainWindow::uniqueName(const std::string& name) { return &*uniqueNames().insert(name).first; }

int MainWindow::dataSetForShowIndex(int index) {
  // The pop-up's order differs from the numbering of the data sets: Since Mark, item 0, is set 1,
  // and All Blocks, item 1, is set 0. An index outside 0 to 5 falls back to 0, all blocks.
  static const int sets[] = {1, 0, 3, 2, 4, 5};
  return index >= 0 && index < 6 ? sets[index] : 0;
}

char MainWindow::markForKind(std::uint32_t kind, int showIndex) {
  switch (kind) {
    case 1:
      return '<';
    case 2:
      return '>';
    case 3:
      // Kinds 3 and 4 get a sign only while pop-up item 4, Protected Changes, is chosen; in the
      // other views they look like ordinary blocks.
      return showIndex == 4 ? '+' : ' ';
    case 4:
      return showIndex == 4 ? '-' : ' ';
    default:
      return ' ';
  }
}

void MainWindow::sortNodes(MallocNodeList& nodes, int sortIndex) {
  // Blocks of kind 1 or 2, those shown with '<' or '>', come ahead of the rest in every order.
  auto marked = [](const MallocNode* n) { return n->kind == 1 || n->kind == 2; };
  // Higher zone index first, then larger size, then lower address. A 16-byte block in zone 2 comes
  // before a 4096-byte block in zone 1; bySize puts these two the other way round.
  auto byZone = [&](const MallocNode* a, const MallocNode* b) {
    if (marked(a) != marked(b)) return marked(a);
    if (a->zone != b->zone) return a->zone > b->zone;
    if (a->size != b->size) return a->size > b->size;
    return a->address < b->address;
  };
  auto byTime = [&](const MallocNode* a, const MallocNode* b) {
    if (marked(a) != marked(b)) return marked(a);
    return a->sequence < b->sequence;
  };
  auto bySize = [&](const MallocNode* a, const MallocNode* b) {
    if (marked(a) != marked(b)) return marked(a);
    if (a->size != b->size) return a->size > b->size;
    if (a->zone != b->zone) return a->zone > b->zone;
    return a->address < b->address;
  };
  // The sorts are stable, so blocks that compare equal, such as two with the same sequence number,
  // stay in the order in which their groups supplied them.
  switch (sortIndex) {
    case 1:
      std::stable_sort(nodes.begin(), nodes.end(), byTime);
      break;
    case 3:
      std::stable_sort(nodes.begin(), nodes.end(), bySize);
      break;
    default:  // by caller and by zone
      std::stable_sort(nodes.begin(), nodes.end(), byZone);
      break;
  }
}

HVRef<MainWindow> MainWindow::newTask(pid_t pid, const std::string& name, const std::string& pathName,
                                      HVImage* image) {
  auto client = HeaplensClient::forProcess(pid);
  // No client means no window; Heaplens::pollLaunched takes the null as a sign to try again.
  if (!client) return nullptr;
  return newTask(pid, name, pathName, image, std::move(client));
}

HVRef<MainWindow> MainWindow::newTask(pid_t pid, const std::string& name, const std::string& pathName, HVImage*,
                                      std::unique_ptr<HeaplensClient> client) {
  if (!client) return nullptr;
  auto w = HVMake<MainWindow>();
  // These fields must be set before build, which asks the client about protection and puts the
  // name and pid in the title.
  w->client_ = std::move(client);
  w->pid_ = pid;
  w->name_ = name;
  w->pathName_ = pathName;
  w->build();
  return w;
}

MainWindow::~MainWindow() {
  if (model_) model_->removeFilters();
  // The browser and window may outlive this object through other references, so they must stop
  // pointing at it as their delegate first. The null checks cover an object on which build was not
  // run.
  if (browser_) browser_->setDelegate(nullptr);
  if (window_) {
    window_->setDelegate(nullptr);
    window_->close();
  }
}

void MainWindow::build() {
  // Windows cascade in seven steps and then start over: k = 3 moves a window 78 points right and
  // 72 down, and the eighth window is back at the first position.
  int k = g_windowsMade++ % 7;
  window_ = HVWindow::create(HVMakeRect(120, 160, 680, 560),
                             HVTitledWindowMask | HVClosableWindowMask | HVMiniaturizableWindowMask |
                                 HVResizableWindowMask);
  // window_ holds its own reference, so closing the window must not release it as well.
  window_->setReleasedWhenClosed(false);
  window_->setDelegate(this);
  HVView* content = window_->contentView();
  auto add = [content](auto view, unsigned mask) {
    view->setAutoresizingMask(mask);
    content->addSubview(view);
    return view;
  };
  // The lower margin stretches, which keeps these controls at the top edge when the window grows;
  // topRight also keeps them at the right edge.
  const unsigned top = HVViewMinYMargin, topRight = HVViewMinYMargin | HVViewMinXMargin;

  showButton_ = add(HVMake<HVPopUpButton>(HVMakeRect(10, 524, 160, 26)), top);
  showButton_->addItemsWithTitles(
      {"Since Mark", "All Blocks", "Unreferenced", "Before Mark", "Protected Changes", "Protected Blocks"});
  showButton_->selectItemAtIndex(1);
  showButton_->setTarget(this);
  showButton_->setAction("show:");
  sortButton_ = add(HVMake<HVPopUpButton>(HVMakeRect(180, 524, 130, 26)), top);
  sortButton_->addItemsWithTitles({"By Caller", "By Time", "By Zone", "By Size"});
  sortButton_->setTarget(this);
  sortButton_->setAction("show:");
  auto button = [&](double x, double y, double w, const char* title, const char* action, HVButtonType type) {
    auto b = add(HVMake<HVButton>(HVMakeRect(x, y, w, 24)), topRight);
    b->setButtonType(type);
    b->setTitle(title);
    b->setTarget(this);
    b->setAction(action);
    return b;
  };
  updateButton_ = button(330, 525, 70, "Update", "show:", HVButtonType::MomentaryPush);
  markButton_ = button(405, 525, 60, "Mark", "mark:", HVButtonType::MomentaryPush);
  protectButton_ = button(470, 525, 70, "Protect", "protectHeap:", HVButtonType::MomentaryPush);
  unprotectButton_ = button(545, 525, 90, "Unprotect", "unprotectHeap:", HVButtonType::MomentaryPush);
  // Besides being a control, this button records that something is filtered or forgotten:
  // validateMenuItem and applyWithMapping read its state, so commands that narrow the data must
  // turn it on.
  filterButton_ = button(330, 496, 70, "Filter", "removeFilter:", HVButtonType::PushOnPushOff);
  invertButton_ = button(410, 496, 80, "Invert", "invert:", HVButtonType::Switch);
  sizesButton_ = button(495, 496, 90, "Sizes", "showSizesClicked:", HVButtonType::Switch);
  // Has to agree with showSizes_, which is set to true at the end of build.
  sizesButton_->setState(HVOnState);

  auto label = [&](double x, double w) {
    auto f = add(HVMake<HVTextField>(HVMakeRect(x, 470, w, 20)), top | HVViewWidthSizable);
    f->setEditable(false);
    f->setSelectable(true);
    f->setBezeled(false);
    f->setDrawsBackground(false);
    return f;
  };
  info_ = label(10, 300);
  proc_ = label(320, 350);
  // Takes back the stretching width that label gave it. The field ends at x = 310 and proc_ starts
  // at 320, so growing would make them overlap.
  info_->setAutoresizingMask(top);

  browser_ = add(HVMake<HVBrowser>(HVMakeRect(10, 190, 660, 272)), HVViewWidthSizable | HVViewHeightSizable);
  browser_->setCellClass(&BrowserCell::staticClass());
  browser_->setDelegate(this);
  browser_->setTarget(this);
  browser_->setAction("browserClicked:");
  browser_->setDoubleAction("browserDoubleClicked:");
  browser_->setAllowsEmptySelection(true);
  browser_->setHasHorizontalScroller(true);

  auto scroll = add(HVMake<HVScrollView>(HVMakeRect(10, 10, 660, 170)), HVViewWidthSizable | HVViewMaxYMargin);
  scroll->setHasVerticalScroller(true);
  text_ = HVMake<HVTextView>(HVMakeRect(0, 0, 640, 170));
  text_->setEditable(false);
  text_->setFont(HVFont::userFixedPitchFontOfSize(11));
  scroll->setDocumentView(text_);

  HVRect f = window_->frame();
  window_->setFrameOrigin({f.origin.x + 26.0 * k, f.origin.y - 24.0 * k});
  window_->setTitle(HVFormat("%@  \u2014  %d", name_, static_cast<int>(pid_)));

  int canProtect = 0;
  // A failed query counts as no protection: both a zero result code and a nonzero answer are
  // needed.
  canProtect_ = client_->canProtectHeap(&canProtect) == 0 && canProtect != 0;
  if (!canProtect_) {
    protectButton_->setEnabled(false);
    unprotectButton_->setEnabled(false);
    // Items 4 and 5, Protected Changes and Protected Blocks, make sense only when the heap can be
    // protected.
    for (int i : {4, 5})
      if (HVMenuItem* item = showButton_->itemAtIndex(i)) item->setEnabled(false);
  }
  taskImage_ = std::make_unique<HVTaskImage>(pid_);
  model_ = std::make_unique<MallocStacks>();
  model_->setDelegate(this);
  // The model has no records yet, so the window starts out empty; the first data comes with show:,
  // which Heaplens::openWindowFor calls.
  browser_->loadColumnZero();
  // Columns keep the width of the first; as many as fit are shown.
  browser_->setMinColumnWidth(std::max(160.0, browser_->columnWidth()));
  // A width of 660 gives 660 / 160 = 4.125, cut to 4 columns; a very narrow browser still gets
  // one.
  browser_->setMaxVisibleColumns(std::max(1, static_cast<int>(browser_->bounds().size.width / 160.0)));
  zoneArray_.clear();
  showSizes_ = true;
  window_->makeKeyAndOrderFront();
}

// --- Fetching -----------------------------------------------------------------------

void MainWindow::show(HVObject*) { update(dataSetForShowIndex(showButton_->indexOfSelectedItem())); }

// logFormat must take the name and then the code, message just the path. The code goes to the log
// alone; the user sees the message.
void MainWindow::failure(const char* logFormat, const char* title, const char* message, int code) {
  HVLog(logFormat, name_, code);
  alert(title, HVFormat(message, pathName_));
}

void MainWindow::update(int dataSet) {
  // The data the model holds now stays until the model has taken the new:
  // a failed fetch leaves the window as it was.
  std::vector<heaplens::NodeRecord> fresh;
  // Unreferenced blocks have a request of their own; the other data sets share one call that takes
  // the number.
  int code = dataSet == heaplens::DataSetUnreferenced ? client_->getUnreferencedData(fresh)
                                                       : client_->getMallocData(dataSet, fresh);
  if (code != 0) {
    failure("Error getting data for %@: %d", "Read Data", "Unable to read malloc information from %@", code);
    return;
  }
  // Libraries loaded since the last fetch name their frames too.
  if (taskImage_->reload()) pcMap_.clear();
  if (!model_->setMallocData(fresh.data(), fresh.size())) return;  // the stack fetch has said why
  // Moving a vector hands over its buffer, so the addresses given to setMallocData stay good;
  // copying into mallocData_ would leave them pointing into a local that is about to go.
  mallocData_ = std::move(fresh);

  std::vector<std::string> names;
  code = client_->getZoneNames(names);
  if (code != 0) {
    // Missing zone names are not fatal: the old names stay and the new records are shown all the
    // same.
    HVLog("Error getting zone names for %@: %d", name_, code);
  } else {
    zoneArray_.clear();
    for (std::size_t i = 0; i < names.size(); ++i)
      zoneArray_.push_back(names[i].empty() ? HVFormat("zone_#%d", static_cast<int>(i)) : names[i]);
  }
  display();
  changed();
}

void MainWindow::changed() {
  HVNotificationCenter::defaultCenter()->post(HeaplensChangeNotification, HVValue(static_cast<HVObject*>(this)));
}

const std::string& MainWindow::zoneName(std::uint32_t index) {
  while (zoneArray_.size() <= index) zoneArray_.push_back(HVFormat("zone_#%d", static_cast<int>(zoneArray_.size())));
  return zoneArray_[index];
}

void MainWindow::display() { displayBrowser(); }

void MainWindow::displayBrowser() {
  // The size line is set back to the total of column zero, and the block list and function name
  // below are cleared because they belong to the earlier selection.
  loadMallocSize(model_->columnZeroData());
  browser_->loadColumnZero();
  text_->setString(std::string());
  proc_->setStringValue("");
}

void MainWindow::loadMallocSize(const ColumnData& data) {
  std::size_t nodes = 0;
  byteCount_ = model_->mallocSizeOfData(data, &nodes);
  nodeCount_ = nodes;
  // %llu needs unsigned long long arguments, whatever the types of the two fields.
  unsigned long long bytes = byteCount_, count = nodeCount_;
  info_->setStringValue(count == 1 ? HVFormat("%llu bytes in 1 node", bytes)
                                   : HVFormat("%llu bytes in %llu nodes", bytes, count));
}

// --- Browser --------------------------------------------------------------------------

HeaplensName MainWindow::nameForPC(std::uint64_t pc) {
  // Failed lookups are cached too, as hexadecimal text, so an address keeps that name until update
  // clears pcMap_ after a library change.
  auto it = pcMap_.find(pc);
  if (it != pcMap_.end()) return it->second;
  std::string name = taskImage_ ? taskImage_->nameOfSymbolWithAddress(pc) : std::string();
  if (name.empty()) name = HVFormat("0x%llx", static_cast<unsigned long long>(pc));
  HeaplensName unique = uniqueName(name);
  pcMap_.emplace(pc, unique);
  return unique;
}

bool MainWindow::getStacks(const std::uint32_t* ids, std::size_t bytesNeeded, std::size_t stacksNeeded,
                           std::vector<std::uint64_t>& stackData) {
  int code = client_->getStacks(ids, bytesNeeded, stacksNeeded, stackData);
  if (code == 0) return true;
  // The alert is raised here, so update can return quietly when the model reports that it did not
  // get its stacks.
  failure("Error getting data for %@: %d", "Read Data", "Unable to read malloc information from %@", code);
  return false;
}

void MainWindow::browserCreateRowsForColumn(HVBrowser* browser, int column, HVMatrix* matrix) {
  // The browser gets its delegate in build before the model exists, so a call can come this early.
  if (!model_) return;
  const ColumnData* data = nullptr;
  if (column == 0) {
    data = &model_->columnZeroData();
  } else {
    // Each column shows what lies below the row selected in the column to its left; with nothing
    // selected there, it stays empty.
    HVCell* selected = browser->selectedCellInColumn(column - 1);
    if (!selected) return;
    data = model_->dataInColumn(static_cast<std::size_t>(column), uniqueName(selected->stringValue()));
  }
  if (!data || data->empty()) return;
  const auto& tallies = flat_ ? model_->allPcsForColumnData(*data, showSizes_)
                              : model_->pcsForColumnData(*data, static_cast<std::size_t>(column), showSizes_);
  // Merged by function name: the sum of its program counters, a leaf only
  // when every one of them is.
  struct Row {
    std::uint64_t value = 0;
    bool leaf = true;
    std::uint64_t firstPc = 0;
  };
  std::unordered_map<HeaplensName, Row> rows;
  // A tally packs two things: the low bit says leaf, the bits above hold the amount. If 97 (48,
  // leaf) and 64 (32, not leaf) have the same function name, they merge into one row of 80 that is
  // not a leaf.
  for (const auto& [pc, v] : tallies) {
    Row& r = rows[nameForPC(pc)];
    // Amount and address both zero mark a row that has not been filled yet, so the first program
    // counter met stands for the function.
    if (r.value == 0 && r.firstPc == 0) r.firstPc = pc;
    r.value += v >> 1;
    r.leaf = r.leaf && (v & 1);
  }
  // A hash map cannot be sorted, so the rows are copied out. Largest amount comes first; equal
  // amounts go by name, ignoring case, so that their order does not hang on hashing.
  std::vector<std::pair<HeaplensName, Row>> sorted(rows.begin(), rows.end());
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    if (a.second.value != b.second.value) return a.second.value > b.second.value;
    return lessIgnoringCase(*a.first, *b.first);
  });
  matrix->renewRows(static_cast<int>(sorted.size()), 1);
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // build made BrowserCell the cell class of the browser; a cell of another type is left as it
    // is.
    auto* cell = dynamic_cast<BrowserCell*>(matrix->cellAtRow(static_cast<int>(i), 0));
    if (!cell) continue;
    cell->setStringValue(*sorted[i].first);
    cell->setLeaf(sorted[i].second.leaf);
    cell->setLoaded(true);
    cell->setNumItems(static_cast<std::int64_t>(sorted[i].second.value));
    cell->setPc(sorted[i].second.firstPc);
  }
}

// Null when nothing is selected, so callers must test the result before using it.
HVBrowserCell* MainWindow::selectedBrowserCell() const {
  return dynamic_cast<HVBrowserCell*>(browser_->selectedCell());
}

void MainWindow::browserClicked(HVObject*) {
  HVBrowserCell* cell = selectedBrowserCell();
  int column = browser_->selectedColumn();
  if (!cell || column < 0) return;
  HeaplensName name = uniqueName(cell->stringValue());
  ColumnData groups = model_->leafDataInColumn(static_cast<std::size_t>(column), name);
  loadMallocSize(groups);
  proc_->setStringValue(*name);
  // The block list has one heading, taken from the first group. In the upright tree it is
  // therefore shown just for a leaf, a single group or groups with the same stack; otherwise the
  // text is cleared. Flat view shows no list.
  if (!flat_ && (inverted_ || cell->isLeaf() || groups.size() == 1 || model_->allStacksSame(groups)))
    displayLeafData(groups, column);
  else
    text_->setString(std::string());
}

void MainWindow::displayLeafData(const ColumnData& groups, int column) {
  std::string out;
  if (!groups.empty() && groups[0]->stack) {
    const MallocStack* stack = groups[0]->stack;
    // With inversion and a filter, the heading names the frame at the clicked column; in other
    // cases it names the first program counter of the stack, or "?" if the stack is empty.
    if (inverted_ && currentFilter_) {
      out += "Allocated in descendant of:\n";
      out += HVFormat("    %@\n", *nameForPC(model_->frameAt(stack, static_cast<std::size_t>(column))));
    } else {
      out += "Allocated in:\n";
      out += HVFormat("    %@\n", stack->pcs.empty() ? std::string("?") : *nameForPC(stack->pcs[0]));
    }
  }
  out += "Zone:     Address:    Size:\n";
  MallocNodeList nodes;
  // The blocks of all groups are collected first, so the chosen order runs across the whole list
  // and not within each group.
  for (const auto& g : groups)
    for (std::size_t i = 0, n = g->nodeCount(); i < n; ++i) nodes.push_back(g->nodeAt(i));
  // No selection, given as a negative index, is treated as item 0, By Caller.
  int sortIndex = std::clamp(sortButton_->indexOfSelectedItem(), 0, 3);
  sortNodes(nodes, sortIndex);
  int showIndex = showButton_->indexOfSelectedItem();
  for (const MallocNode* n : nodes) {
    std::string zone = zoneName(n->zone);
    // Pads on the left to 8 characters, so "heap" gets four spaces. Longer names are not cut and
    // push their line to the right.
    if (zone.size() < 8) zone.insert(0, 8 - zone.size(), ' ');
    out += HVFormat("%@  0x%08llx  %5llu  %c\n", zone, static_cast<unsigned long long>(n->address),
                    static_cast<unsigned long long>(n->size), markForKind(n->kind, showIndex));
  }
  text_->setString(out);
}

std::string MainWindow::blockListText() const {
  const std::u16string& s = text_->string();
  std::string out;
  // Works on UTF-16 units: each one outside ASCII becomes a '?', so a character stored as a
  // surrogate pair gives two.
  for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

void MainWindow::browserDoubleClicked(HVObject*) {
  HVBrowserCell* cell = selectedBrowserCell();
  if (!cell) return;
  HeaplensName name = uniqueName(cell->stringValue());
  // The name and match type are remembered so that invert can apply the same filter again. The
  // match is exact here, whereas filter: looks for a substring.
  currentFilter_ = name;
  lastMatchType_ = MatchExact;
  model_->filterDataWith(name, MatchExact);
  displayBrowser();
  filterButton_->setState(HVOnState);
}

// --- Mark and protection ---------------------------------------------------------------

void MainWindow::mark(HVObject*) {
  // This changes the mark in the process alone; the window keeps the records it has until the next
  // show: fetches again.
  int code = client_->resetMalloc();
  if (code) failure("Error resetting mark for %@: %d", "Mark", "Unable to mark malloc nodes in %@", code);
}

void MainWindow::protectHeap(HVObject*) {
  int code = client_->protectHeap();
  if (code) failure("Error protecting heap for %@: %d", "Protect", "Unable to protect malloc nodes in %@", code);
}

void MainWindow::unprotectHeap(HVObject*) {
  int code = client_->unprotectHeap();
  if (code)
    failure("Error unprotecting heap for %@: %d", "Unprotect", "Unable to unprotect malloc nodes in %@", code);
}

// --- Filters ----------------------------------------------------------------------------

std::string MainWindow::findPanelText() const { return FindPanel::findPanel()->findText(); }

void MainWindow::filter(HVObject*) {
  std::string text = findPanelText();
  // With no text to filter on, the Find panel is opened so that the user can enter some.
  if (text.empty()) {
    FindPanel::findPanel()->showFindPanel(nullptr);
    return;
  }
  filterUsing(text, MatchSubstring);
}

void MainWindow::filterUsing(const std::string& text, int matchType) {
  // The model has to be filtered before the browser is reloaded, since the reload reads its rows
  // from the model.
  filterDataWith(text, matchType);
  displayBrowser();
  filterButton_->setState(HVOnState);
  changed();
}

void MainWindow::setCurrentFilter(const std::string& text, int matchType) {
  currentFilter_ = uniqueName(text);
  lastMatchType_ = matchType;
}

void MainWindow::filterDataWith(const std::string& text, int matchType) {
  model_->filterDataWith(uniqueName(text), matchType);
  setCurrentFilter(text, matchType);
}

void MainWindow::removeFilter(HVObject*) {
  // The button has already changed state: on means it was off, and there
  // is no filter to take away; the Find panel is where one is made.
  if (filterButton_->state() == HVOnState) {
    filterButton_->setState(HVOffState);
    FindPanel::findPanel()->showFindPanel(nullptr);
    return;
  }
  // Runs from the run loop after the button's action has returned, not in the middle of it.
  HVRunLoop::currentRunLoop()->performSelector(this, "realRemoveFilter:", HVValue(), 0.001);
}

void MainWindow::realRemoveFilter(HVObject*) {
  model_->removeFilters();
  currentFilter_ = nullptr;
  displayBrowser();
  changed();
}

void MainWindow::remember(HVObject* sender) {
  // Unlike a click on the button, a menu command has not changed its state, so that is done here
  // before the filters go.
  filterButton_->setState(HVOffState);
  realRemoveFilter(sender);
}

void MainWindow::showFilterPanel(HVObject*) { FindPanel::findPanel()->showFindPanel(nullptr); }

void MainWindow::invert(HVObject*) {
  inverted_ = invertButton_->state() == HVOnState;
  model_->setInverted(inverted_);
  // The filter is applied again for the new direction of the stacks, with the match type it was
  // made with.
  if (currentFilter_) model_->filterDataWith(currentFilter_, lastMatchType_);
  displayBrowser();
}

void MainWindow::toggleInvert(HVObject* sender) {
  // invert reads the switch and not inverted_, so the switch has to be set first.
  invertButton_->setState(inverted_ ? HVOffState : HVOnState);
  invert(sender);
}

void MainWindow::reloadAtCurrentPath() {
  // The path must be read before the reload. It consists of names, not row numbers, so the same
  // functions are found again even though changing between sizes and counts reorders the rows.
  std::string path = browser_->path();
  browser_->loadColumnZero();
  browser_->setPath(path);
}

void MainWindow::showSizesClicked(HVObject*) {
  showSizes_ = sizesButton_->state() == HVOnState;
  reloadAtCurrentPath();
}

void MainWindow::toggleSizes(HVObject*) {
  // Here the flag leads and the button follows, the reverse of showSizesClicked:, where the click
  // has already set the button.
  showSizes_ = !showSizes_;
  sizesButton_->setState(showSizes_ ? HVOnState : HVOffState);
  reloadAtCurrentPath();
}

void MainWindow::makeFlat(HVObject*) {
  // The selected path is not restored, as it was for the sizes: a path through the tree has no
  // counterpart in the flat list.
  flat_ = !flat_;
  displayBrowser();
}

// --- Navigation and find -------------------------------------------------------------

void MainWindow::descendMax(HVObject*) { descendMaxChild(browser_.get()); }
void MainWindow::descendUnique(HVObject*) { descendUniqueChild(browser_.get()); }

bool MainWindow::doFind(bool forward) {
  std::string text = findPanelText();
  if (text.empty()) {
    FindPanel::findPanel()->showFindPanel(nullptr);
    return false;
  }
  // The search moves the selection in the browser itself. A hit sets the panel's found flag; a
  // miss beeps and leaves the flag as it was.
  bool found = deepFind(browser_.get(), forward, text);
  if (found)
    FindPanel::findPanel()->setFound(true);
  else
    HVBeep();
  return found;
}

void MainWindow::findNext(HVObject*) { doFind(true); }
void MainWindow::findPrevious(HVObject*) { doFind(false); }

void MainWindow::enterSelection(HVObject*) {
  if (HVBrowserCell* cell = selectedBrowserCell()) FindPanel::findPanel()->setFindText(cell->stringValue(), true);
}

void MainWindow::jumpSelection(HVObject*) {
  int column = browser_->selectedColumn();
  if (column < 0) return;
  if (HVMatrix* m = browser_->matrixInColumn(column)) m->scrollCellToVisible(browser_->selectedRowInColumn(column), 0);
  browser_->scrollColumnToVisible(column);
}

// --- Forgetting ---------------------------------------------------------------------------

void MainWindow::forgetSelection(HVObject*) {
  HVBrowserCell* cell = selectedBrowserCell();
  if (!cell) return;
  std::uint64_t start = 0, length = 0;
  // Forgetting works on the function's whole address range, so it covers all the program counters
  // that were merged into the row. If the name has no range, it beeps and changes nothing.
  if (!taskImage_->addressRangeOfSymbolWithName(cell->stringValue(), &start, &length)) {
    HVBeep();
    return;
  }
  model_->forgetStacksWithRange(start, length);
  displayBrowser();
  filterButton_->setState(HVOnState);
  changed();
}

void MainWindow::forgetPath(HVObject*) {
  HVBrowserCell* cell = selectedBrowserCell();
  int column = browser_->selectedColumn();
  if (!cell || column < 0) return;
  model_->forgetStacksInColumn(static_cast<std::size_t>(column), uniqueName(cell->stringValue()));
  // The path is read before displayBrowser resets the browser. Its last part has just been
  // forgotten, so the parent is what gets selected again.
  std::string path = browser_->path();
  std::size_t slash = path.find_last_of('/');
  // "/main/run/alloc" gives "/main/run". In "/main" the slash is at 0, so there is no parent and
  // the browser stays at its first column.
  std::string parent = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
  displayBrowser();
  if (!parent.empty()) browser_->setPath(parent);
  filterButton_->setState(HVOnState);
  changed();
}

void MainWindow::forgetStacksWithZone(const std::string& zoneName) {
  auto it = std::find(zoneArray_.begin(), zoneArray_.end(), zoneName);
  // An unknown zone name changes nothing and sends no notification.
  if (it == zoneArray_.end()) return;
  model_->forgetStacksWithZoneIndex(static_cast<std::uint32_t>(it - zoneArray_.begin()));
  displayBrowser();
  filterButton_->setState(HVOnState);
  changed();
}

void MainWindow::filterWithColor(const std::string& color) {
  model_->filterWithColor(color);
  displayBrowser();
  // A colour is not a function name, so currentFilter_ is left alone and the button alone shows
  // that the data is narrowed.
  filterButton_->setState(HVOnState);
  changed();
}

void MainWindow::enterPath(HVObject*) { Mapper::mapper()->setArg(browser_->path(), GenericMapper::Path); }

void MainWindow::enterString(HVObject*) {
  if (HVBrowserCell* cell = selectedBrowserCell()) Mapper::mapper()->setArg(cell->stringValue(), GenericMapper::Text);
}

bool MainWindow::validateMenuItem(HVMenuItem* item) {
  if (!item) return true;
  auto retitle = [item](const char* title) {
    if (item->title() != title) item->setTitle(title);
  };
  std::string action = item->action().name();
  // The titles say what the command will do next, not what is shown now: in flat view the item
  // reads "Make Tree".
  if (action == "makeFlat:") retitle(flat_ ? "Make Tree" : "Make Flat");
  if (action == "toggleSizes:") retitle(showSizes_ ? "Show Counts" : "Show Sizes");
  if (action == "toggleInvert:") retitle(inverted_ ? "Uninvert" : "Invert");
  if (action == "enterPath:" || action == "forgetPath:") {
    std::string path = browser_->path();
    // An empty path or "/" means that no function is selected. Inverted and flat views are ruled
    // out because their columns do not follow the upright tree that a path refers to.
    return !path.empty() && path != "/" && !inverted_ && !flat_;
  }
  if (action == "enterString:" || action == "forgetSelection:") return selectedBrowserCell() != nullptr;
  if (action == "remember:") return filterButton_->state() == HVOnState;
  if (action == "protectHeap:" || action == "unprotectHeap:") return canProtect_;
  // Actions not named above stay enabled, so a new command needs a test here only if it can be
  // unavailable.
  return true;
}
