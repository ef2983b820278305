/*
 * Turns the CVS menu's commands into operations on the shared SCMController. Each action gets its
 * files from targetFiles, asks for a comment or a tag where the operation takes one, and hands the
 * list to perform. Status, update and history then show what came back through report. Questions
 * and reports go through replaceable functions, with modal panels as the fallback. The prompt
 * panel runs its own modal loop, and the code its buttons stop that loop with decides between the
 * typed text and none.
 */
#include "plugins/cvslink/CVSMenu.h"

#include "bwscm/SCMController.h"
#include "bwscm/SCMErrors.h"
#include "panelor/HVApplication.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVPath.h"

// Menu items reach these methods by selector name, so each name here has to match a string in the
// item table of menu().
HV_CLASS_DEFINE(CVSMenu, {"cvsStatus:", HVMethodOf(&CVSMenu::status)}, {"cvsUpdate:", HVMethodOf(&CVSMenu::update)},
                {"cvsCommit:", HVMethodOf(&CVSMenu::commit)}, {"cvsAdd:", HVMethodOf(&CVSMenu::add)},
                {"cvsRemove:", HVMethodOf(&CVSMenu::remove)}, {"cvsTag:", HVMethodOf(&CVSMenu::tag)},
                {"cvsHistory:", HVMethodOf(&CVSMenu::history)}, {"cvsCompare:", HVMethodOf(&CVSMenu::compare)})

HVMenu* CVSMenu::menu() {
  if (menu_) return menu_.get();
  menu_ = HVMake<HVMenu>("CVS");
  static const std::pair<const char*, const char*> items[] = {
      {"Status", "cvsStatus:"},    {"Update", "cvsUpdate:"},
      {"Commit...", "cvsCommit:"}, {"Add", "cvsAdd:"},
      {"Remove", "cvsRemove:"},    {"Tag...", "cvsTag:"},
      {"History", "cvsHistory:"},  {"Compare with Repository", "cvsCompare:"}};
  // The items call back into this object, so it has to live as long as the menu can be used.
  for (const auto& [title, action] : items) menu_->addItem(title, HVSelector(action), "")->setTarget(this);
  menu_->sizeToFit();
  return menu_.get();
}

std::vector<std::string> CVSMenu::targetFiles() const {
  if (!host_) return {};
  // An empty selection counts as no selection. With a.c and b.c selected and c.c active, the
  // answer is a.c and b.c only.
  if (auto selected = host_->selectedFiles(); selected && !selected->empty()) return *selected;
  if (auto current = host_->currentlyActiveFile()) return {*current};
  return {};
}

std::optional<std::string> CVSMenu::ask(const std::string& title, const std::string& message) {
  return prompter_ ? prompter_(title, message) : CVSRunPromptPanel(title, message);
}

void CVSMenu::report(const std::string& title, const std::string& text) {
  if (reporter_) {
    reporter_(title, text);
    return;
  }
  HVAlertRequest request;
  request.title = title;
  request.message = text;
  request.defaultButton = "OK";
  HVRunAlertPanel(request);
}

void CVSMenu::reportStatus(const std::vector<std::string>& files) {
  SCMStatusTable& table = SCMController::sharedInstance().statusTable();
  std::string text;
  for (const std::string& file : files) {
    // The table answers null for a file it has no record of, which is different from a file whose
    // bits are 0.
    const SCMFileStatus* s = table.statusForFile(file);
    text +=
        HVFormat("%@: %@\n", HVLastPathComponent(file), s ? SCMDescribeStatus(s->bits()) : std::string("not known"));
  }
  // Drops the newline after the last entry. The test matters because pop_back on an empty string
  // is undefined.
  if (!text.empty()) text.pop_back();
  report("CVS Status", text);
}

void CVSMenu::status(HVObject*) {
  const auto files = targetFiles();
  if (SCMController::sharedInstance().perform(SCMOperation::Status, files)) reportStatus(files);
}

void CVSMenu::update(HVObject*) {
  const auto files = targetFiles();
  SCMController::sharedInstance().perform(SCMOperation::Update, files);
  // Conflicts are worth seeing whether or not cvs said it failed.
  reportStatus(files);
}

