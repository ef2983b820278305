/*
 * Builds the panel that asks for a new file's name and project key, and runs it modally. A caller
 * first calls prepare, which fills the row of buttons and remembers the editor, then run, and then
 * reads selectedKey, expandedNewFile and createsHeader while the controls still hold their values.
 * The list of keys runs parallel to the columns of the matrix, so a column number is also the
 * index of its key. OK and Cancel end the modal run with 1 or 0.
 */
#include "projects/SaveInProject.h"

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "panelor/HVApplication.h"
#include "panelor/controls/HVButtonCell.h"
#include "projects/Editor.h"
#include "projects/ProjectEditor.h"

HV_CLASS_DEFINE(SaveInProject, {"add:", HVMethodOf(&SaveInProject::add)},
                {"noAdd:", HVMethodOf(&SaveInProject::noAdd)},
                {"suitcaseDidSelect:", HVMethodOf(&SaveInProject::suitcaseDidSelect)},
                {"createHeaderChangedState:", HVMethodOf(&SaveInProject::createHeaderChangedState)})

namespace {

constexpr double kCellWidth = 96;
constexpr double kCellHeight = 40;
constexpr double kMinWidth = 400;

struct Column {
  const char* key;
  const char* title;
};
// Classes must stay first, because suitcaseDidSelect takes column 0 to mean classes. The count
// must stay 4 to agree with the matrix made in the constructor and with the trimming in prepare.
constexpr Column kFixed[] = {
    {"CLASSES", "Classes"}, {"H_FILES", "Headers"}, {"OTHER_LINKED", "Other Linked"}, {"OTHER_SOURCES", "Other Sources"}};
constexpr Column kOptional[] = {{"DOCUMENTATION", "Documentation"}, {"HELP_RESOURCES", "Help"}};

HVRef<HVTextField> label(HVView* content, const std::string& text, const HVRect& frame) {
  auto f = HVMake<HVTextField>(frame);
  f->setStringValue(text);
  f->setEditable(false);
  f->setSelectable(false);
  f->setBezeled(false);
  f->setBordered(false);
  f->setDrawsBackground(false);
  content->addSubview(f);
  return f;
}

}  // namespace

// The reference is allocated and never deleted, so the panel is not torn down by static
// destructors at exit.
SaveInProject* SaveInProject::shared() {
  // One panel for the life of the process.
  static auto* panel = new HVRef<SaveInProject>(HVMake<SaveInProject>());
  return panel->get();
}

SaveInProject::SaveInProject() {
  panel_ = HVPanel::create(HVRect{{300, 300}, {kMinWidth, 190}}, HVTitledWindowMask | HVClosableWindowMask);
  panel_->setTitle(BWLocalized("New File In Project"));
  // The panel is run again for later files, so closing its window must not release it.
  panel_->setReleasedWhenClosed(false);
  HVView* content = panel_->contentView();
  label(content, BWLocalized("In project:"), HVRect{{12, 158}, {80, 20}});
  inField_ = label(content, "", HVRect{{96, 158}, {290, 20}});
  auto prototype = HVMake<HVButtonCell>();
  prototype->setButtonType(HVButtonType::PushOnPushOff);  // the chosen key shows pressed
  prototype->setImagePosition(HVCellImagePosition::ImageAbove);
  matrix_ = HVMake<HVMatrix>(HVRect{{12, 110}, {kCellWidth * 4, kCellHeight}}, HVMatrixMode::Radio, prototype, 1, 4);
  matrix_->setCellSize({kCellWidth, kCellHeight});
  matrix_->setIntercellSpacing({0, 0});
  matrix_->setTarget(this);
  matrix_->setAction(HVSelector("suitcaseDidSelect:"));
  content->addSubview(matrix_);
  label(content, BWLocalized("Name:"), HVRect{{12, 76}, {80, 20}});
  name_ = HVMake<HVTextField>(HVRect{{96, 74}, {290, 22}});
  name_->setEditable(true);
  content->addSubview(name_);
  header_ = HVMake<HVButton>(HVRect{{96, 46}, {200, 20}});
  header_->setButtonType(HVButtonType::Switch);
  header_->setTitle(BWLocalized("Create header"));
  header_->setTarget(this);
  header_->setAction(HVSelector("createHeaderChangedState:"));
  // The default is read once, when the panel is made; from then on the check box itself carries
  // the state.
  header_->setState(isDefaultTrue("saveInProjectAutoCreateHeader") ? 1 : 0);
  content->addSubview(header_);
  cancel_ = HVMake<HVButton>(HVRect{{kMinWidth - 184, 10}, {80, 26}});
  cancel_->setTitle(BWLocalized("Cancel"));
  cancel_->setTarget(this);
  cancel_->setAction(HVSelector("noAdd:"));
  ok_ = HVMake<HVButton>(HVRect{{kMinWidth - 92, 10}, {80, 26}});
  ok_->setTitle(BWLocalized("OK"));
  ok_->setKeyEquivalent("\r");
  ok_->setTarget(this);
  ok_->setAction(HVSelector("add:"));
  content->addSubview(cancel_);
  content->addSubview(ok_);
}

