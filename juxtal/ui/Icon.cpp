/*
 * Keeps one file name in step with a text field, an icon and a delegate. Typing, drops,
 * completion, the open panel and a drag with the command key all end in setFileName, which stores
 * the name, updates the field and notifies the delegate at once but leaves the icon to a timer.
 * That timer calls update, which looks at the disk. Drags in and out exchange the path through a
 * pasteboard.
 */
#include "juxtal/ui/Icon.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "dps/HVGraphicsContext.h"
#include "juxtal/FileSet.h"
#include "panelor/HVApplication.h"
#include "panelor/HVDraggingInfo.h"
#include "panelor/HVEvent.h"
#include "panelor/HVPasteboard.h"
#include "panelor/HVWorkspace.h"
#include "panelor/controls/HVSavePanel.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVString.h"

namespace juxtal::ui {

namespace {
// Where the open panel starts: the path last chosen in any well.
std::string& lastChosenPath() {
  // One string for all wells, so a choice made in one sets the starting place for the others. It
  // is empty until the first choice.
  static std::string p;
  return p;
}
}  // namespace

Icon::Icon() { registerForDraggedTypes({HVFilenamesPboardType}); }
Icon::Icon(const HVRect& frame) : HVView(frame) { registerForDraggedTypes({HVFilenamesPboardType}); }

Icon::~Icon() {
  // Stops an icon update that is still waiting when the well goes away.
  if (pending_) pending_->invalidate();
}

void Icon::setIconTitle(HVTextField* field) {
  iconTitle_ = HVWeak<HVTextField>(field);
  // Becoming the field's delegate is what brings typed text to controlTextDidChange.
  if (field) field->setDelegate(this);
}

void Icon::setFileName(const std::string& path) {
  fileName_ = path;
  // One icon update a pause: a newer name replaces the one waiting.
  if (!pending_) {
    // The timer holds the well weakly, so a waiting update doesn't keep it alive.
    HVWeak<Icon> self(this);
    pending_ = HVTimer::scheduledTimer(0, false, [self](HVTimer&) {
      if (HVRef<Icon> icon = self.lock()) {
        // Cleared before update runs, so that a later name can schedule a timer again. update
        // reads fileName_ itself and thus sees the newest name.
        icon->pending_ = nullptr;
        icon->update();
      }
    });
  }
  // Text that already matches is left alone, since writing it again would move the insertion point
  // to the end. While the field is being edited, the new text goes to its editor.
  if (HVTextField* field = iconTitle_.get(); field && field->stringValue() != path) {
    if (HVTextView* editor = field->currentEditor()) {
      editor->setString(path);
      editor->setSelectedRange({static_cast<unsigned>(editor->textLength()), 0});
    } else {
      field->setStringValue(path);
    }
  }
  if (delegate_) delegate_->notifyUpdateCompareButton(this);
}

void Icon::setImage(HVRef<HVImage> image) {
  // Compares references, not pictures: setting the same image object again causes no redraw.
  if (image == image_) return;
  image_ = std::move(image);
  setNeedsDisplay(true);
}

// The path must exist as a file or directory to get an icon, so a half-typed name usually shows an
// empty well.
void Icon::update() {
  const std::string path = HVExpandingTildeInPath(fileName_);
  if (!path.empty() && (isFile(path) || isDirectory(path)))
    setImage(HVWorkspace::sharedWorkspace()->iconForFile(path));
  else
    setImage({});
}

void Icon::drawRect(const HVRect&) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setFillColor(HVColor::lightGrayColor());
  ctx.rectFill(bounds());
  if (image_) image_->compositeToPoint({0, 0}, HVCompositingOperation::SourceOver);
}

// Shows the dragged picture as a preview and keeps the present one for draggingExited to put back.
HVDragOperation Icon::draggingEntered(HVObject* sender) {
  savedImage_ = image_;
  if (auto* info = dynamic_cast<HVDraggingInfo*>(sender); info && info->draggedImage())
    setImage(HVRef<HVImage>(info->draggedImage()));
  return HVDragOperationGeneric;
}

void Icon::draggingExited(HVObject*) { setImage(savedImage_); }

bool Icon::takeDroppedFiles(const std::vector<std::string>& files) {
  if (files.size() != 1) return false;
  savedImage_ = nullptr;
  const std::string name = files[0];
  HVWeak<Icon> self(this);
  // The name is set from a timer, after the drop call has returned. The name is captured by value
  // and the well weakly, as both must outlast this call.
  HVTimer::scheduledTimer(0.001, false, [self, name](HVTimer&) {
    if (HVRef<Icon> icon = self.lock()) icon->setFileName(name);
  });
  return true;
}

bool Icon::performDragOperation(HVObject* sender) {
  auto* info = dynamic_cast<HVDraggingInfo*>(sender);
  HVPasteboard* pb = info ? info->draggingPasteboard() : nullptr;
  // A missing pasteboard, a list of another type or an empty list leaves files empty, and
  // takeDroppedFiles then refuses the drop. Entries that aren't strings are skipped.
  std::optional<HVValue> list = pb ? pb->propertyListForType(HVFilenamesPboardType) : std::nullopt;
  std::vector<std::string> files;
  if (list && list->isArray())
    for (const HVValue& v : list->array())
      if (v.isString()) files.push_back(v.string());
  return takeDroppedFiles(files);
}