void CVSMenu::commit(HVObject*) {
  const auto files = targetFiles();
  // Without files the user is not asked for a comment; the empty list goes straight to perform.
  if (files.empty()) {
    SCMController::sharedInstance().perform(SCMOperation::CheckIn, files);
    return;
  }
  auto comment = ask("Commit", "Comment for the commit:");
  // Only a cancelled prompt stops here. An empty comment is passed on and refused behind perform.
  if (!comment) return;
  SCMController::sharedInstance().perform(SCMOperation::CheckIn, files, HVDictionary{{SCMOptionComment, *comment}});
}

void CVSMenu::add(HVObject*) { SCMController::sharedInstance().perform(SCMOperation::Add, targetFiles()); }

void CVSMenu::remove(HVObject*) { SCMController::sharedInstance().perform(SCMOperation::Remove, targetFiles()); }

void CVSMenu::tag(HVObject*) {
  const auto files = targetFiles();
  if (files.empty()) {
    SCMController::sharedInstance().perform(SCMOperation::Tag, files);
    return;
  }
  auto tag = ask("Tag", "Tag for the files:");
  if (!tag) return;
  // The tag goes on as typed; the checks on its form happen behind perform.
  SCMController::sharedInstance().perform(SCMOperation::Tag, files, HVDictionary{{SCMOptionTag, *tag}});
}

void CVSMenu::history(HVObject*) {
  const auto files = targetFiles();
  SCMController& controller = SCMController::sharedInstance();
  // The call to files.front() below needs a non-empty list, so this return has to cover the case
  // without files.
  if (!controller.perform(SCMOperation::History, files)) return;
  if (SCMAdaptor* adaptor = controller.adaptorForFile(files.front()); adaptor && !adaptor->completions().empty())
    report("CVS History", adaptor->completions().back().output);
}

void CVSMenu::compare(HVObject*) { SCMController::sharedInstance().perform(SCMOperation::Diff, targetFiles()); }

namespace {
// The prompt panel's buttons end its modal loop.
class PromptPanelController : public HVObject {
  HV_CLASS(PromptPanelController, HVObject)
 public:
  void ok(HVObject*) { HVApplication::sharedApplication()->stopModalWithCode(1); }
  void cancel(HVObject*) { HVApplication::sharedApplication()->stopModalWithCode(0); }
};
}  // namespace

HV_CLASS_DEFINE_NAMED(PromptPanelController, "CVSPromptPanelController",
                      {"ok:", HVMethodOf(&PromptPanelController::ok)},
                      {"cancel:", HVMethodOf(&PromptPanelController::cancel)})

std::optional<std::string> CVSRunPromptPanel(const std::string& title, const std::string& message) {
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  if (!app) return std::nullopt;
  HVRef<HVPanel> panel = HVPanel::create(HVRect{{200, 300}, {360, 110}}, HVTitledWindowMask);
  panel->setTitle(title);
  // The buttons are given a plain pointer, so this reference keeps their target alive until the
  // modal loop has ended.
  auto controller = HVMake<PromptPanelController>();
  auto label = HVMake<HVTextField>(HVRect{{12, 76}, {336, 20}});
  label->setStringValue(message);
  label->setEditable(false);
  label->setBezeled(false);
  label->setDrawsBackground(false);
  auto field = HVMake<HVTextField>(HVRect{{12, 46}, {336, 22}});
  // OK ends at 268 + 80 = 348, level with the text field's right edge at 12 + 336.
  auto ok = HVMake<HVButton>(HVRect{{268, 10}, {80, 24}});
  ok->setTitle("OK");
  ok->setKeyEquivalent("\r");
  ok->setTarget(controller.get());
  ok->setAction(HVSelector("ok:"));
  auto cancel = HVMake<HVButton>(HVRect{{180, 10}, {80, 24}});
  cancel->setTitle("Cancel");
  cancel->setTarget(controller.get());
  cancel->setAction(HVSelector("cancel:"));
  for (const HVRef<HVView>& v : std::initializer_list<HVRef<HVView>>{label, field, ok, cancel})
    panel->contentView()->addSubview(v);
  panel->setInitialFirstResponder(field.get());
  const int code = app->runModalForWindow(panel.get());
  panel->orderOut(nullptr);
  // Any code but 1 counts as cancelled. OK on an empty field gives an empty string, not none.
  if (code != 1) return std::nullopt;
  return field->stringValue();
}