void SaveInProject::prepare(Editor* editor, const std::vector<std::string>& projectKeys,
                            const std::string& selectedKey) {
  editor_ = editor;
  // Back to the four fixed columns, then the optional ones the project has.
  keys_.clear();
  while (matrix_->numberOfColumns() > 4) matrix_->removeColumn(matrix_->numberOfColumns() - 1);
  std::vector<Column> columns(std::begin(kFixed), std::end(kFixed));
  for (const Column& c : kOptional)
    if (std::find(projectKeys.begin(), projectKeys.end(), c.key) != projectKeys.end()) columns.push_back(c);
  // With HELP_RESOURCES but not DOCUMENTATION in the project there are five columns and Help has
  // index 4, so the column of an optional key is not fixed and has to be looked up in keys_.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (static_cast<int>(i) >= matrix_->numberOfColumns()) matrix_->addColumn();
    HVCell* cell = matrix_->cellAtRow(0, static_cast<int>(i));
    cell->setTitle(BWLocalized(columns[i].title));
    keys_.push_back(columns[i].key);
  }
  matrix_->sizeToCells();
  // Six columns of 96 points make 576, and 12 points at both sides bring the panel to 600.
  double width = std::max(kMinWidth, matrix_->frame().size.width + 24);
  panel_->setContentSize({width, panel_->contentView()->frame().size.height});
  int preselected = 0;
  for (int i = columnsInUse() - 1; i >= 0; --i)
    if (keys_[static_cast<std::size_t>(i)] == selectedKey) {
      preselected = i;
      break;
    }
  BWProject* project = editor && editor->projectEditor() ? editor->projectEditor()->activeProject() : nullptr;
  inField_->setStringValue(project ? project->projectName() : "");
  matrix_->selectCellAtRow(0, preselected);
  // Called by hand so that the check box agrees with the preselected column before the user clicks
  // anything.
  suitcaseDidSelect(matrix_.get());
  // The name typed in an earlier run is not cleared, and selecting it lets the first keystroke
  // replace it.
  name_->selectText(nullptr);
}

int SaveInProject::run() {
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  // Without an application there is no modal loop, and the answer is the same 0 as for Cancel.
  // Result codes other than 1 count as cancelled too.
  if (!app) return 0;
  panel_->center();
  int result = app->runModalForWindow(panel_.get());
  panel_->orderOut(nullptr);
  return result == 1 ? 1 : 0;
}

std::string SaveInProject::keyAt(int column) const {
  return column >= 0 && column < columnsInUse() ? keys_[static_cast<std::size_t>(column)] : "";
}

std::string SaveInProject::selectedKey() const { return keyAt(matrix_->selectedColumn()); }

std::string SaveInProject::expandedNewFile() const {
  return Editor::expandedNewFile(name_->stringValue(), selectedKey());
}

bool SaveInProject::createsHeader() const { return header_->isEnabled() && header_->state() != 0; }

// When the editor is gone or does not accept the name, the modal run goes on and the panel stays
// up for another try.
void SaveInProject::add(HVObject*) {
  Editor* editor = editor_.get();
  if (!editor || !editor->okToAddFile(expandedNewFile())) return;
  if (HVApplication* app = HVApplication::sharedApplicationIfAny()) app->stopModalWithCode(1);
}

void SaveInProject::noAdd(HVObject*) {
  if (HVApplication* app = HVApplication::sharedApplicationIfAny()) app->stopModalWithCode(0);
}

void SaveInProject::suitcaseDidSelect(HVObject*) {
  // A header goes with a class only.
  bool classes = matrix_->selectedColumn() == 0;
  // The box is cleared for the other keys, but the stored default is not written here, so the
  // user's preference outlives the choice of another key.
  if (!classes) header_->setState(0);
  header_->setEnabled(classes);
}

void SaveInProject::createHeaderChangedState(HVObject*) {
  putDefaultBoolValue("saveInProjectAutoCreateHeader", header_->state() != 0);
}
