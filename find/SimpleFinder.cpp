#include "find/SimpleFinder.h"

#include "core/BWAlerts.h"
#include "panelor/HVApplication.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVString.h"

HV_CLASS_DEFINE(SimpleFinder)

SimpleFinder::SimpleFinder() {
  Finder::registerDefaults();
  panel_ = HVPanel::create(HVMakeRect(200, 200, 420, 130), 3);
  panel_->setTitle(BWLocalized("Find"));
  HVView* c = panel_->contentView();
  auto field = [&](double y) {
    auto f = HVMake<HVTextField>(HVMakeRect(80, y, 330, 22));
    f->setEditable(true);
    f->setBezeled(true);
    c->addSubview(f);
    return f;
  };
  find_ = field(96);
  replace_ = field(68);
  find_->setStringValue(Finder::findText());
  auto sw = [&](double x, const std::string& title, bool on) {
    auto b = HVMake<HVButton>(HVMakeRect(x, 40, 130, 22));
    b->setTitle(title);
    b->setButtonType(HVButtonType::Switch);
    b->setState(on ? HVOnState : HVOffState);
    c->addSubview(b);
    return b;
  };
  ignoreCase_ = sw(80, BWLocalized("Ignore case"), Finder::ignoreCase());
  wholeWord_ = sw(220, BWLocalized("Whole words"), Finder::wholeWordOnly());
  statusField_ = HVMake<HVTextField>(HVMakeRect(10, 8, 400, 22));
  statusField_->setEditable(false);
  statusField_->setBezeled(false);
  statusField_->setDrawsBackground(false);
  c->addSubview(statusField_);
  Finder::addListener(this);
}

SimpleFinder::~SimpleFinder() { Finder::removeListener(this); }

void SimpleFinder::showPanel() {
  setStatus("");
  panel_->makeKeyAndOrderFront(nullptr);
}

std::unique_ptr<Findable> SimpleFinder::getFindable() { return ::getFindable(panel_.get()); }

std::string SimpleFinder::findText() { return find_->stringValue(); }
std::string SimpleFinder::replaceText() { return replace_->stringValue(); }
bool SimpleFinder::ignoreCase() { return ignoreCase_->state() == HVOnState; }
bool SimpleFinder::wholeWordOnly() { return wholeWord_->state() == HVOnState; }

void SimpleFinder::setStatus(const std::string& s) {
  status_ = s;
  statusField_->setStringValue(s);
}

void SimpleFinder::record() {
  std::string s = findText();
  if (commands_.empty() || commands_.back() != s) commands_.push_back(s);
  current_ = static_cast<int>(commands_.size()) - 1;
  Finder::setNewFindText(s, true);
  Finder::setNewReplaceText(replaceText(), true);
}

void SimpleFinder::search(Findable* view, bool backwards) {
  record();
  if (!view) {
    setStatus(BWLocalized("Nothing to search"));
    return HVBeep();
  }
  bool found = backwards ? view->findPreviousNonIncremental(*this) : view->findNextNonIncremental(*this);
  if (!found) {
    setStatus(BWLocalized("Not found"));
    return HVBeep();
  }
  setStatus("");
}

void SimpleFinder::findNext(Findable* view) { search(view, false); }
void SimpleFinder::findPrev(Findable* view) { search(view, true); }

void SimpleFinder::replaceCurrent(Findable* view) {
  record();
  if (auto* r = dynamic_cast<Replaceable*>(view)) r->replace(*this);
  setStatus("");
}

void SimpleFinder::replaceThenFind(Findable* view) {
  record();
  auto* r = dynamic_cast<Replaceable*>(view);
  if (!r) {
    setStatus(BWLocalized("Nothing to search"));
    return HVBeep();
  }
  r->replaceAndFind(*this);
  setStatus("");
}

void SimpleFinder::replaceAll(Findable* view, bool inSelection) {
  record();
  auto* r = dynamic_cast<Replaceable*>(view);
  if (!r) {
    setStatus(BWLocalized("Nothing to search"));
    return HVBeep();
  }
  globalReplace_ = true;
  int n = inSelection ? r->replaceEachInSelection(*this) : r->replaceEach(*this);
  setStatus(HVFormat(BWLocalized("%d replaced"), n));
  globalReplace_ = false;
}

void SimpleFinder::enterSelection(Findable* view) {
  if (view) view->enterSelection();
}

void SimpleFinder::setOptions(bool ignore, bool whole) {
  ignoreCase_->setState(ignore ? HVOnState : HVOffState);
  wholeWord_->setState(whole ? HVOnState : HVOffState);
  Finder::setCaseSensitiveDefault(!ignore);
  Finder::setWholeWordOnlyDefault(whole);
}

void SimpleFinder::prevCommand() {
  if (current_ <= 0) return HVBeep();
  --current_;
  find_->setStringValue(commands_[static_cast<std::size_t>(current_)]);
}

void SimpleFinder::nextCommand() {
  if (static_cast<unsigned>(current_) + 1 >= commands_.size() || current_ < 0) return HVBeep();
  ++current_;
  find_->setStringValue(commands_[static_cast<std::size_t>(current_)]);
}

void SimpleFinder::setNewFindText(const std::string& s) { find_->setStringValue(s); }
void SimpleFinder::setNewReplaceText(const std::string& s) { replace_->setStringValue(s); }
void SimpleFinder::setCaseSensitive(bool flag) { ignoreCase_->setState(flag ? HVOffState : HVOnState); }
void SimpleFinder::setWholeWordOnly(bool flag) { wholeWord_->setState(flag ? HVOnState : HVOffState); }