void Icon::mouseDown(HVEvent* e) {
  // Ends editing anywhere in the window before the click is handled.
  if (window()) window()->endEditingFor(nullptr);
  if (fileName_.empty()) return;
  if (e->clickCount() >= 2) {
    HVWorkspace::sharedWorkspace()->selectFile(HVExpandingTildeInPath(fileName_), "/");
    return;
  }
  // A drag starts once the mouse has gone 10 points from the click along
  // its larger axis; a release before that is only a click.
  HVRef<Icon> hold(this);
  HVApplication* app = HVApplication::sharedApplication();
  const HVPoint start = e->locationInWindow();
  for (;;) {
    HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask, HVDistantFuture,
                                                     HVEventTrackingRunLoopMode, true);
    if (!next || next->type() == HVEventType::LeftMouseUp) return;
    const HVPoint at = next->locationInWindow();
    // A move of 7 across and 9 down is still a click; 3 across and 10 down starts the drag.
    if (std::max(std::abs(at.x - start.x), std::abs(at.y - start.y)) >= 10) break;
  }
  // Path and picture are taken before the command key case below empties fileName_.
  const std::string dragged = HVStandardizingPath(HVExpandingTildeInPath(fileName_));
  HVRef<HVImage> picture = image_ ? image_ : HVMake<HVImage>(HVSize{48, 48});
  // With the command key held the file is moved out: the well empties.
  if (e->modifierFlags() & HVCommandKeyMask) setFileName("");
  HVRef<HVPasteboard> pb = HVPasteboard::pasteboardWithName(HVDragPboard);
  pb->declareTypes({HVFilenamesPboardType}, nullptr);
  pb->setPropertyList(HVValue::makeArray({HVValue(dragged)}), HVFilenamesPboardType);
  dragImage(picture, {0, 0}, {0, 0}, e, pb, this, false);
}

void Icon::controlTextDidChange(HVControl*, HVTextView* fieldEditor) {
  if (fieldEditor) setFileName(HVUTF8FromUTF16(fieldEditor->string()));
}

// Works on the text before the insertion point; the selected tail only serves to find the place in
// a cycle, and anything after it is not carried over. For "src/ma", dir is "src", base is "ma" and
// head is "src/". The caller selects from selectFrom to the end.
std::optional<Icon::Completion> Icon::complete(const std::string& name, std::size_t insertionPoint,
                                               std::size_t selectionEnd) {
  if (name.empty()) return std::nullopt;
  insertionPoint = std::min(insertionPoint, name.size());
  const std::string prefix = name.substr(0, insertionPoint);
  // A selection end before the insertion point counts as no selection, giving an empty tail.
  const std::string tail = name.substr(insertionPoint, std::max(selectionEnd, insertionPoint) - insertionPoint);
  const std::string expanded = HVExpandingTildeInPath(prefix);
  const std::string dir = prefix.back() == '/' ? expanded : HVPathByDeletingLastComponent(expanded);
  const std::string base = prefix.back() == '/' ? std::string() : HVLastPathComponent(expanded);
  std::vector<std::string> matches;
  std::error_code ec;
  // A directory that can't be opened sets ec and yields no entries, so the result is no
  // completion. An empty dir means the current directory.
  for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
    const std::string n = entry.path().filename().string();
    if (n.compare(0, base.size(), base) == 0) matches.push_back(n);
  }
  if (matches.empty()) return std::nullopt;
  // Directory order is unspecified; sorting gives repeated completions a stable cycle.
  std::sort(matches.begin(), matches.end());
  // The prefix as typed, up to its last component.
  const std::string head = prefix.substr(0, prefix.size() - base.size());
  if (matches.size() == 1) return Completion{head + matches[0], prefix.size()};
  std::string common = matches[0];
  for (const std::string& m : matches) {
    std::size_t k = 0;
    while (k < common.size() && k < m.size() && common[k] == m[k]) ++k;
    common.resize(k);
  }
  // The matches agree beyond what was typed, so only the shared part is added and nothing is
  // selected. With "map.c" and "map.h", typing "m" gives "map.".
  if (common.size() > base.size()) return Completion{head + common, head.size() + common.size()};
  // Cycle: the match after the one that ends in the current tail.
  std::size_t next = 0;
  if (!tail.empty()) {
    // For "src/ma" with "main.c" and "make.sh", the first call gives "src/main.c" with "in.c"
    // selected. The next finds base + tail equal to "main.c" and moves on to "make.sh"; after that
    // the modulo returns to the first.
    for (std::size_t i = 0; i < matches.size(); ++i)
      if (base + tail == matches[i]) next = (i + 1) % matches.size();
  }
  return Completion{head + matches[next], prefix.size()};
}

bool Icon::doFileCompletion(std::size_t insertionPoint, std::size_t selectionEnd) {
  std::optional<Completion> c = complete(fileName_, insertionPoint, selectionEnd);
  if (!c) {
    HVBeep();
    return false;
  }
  // Has to come before the selection is set, because setFileName may put the insertion point at
  // the end. The selection then becomes the tail of the next call.
  setFileName(c->name);
  if (HVTextField* field = iconTitle_.get())
    if (HVTextView* editor = field->currentEditor()) {
      editor->setSelectedRange({static_cast<unsigned>(c->selectFrom), static_cast<unsigned>(c->name.size() - c->selectFrom)});
      editor->scrollRangeToVisible(editor->selectedRange());
    }
  return true;
}

void Icon::doDoubleAction(HVObject*) {
  auto panel = HVMake<HVOpenPanel>();
  panel->setCanChooseDirectories(true);
  panel->setCanChooseFiles(true);
  // Cancelling, or a panel that returns no names, leaves both the file name and the remembered
  // path unchanged.
  if (panel->runModalForDirectory(lastChosenPath(), "", {}) != HVOKButton || panel->filenames().empty()) return;
  lastChosenPath() = panel->filenames()[0];
  setFileName(lastChosenPath());
}

HV_CLASS_DEFINE(Icon, {"doDoubleAction:", HVMethodOf(&Icon::doDoubleAction)})

}  // namespace juxtal::ui
