/*
 * Keeps one shared find panel whose text is exchanged with the find pasteboard and whose buttons
 * send commands to the main window. The panel does no searching: the receiver gets the panel
 * itself as the argument and can ask it for the text. Buttons, text field and notification reach
 * the methods by selector string, so those strings must match the table below.
 */
#include "heaplens/app/FindPanel.h"

#include "panelor/HVApplication.h"
#include "panelor/HVPasteboard.h"
#include "plinthar/HVNotificationCenter.h"

HV_CLASS_DEFINE(FindPanel,
                {"nowActive:", HVMethodOf(&FindPanel::nowActive)},
                {"showFindPanel:", HVMethodOf(&FindPanel::showFindPanel)},
                {"filter:", HVMethodOf(&FindPanel::filter)},
                {"next:", HVMethodOf(&FindPanel::next)},
                {"previous:", HVMethodOf(&FindPanel::previous)},
                {"returnHit:", HVMethodOf(&FindPanel::returnHit)},
                {"setFound:", HVMethodOf(&FindPanel::setFound)})

namespace {
HVRef<FindPanel>& sharedPanel() {
  static HVRef<FindPanel> panel;
  return panel;
}
}  // namespace

void FindPanel::releaseShared() {
  // Closing comes before the reset, while the panel still holds its window. A later findPanel()
  // makes a new one.
  if (auto& p = sharedPanel()) {
    p->window()->close();
    p.reset();
  }
}

FindPanel* FindPanel::findPanel() {
  auto& p = sharedPanel();
  if (!p) p = HVMake<FindPanel>();
  return p.get();
}

FindPanel::FindPanel() {
  window_ = HVPanel::create(HVMakeRect(300, 500, 360, 96), HVTitledWindowMask | HVClosableWindowMask);
  window_->setTitle("Find");
  // window_ keeps the closed window, so the same panel can be shown again.
  window_->setReleasedWhenClosed(false);
  window_->setFrameAutosaveName("FindPanel");
  HVView* content = window_->contentView();
  field_ = HVMake<HVTextField>(HVMakeRect(10, 56, 340, 24));
  field_->setEditable(true);
  field_->setBezeled(true);
  field_->setTarget(this);
  field_->setAction("returnHit:");
  content->addSubview(field_);
  auto button = [&](double x, const char* title, const char* action) {
    auto b = HVMake<HVButton>(HVMakeRect(x, 14, 100, 26));
    b->setTitle(title);
    b->setTarget(this);
    b->setAction(action);
    content->addSubview(b);
    return b;
  };
  button(10, "Filter", "filter:");
  button(130, "Previous", "previous:");
  // Kept because returnHit clicks this button for the Return key.
  findButton_ = button(250, "Next", "next:");
  HVNotificationCenter::defaultCenter()->addObserver(this, "nowActive:", HVApplicationDidBecomeActiveNotification);
}

FindPanel::~FindPanel() { HVNotificationCenter::defaultCenter()->removeObserver(this); }

void FindPanel::nowActive(HVObject*) {
  auto pb = HVPasteboard::pasteboardWithName(HVFindPboard);
  auto text = pb->stringForType(HVStringPboardType);
  // An absent or empty pasteboard text leaves the field as it was.
  if (!text || text->empty()) return;
  field_->setStringValue(*text);
  changeCount_ = pb->changeCount();
  pboardText_ = *text;
}

std::string FindPanel::findText() {
  // Ends editing first, so that text still being typed is in the field when it is read.
  window_->endEditingFor(nullptr);
  std::string text = field_->stringValue();
  if (!text.empty()) {
    auto pb = HVPasteboard::pasteboardWithName(HVFindPboard);
    // Writes only if the pasteboard has changed since the panel last read or wrote it, or the
    // field's text differs from what was exchanged then. Repeated finds of one text therefore
    // write nothing new.
    if (pb->changeCount() != changeCount_ || text != pboardText_) exportText(text);
  }
  return text;
}

void FindPanel::exportText(const std::string& text) {
  auto pb = HVPasteboard::pasteboardWithName(HVFindPboard);
  pb->declareTypes({HVStringPboardType}, this);
  pb->setString(text, HVStringPboardType);
  // Read after the write, so the count includes the panel's own change and findText doesn't take
  // it for someone else's.
  changeCount_ = pb->changeCount();
  pboardText_ = text;
}

void FindPanel::setFindText(const std::string& text, bool exportIt) {
  field_->setStringValue(text);
  field_->selectText(nullptr);
  // Text not exported here still goes out at the next findText() if it differs from pboardText_.
  if (exportIt) exportText(text);
}

void FindPanel::showFindPanel(HVObject*) {
  field_->selectText(nullptr);
  window_->makeKeyAndOrderFront();
}

void FindPanel::toMainWindow(const char* action) {
  HVWindow* main = HVApplication::sharedApplication()->mainWindow();
  // With no main window, or with the panel itself as main, the command is dropped.
  if (!main || main == window_.get()) return;
  // The window passes the command on to its process window.
  HVValue me(static_cast<HVObject*>(this));
  HVRef<HVObject> delegate(main->delegate());
  // The delegate comes first if it implements the action; otherwise the window gets to try it.
  if (delegate && delegate->respondsToSelector(action))
    delegate->perform(action, me);
  else
    main->tryToPerform(action, me);
}

void FindPanel::filter(HVObject*) { toMainWindow("filter:"); }
void FindPanel::next(HVObject*) { toMainWindow("findNext:"); }
void FindPanel::previous(HVObject*) { toMainWindow("findPrevious:"); }

void FindPanel::returnHit(HVObject*) {
  // Cleared before the click and read after it, so a hit from an earlier search can't hide the
  // panel. If no hit is reported during the click, the panel stays up with its text selected for
  // retyping.
  found_ = false;
  findButton_->performClick(nullptr);
  if (found_)
    window_->orderOut(nullptr);
  else
    field_->selectText(nullptr);
}
