/*
 * Runs incremental search as a stack of steps. Text and commands from the field change txt_ and
 * reach search(), which pushes the target's position and the string before asking the target to
 * find a match. Backspace pops a step and returns to its position, while abort returns to the
 * first one. Leaving by any route passes through end(), which drops the steps and hides the panel
 * for reuse.
 */
#include "find/IsearchController.h"

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "panelor/HVApplication.h"
#include "panelor/HVPanel.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVButton.h"
#include "editor/GenericText.h"
#include "find/IsearchField.h"

HV_CLASS_DEFINE(IsearchController, {"isearchNext:", HVMethodOf(&IsearchController::isearchNext)},
                {"isearchPrev:", HVMethodOf(&IsearchController::isearchPrev)},
                {"isearchExit:", HVMethodOf(&IsearchController::exitAction)})

IsearchController::IsearchController() {
  panel_ = HVPanel::create(HVMakeRect(0, 0, 400, 30), HVTitledWindowMask);
  // The controller keeps the panel and shows it again for the next search, so closing must not
  // release it.
  panel_->setReleasedWhenClosed(false);
  field_ = HVMake<IsearchField>(HVMakeRect(4, 4, 266, 22));
  field_->setAutoresizingMask(HVViewWidthSizable);
  field_->onText = [this](const std::string& s) { insertText(s); };
  field_->onCommand = [this](const HVSelector& c) { doCommand(c); };
  panel_->contentView()->addSubview(field_);
  // Previous, next and OK at the right.
  double x = 274;
  // The x positions come out as 274, 312 and 350, the last button ending at the panel's width of
  // 400. The order matters: setAllowNewlines() takes the third button to be OK.
  for (auto [title, action, width] : {std::tuple{"<", "isearchPrev:", 34.0}, {">", "isearchNext:", 34.0},
                                      {"OK", "isearchExit:", 50.0}}) {
    auto b = HVMake<HVButton>(HVMakeRect(x, 3, width, 24));
    b->setTitle(BWLocalized(title));
    b->setTarget(this);
    b->setAction(HVSelector(action));
    b->setAutoresizingMask(HVViewMinXMargin);
    panel_->contentView()->addSubview(b);
    buttons_.push_back(b);
    x += width + 4;
  }
  panel_->setDelegate(this);
  // With no stored setting case is ignored; a stored one decides for itself.
  auto ic = getDefaultValue("IsearchIgnoreCase");
  ignoreCase_ = !ic || isDefaultTrue("IsearchIgnoreCase");
}

// The panel could outlive the controller if held elsewhere, and must not call back into it.
IsearchController::~IsearchController() { panel_->setDelegate(nullptr); }

void IsearchController::setAllowNewlines(bool flag) {
  newlineState_ = flag ? 1 : 0;
  buttons_[2]->setTitle(flag ? BWLocalized("OK") : BWLocalized("OK") + " \xe2\x86\xb5");
}

bool IsearchController::windowShouldClose(HVWindow*) {
  isearchExit();
  return true;
}

HVSize IsearchController::windowWillResize(HVWindow*, const HVSize& size) {
  return {size.width, panel_->frame().size.height};
}

// end() clears open_ before it hides the panel, so losing the keys through that hiding does not
// end the search twice.
void IsearchController::windowDidResignKey(HVWindow*) {
  if (open_) isearchExit();
}

void IsearchController::setIsearchTarget(std::shared_ptr<Isearchable> target) {
  target_ = std::move(target);
  firstTimeThrough_ = true;
}

void IsearchController::showForTarget(std::shared_ptr<Isearchable> target, bool forward, bool method) {
  // Read before the move below, which leaves target empty.
  HVWindow* w = target ? target->window() : nullptr;
  setIsearchTarget(std::move(target));
  setText("");
  forward_ = forward;
  setMethodSearchState(method);
  setAllowNewlines(isDefaultTrue("IsearchAllowNewlines"));
  panel_->setTitle(BWLocalized(method ? "Incremental METHOD Search" : "Incremental Search"));
  if (w) {
    // Under the target's window, overlapping it by 7 points, as wide.
    HVRect f = w->frame(), p = panel_->frame();
    // With y growing upwards, a panel 50 high under a window at y 300 is put at 257 and reaches up
    // to 307. The width never falls below 200, however narrow the window.
    panel_->setFrame(HVMakeRect(f.origin.x, f.origin.y - p.size.height + 7.0, std::max(f.size.width, 200.0),
                                p.size.height),
                     true);
  }
  open_ = true;
  panel_->makeKeyAndOrderFront(nullptr);
  panel_->makeFirstResponder(field_.get());
}

