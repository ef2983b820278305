/*
 * Shows the projects of an OpenProjectsSource as rows and acts on the selected one. Opening and
 * closing notifications lead to revert, which rebuilds the rows, and a change of main window moves
 * the selection. The selected row is also the target for commands: respondsToSelector claims what
 * that project answers, and forwardInvocation brings it to the front and performs the command
 * there.
 */
#include "projects/LoadedProjectsWindow.h"

#include "core/BWDefaults.h"
#include "panelor/controls/HVCell.h"
#include "plinthar/HVNotificationCenter.h"

HV_CLASS_DEFINE(LoadedProjectsWindow, {"projectSelected:", HVMethodOf(&LoadedProjectsWindow::projectSelected)},
                {"activateProject:", HVMethodOf(&LoadedProjectsWindow::activateProject)})

namespace {
bool edited(HVObject* o) {
  auto* f = dynamic_cast<BWFileItem*>(o);
  return f && f->docEdited();
}
}  // namespace

// The source is kept by reference and must outlive the window. The rows stay empty until revert
// first runs, from showWindow or a notification.
LoadedProjectsWindow::LoadedProjectsWindow(OpenProjectsSource& source)
    : HVWindow(HVMakeRect(0, 0, 200, 160), HVTitledWindowMask | HVClosableWindowMask | HVResizableWindowMask),
      source_(source) {
  setTitle("Projects");
  matrix_ = HVMake<HVMatrix>(HVMakeRect(0, 0, 200, 160), HVMatrixMode::List, HVMake<HVCell>(), 0, 1);
  matrix_->setAllowsMultipleSelection(false);
  matrix_->setAllowsEmptySelection(true);
  // The main project's row shows white on the rows' grey.
  matrix_->setDrawsBackground(true);
  matrix_->setBackgroundColor(HVControlColor());
  matrix_->setIntercellSpacing({2.0, 2.0});
  matrix_->setTarget(this);
  matrix_->setAction(HVSelector("projectSelected:"));
  setContentView(HVRef<HVView>(matrix_.get()));
  auto* center = HVNotificationCenter::defaultCenter();
  center->addObserver(this, [this](const HVNotification&) { revert(); }, BWProjectDidOpenNotification);
  center->addObserver(this, [this](const HVNotification&) { revert(); }, BWProjectDidCloseNotification);
  center->addObserver(this, [this](const HVNotification&) { selectMainProject(source_.mainProjectWindow()); },
                      HVWindowDidBecomeMainNotification);
}

// The handlers capture this, so they have to be removed before the window goes.
LoadedProjectsWindow::~LoadedProjectsWindow() { HVNotificationCenter::defaultCenter()->removeObserver(this); }

void LoadedProjectsWindow::revert() {
  // Releases the old items first, so that a cell not filled again below does not hold on to a
  // closed project.
  for (const auto& c : matrix_->cells()) c->setRepresentedObject(nullptr);
  std::vector<HVRef<HVObject>> projects = source_.projectWindows();
  // Names are computed over the whole set before any is asked for below.
  shortNamer_->recomputeShortNames(projects);
  matrix_->renewRows(static_cast<int>(projects.size()), 1);
  for (int i = static_cast<int>(projects.size()) - 1; i >= 0; --i) {
    HVCell* cell = matrix_->cellAtRow(i, 0);
    cell->setRepresentedObject(projects[static_cast<std::size_t>(i)]);
    cell->setStringValue(shortNamer_->shortNameForFile(projects[static_cast<std::size_t>(i)].get()));
  }
  // The list is the window's content: its rows span the window's width
  // from the top, and the list keeps the window's size.
  matrix_->setCellSize({matrix_->frame().size.width, 20.0});
  // Comes after projectWindows and the filling of rows, since the source may know only the items
  // it has handed out and the search needs them in the cells.
  selectMainProject(source_.mainProjectWindow());
}

void LoadedProjectsWindow::selectMainProject(HVObject* project) {
  // A null or unlisted project leaves no row selected, and then commands have no project to go to.
  matrix_->deselectAllCells();
  if (project)
    for (int i = numberOfRows() - 1; i >= 0; --i)
      if (matrix_->cellAtRow(i, 0)->representedObject().get() == project) {
        matrix_->selectCellAtRow(i, 0);
        break;
      }
  matrix_->setNeedsDisplay(true);
}

std::string LoadedProjectsWindow::titleOfRow(int row) const {
  HVCell* c = matrix_->cellAtRow(row, 0);
  return c ? c->stringValue() : std::string();
}

bool LoadedProjectsWindow::rowIsEdited(int row) const {
  HVCell* c = matrix_->cellAtRow(row, 0);
  return c && edited(c->representedObject().get());
}

HVObject* LoadedProjectsWindow::selectedProject() const {
  HVCell* c = matrix_->selectedCell();
  return c ? c->representedObject().get() : nullptr;
}

void LoadedProjectsWindow::projectSelected(HVObject*) {
  if (HVObject* p = selectedProject()) source_.bringToFront(p);
}

void LoadedProjectsWindow::showWindow() {
  // Rebuilds before showing, so the rows are current when the window appears.
  revert();
  makeKeyAndOrderFront(nullptr);
  putDefaultBoolValue("ShowLoadedProjects", true);
}

void LoadedProjectsWindow::close() {
  HVWindow::close();
  putDefaultBoolValue("ShowLoadedProjects", false);
}

bool LoadedProjectsWindow::respondsToSelector(const HVSelector& sel) const {
  const std::string& n = sel.name();
  // These messages concern this window itself. They are refused before the selected project is
  // asked, which might answer them and so act for the wrong window.
  if (n == "validateMenuItem:" || n == "windowShouldClose:" || n == "windowWillReturnFieldEditor:toObject:" ||
      n == "windowWillResize:toSize:")
    return false;
  // The window's own methods come before the project's.
  if (HVWindow::respondsToSelector(sel)) return true;
  HVObject* p = selectedProject();
  return p && p->respondsToSelector(sel);
}

bool LoadedProjectsWindow::forwardInvocation(const HVSelector& sel, const HVValue& arg, HVValue& result) {
  HVObject* p = selectedProject();
  if (!p || !p->respondsToSelector(sel)) return HVWindow::forwardInvocation(sel, arg, result);
  // Bringing the project to the front can change the main window and so the selection or the rows.
  // The item is therefore picked beforehand and held until the command has run.
  HVRef<HVObject> keep(p);
  source_.bringToFront(p);
  result = p->perform(sel, arg);
  return true;
}