void IsearchController::doCommand(const HVSelector& command) {
  const std::string& c = command.name();
  if (c == "abort:" || c == "cancelOperation:") return abort();
  if (c == "deleteBackward:") return deleteBackward();
  if (c == "complete:") return complete();
  if (c == "isearchForward:") return isearchForward();
  if (c == "isearchBackward:") return isearchBackward();
  if (c == "processOpenBrace:") return insertText("{");
  if (c == "insertNewline:") return insertNewline();
  if (c == "noop:") return;
  // The view is taken and held before the search ends, so it is still there to receive the
  // command. A target that is not a text view gives null, and the command then just closes the
  // search.
  auto text = std::dynamic_pointer_cast<TextFindable>(target_);
  HVRef<HVObject> view(text ? static_cast<HVObject*>(text->view()) : nullptr);
  isearchExit();
  if (auto* t = dynamic_cast<HVResponder*>(view.get())) t->doCommandBySelector(command);
}

void IsearchController::setText(const std::string& s, int failing) {
  txt_ = s;
  failPosition_ = failing;
  field_->setText(s, failing);
}

// The newest step is the search now running, so the string before it is the second from the end.
std::string IsearchController::lastIsearchString() {
  return history_.size() < 2 ? "" : history_[history_.size() - 2].findText;
}

std::string IsearchController::lastSuccessful() const {
  for (auto it = history_.rbegin(); it != history_.rend(); ++it)
    if (it->success) return it->findText;
  return "";
}

void IsearchController::search() {
  if (!target_) return;
  // After a failed step nothing more is looked for, and there is no second beep. The step is still
  // pushed, so that each backspace has one to take off.
  bool lastOK = history_.empty() || history_.back().success;
  // The position is recorded before the target moves; going back to this item undoes the step.
  Item item{target_->currentPosition(), txt_, false};
  history_.push_back(item);
  if (lastOK) {
    history_.back().success =
        txt_.empty() || (forward_ ? target_->findNextIncremental(*this) : target_->findPrevIncremental(*this));
    if (!history_.back().success) {
      ++beeps_;
      HVBeep();
    }
  }
  std::string s = lastSuccessful();
  // The last argument counts the failing characters at the end: "abxy" after a last success of
  // "ab" gives 4 - 2 = 2. The min keeps the unsigned subtraction from wrapping when the successful
  // string is the longer one.
  setText(txt_, static_cast<int>(txt_.size() - std::min(txt_.size(), s.size())));
}

// The whole of s is one step, so a single backspace removes it all.
void IsearchController::insertText(const std::string& s) {
  txt_ += s;
  search();
}

void IsearchController::insertNewline() {
  if (allowNewlines()) insertText("\n");
  else isearchExit();
}

void IsearchController::complete() {
  if (!target_) return;
  txt_ += target_->getIsearchCompletionText();
  search();
}

// With an empty field, the first press after a target is set only chooses the direction; the next
// one brings back the Finder's last string. With text present, each press pushes another step with
// the same string.
void IsearchController::isearchDirection(bool forward) {
  forward_ = forward;
  if (txt_.empty() && !firstTimeThrough_) txt_ = Finder::findText();
  firstTimeThrough_ = false;
  if (!txt_.empty()) search();
}

// Takes back a step, not always a character: after a repeated search for "ab" the text stays "ab"
// and the selection returns to the earlier match.
void IsearchController::deleteBackward() {
  if (history_.empty()) return setText("", 0);
  Item r = history_.back();
  history_.pop_back();
  std::string s = lastSuccessful();
  std::string p = history_.empty() ? "" : history_.back().findText;
  if (target_ && r.item) target_->gotoIsearchItem(*r.item);
  setText(p, static_cast<int>(p.size() - std::min(p.size(), s.size())));
}

void IsearchController::isearchExit() {
  // An empty string is not handed on, so leaving without typing keeps the previous find text.
  if (!txt_.empty()) Finder::setNewFindText(txt_, true);
  end();
}

void IsearchController::abort() {
  Finder::setNewFindText(txt_, true);
  // The first step holds the position from before anything was found, so this undoes the whole
  // search at once.
  if (target_ && !history_.empty() && history_.front().item) target_->gotoIsearchItem(*history_.front().item);
  end();
}

void IsearchController::end() {
  txt_.clear();
  failPosition_ = 0;
  history_.clear();
  if (open_) {
    open_ = false;
    // Asked before the panel is hidden, since afterwards it would no longer be key. If the user
    // has already gone to another window, the keys stay there.
    bool wasKey = panel_->isKeyWindow();
    panel_->orderOut(nullptr);
    // The window searched in takes the keys again.
    if (HVWindow* w = wasKey && target_ ? target_->window() : nullptr) w->makeKeyWindow();
  }
}
