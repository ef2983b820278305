/*
 * Keeps a list of menu items and one selected index, and lets the user choose from them in a
 * borderless window that exists only while the mouse is held. mouseDown() validates the items,
 * shows the list and runs its own event loop until the button is released, so tracking and
 * choosing happen inside one call. The loop and the list view share highlighted_, and the drawing,
 * listFrame() and indexAtScreenPoint() must agree on row height, border and first shown item. The
 * methods that edit items move selected_ along with them, so it stays -1 or a valid index.
 */
#include "panelor/controls/HVPopUpButton.h"

#include <algorithm>
#include <cmath>

#include "dps/HVGraphicsContext.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVRunLoop.h"

// The list a pop-up button shows while the mouse is down.
class HVPopUpListView : public HVView {
  HV_CLASS(HVPopUpListView, HVView)
 public:
  // Weak because the button owns the list window, which holds this view: a strong reference back
  // would close a cycle.
  HVWeak<HVPopUpButton> button;
  // Row 0 is at the top, matching indexAtScreenPoint(), which measures rows down from the top of
  // the list.
  bool isFlipped() const override { return true; }
  void drawRect(const HVRect&) override {
    HVPopUpButton* b = button.get();
    if (!b) return;
    HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
    ctx.setColor(HVControlColor());
    ctx.rectFill(bounds());
    ctx.setColor(HVColor::blackColor());
    // The half-unit inset keeps the stroke inside the view instead of straddling its edge; the
    // rows start at 1 to leave room for it.
    ctx.rectStroke(HVInsetRect(bounds(), 0.5, 0.5));
    int row = 0;
    for (int i = b->firstShownItem(); i < b->numberOfItems(); ++i, ++row) {
      // Rows count from the first shown item, not from item 0: item 3 of a pull-down is row 2 and
      // starts at y = 1 + 2 * 18 = 37.
      HVRect r = HVMakeRect(1, 1 + row * HVPopUpButton::itemHeight(), bounds().size.width - 2, HVPopUpButton::itemHeight());
      HVMenuItem* item = b->itemAtIndex(i);
      // highlighted_ follows the mouse over disabled items too, so enabling is tested here to keep
      // those rows plain.
      if (i == b->highlighted_ && item->isEnabled()) {
        ctx.setColor(HVColor::whiteColor());
        ctx.rectFill(r);
      }
      auto cell = HVMake<HVCell>(item->title());
      cell->setEnabled(item->isEnabled());
      cell->drawInteriorWithFrame(HVMakeRect(r.origin.x + 4, r.origin.y, r.size.width - 8, r.size.height), this);
    }
  }
};

HV_CLASS_DEFINE(HVPopUpListView)

HV_CLASS_DEFINE(HVPopUpButton,
                {"setPullsDown:", HVMethodOf(&HVPopUpButton::setPullsDown)},
                {"setAutoenablesItems:", HVMethodOf(&HVPopUpButton::setAutoenablesItems)},
                {"addItemWithTitle:", HVMethodOf(&HVPopUpButton::addItemWithTitle)},
                {"removeItemWithTitle:", HVMethodOf(&HVPopUpButton::removeItemWithTitle)},
                {"removeAllItems", HVMethodOf(&HVPopUpButton::removeAllItems)},
                {"selectItemAtIndex:", HVMethodOf(&HVPopUpButton::selectItemAtIndex)},
                {"selectItemWithTitle:", HVMethodOf(&HVPopUpButton::selectItemWithTitle)},
                {"selectItemWithTag:", HVMethodOf(&HVPopUpButton::selectItemWithTag)},
                {"indexOfSelectedItem", HVMethodOf(&HVPopUpButton::indexOfSelectedItem)},
                {"titleOfSelectedItem", HVMethodOf(&HVPopUpButton::titleOfSelectedItem)},
                {"numberOfItems", HVMethodOf(&HVPopUpButton::numberOfItems)},
                {"setTitle:", HVMethodOf(&HVPopUpButton::setTitle)},
                {"title", HVMethodOf(&HVPopUpButton::title)},
                {"synchronizeItems", HVMethodOf(&HVPopUpButton::synchronizeItems)})

HVPopUpButton::HVPopUpButton() : HVPopUpButton(HVRect{}) {}
HVPopUpButton::HVPopUpButton(const HVRect& frame, bool pullsDown) : HVControl(frame), pullsDown_(pullsDown) {}

// Items and selected_ stay as they are; what changes is which title the button shows and where the
// list begins.
void HVPopUpButton::setPullsDown(bool f) {
  pullsDown_ = f;
  setNeedsDisplay(true);
}

// The item starts without an action, so synchronizeItems() leaves its enabling alone and choosing
// it sends the button's own action.
HVRef<HVMenuItem> HVPopUpButton::makeItem(const std::string& title) const {
  return HVMake<HVMenuItem>(title, HVSelector(), std::string());
}

void HVPopUpButton::addItemWithTitle(const std::string& title) { insertItemWithTitle(title, numberOfItems()); }
void HVPopUpButton::addItemsWithTitles(const std::vector<std::string>& titles) {
  for (const auto& t : titles) addItemWithTitle(t);
}

void HVPopUpButton::insertItemWithTitle(const std::string& title, int index) {
  // Titles are unique: an item of that title moves to the new place.
  int old = indexOfItemWithTitle(title);
  if (old >= 0) removeItemAtIndex(old);
  // Clamped after the removal, so the index counts places in the list without the old item: moving
  // A to 2 in A, B, C gives B, C, A.
  index = std::clamp(index, 0, numberOfItems());
  items_.insert(items_.begin() + index, makeItem(title));
  // Keeps the selection on the same item: with 2 selected, an insertion at 1 makes it 3.
  if (selected_ >= index) ++selected_;
  // A pop-up with items shows one of them, so without a selection it takes the first item,
  // wherever the new one went.
  if (selected_ < 0 && !pullsDown_) selected_ = 0;
  setNeedsDisplay(true);
}

void HVPopUpButton::removeItemWithTitle(const std::string& title) { removeItemAtIndex(indexOfItemWithTitle(title)); }

void HVPopUpButton::removeItemAtIndex(int index) {
  // Also takes the -1 of a failed title search, which makes removing an unknown title do nothing.
  if (index < 0 || index >= numberOfItems()) return;
  items_.erase(items_.begin() + index);
  // A pop-up passes the selection to the item that slid into the gap, or to the new last one:
  // removing selected item 2 of three gives min(2, 1) = 1. A pull-down is left with none.
  if (selected_ == index) selected_ = items_.empty() || pullsDown_ ? -1 : std::min(index, numberOfItems() - 1);
  else if (selected_ > index) --selected_;
  setNeedsDisplay(true);
}

void HVPopUpButton::removeAllItems() {
  items_.clear();
  selected_ = -1;
  setNeedsDisplay(true);
}

HVMenuItem* HVPopUpButton::itemAtIndex(int index) const {
  // Null for an index out of range; selectedItem() relies on this when selected_ is -1.
  return index >= 0 && index < numberOfItems() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}
HVMenuItem* HVPopUpButton::itemWithTitle(const std::string& title) const { return itemAtIndex(indexOfItemWithTitle(title)); }
std::vector<std::string> HVPopUpButton::itemTitles() const {
  std::vector<std::string> out;
  for (const auto& i : items_) out.push_back(i->title());
  return out;
}
int HVPopUpButton::indexOfItemWithTitle(const std::string& title) const {
  for (int i = 0; i < numberOfItems(); ++i)
    if (items_[static_cast<std::size_t>(i)]->title() == title) return i;
  return -1;
}
int HVPopUpButton::indexOfItemWithTag(int tag) const {
  for (int i = 0; i < numberOfItems(); ++i)
    if (items_[static_cast<std::size_t>(i)]->tag() == tag) return i;
  return -1;
}

void HVPopUpButton::selectItemAtIndex(int index) {
  // An index out of range deselects, unlike the searches by title and tag below, which keep the
  // selection when they find nothing.
  selected_ = index >= 0 && index < numberOfItems() ? index : -1;
  setNeedsDisplay(true);
}
bool HVPopUpButton::selectItemWithTitle(const std::string& title) {
  int i = indexOfItemWithTitle(title);
  if (i >= 0) selectItemAtIndex(i);
  return i >= 0;
}
bool HVPopUpButton::selectItemWithTag(int tag) {
  int i = indexOfItemWithTag(tag);
  if (i >= 0) selectItemAtIndex(i);
  return i >= 0;
}
std::string HVPopUpButton::titleOfSelectedItem() const {
  HVMenuItem* i = selectedItem();
  return i ? i->title() : std::string();
}
int HVPopUpButton::selectedTag() const {
  HVMenuItem* i = selectedItem();
  return i ? i->tag() : -1;
}

std::string HVPopUpButton::title() const {
  if (pullsDown_) return items_.empty() ? std::string() : items_.front()->title();
  return titleOfSelectedItem();
}

void HVPopUpButton::setTitle(const std::string& t) {
  // A pull-down's title is its first item, so that item is renamed, or made when the list is
  // empty. A pop-up selects the item of that title, adding it at the end if it is missing.
  if (pullsDown_) {
    if (items_.empty()) items_.push_back(makeItem(t));
    else items_.front()->setTitle(t);
  } else if (!selectItemWithTitle(t)) {
    addItemWithTitle(t);
    selectItemWithTitle(t);
  }
  setNeedsDisplay(true);
}

void HVPopUpButton::synchronizeItems() {
  if (!autoenables_) return;
  HVApplication* app = HVApplication::sharedApplication();
  static const HVSelector validate("validateMenuItem:");
  for (const auto& item : items_) {
    // Items without an action keep the enabling they were given by hand.
    if (item->action().empty()) continue;
    // An item without a target gets the one the application finds for its action; if there is
    // none, or it does not respond to the action, the item is disabled.
    HVObject* t = item->target() ? item->target() : (app ? app->targetForAction(item->action()) : nullptr);
    bool ok = t && t->respondsToSelector(item->action());
    if (ok && t->respondsToSelector(validate)) {
      // Keeps the target alive through its own validation code, which could otherwise release it.
      HVRef<HVObject> hold(t);
      ok = t->perform(validate, HVValue(static_cast<HVObject*>(item.get()))).boolValue();
    }
    item->setEnabled(ok);
  }
}

HVRect HVPopUpButton::listFrame() const {
  HVWindow* w = window();
  HVRect inWindow = convertRectToView(bounds(), nullptr);
  HVPoint origin = w ? w->convertBaseToScreen(inWindow.origin) : inWindow.origin;
  // A pull-down's first item is the button's title and gets no row, so three items need 2 * 18 + 2
  // = 38 in height, border included.
  int shown = std::max(0, numberOfItems() - firstShownItem());
  double h = shown * itemHeight() + 2;
  double width = std::max(inWindow.size.width, cellSizeNeeded().width);
  if (pullsDown_) return HVMakeRect(origin.x, origin.y - h, width, h);
  // A pop-up puts the selected item over the button.
  int row = std::max(0, selected_);
  // Screen y grows upward, so each row above the selected one raises the top by 18. For a button
  // 22 high at y = 100 with item 2 selected, the top is 100 + 22 + 36 + 1 = 159, and row 2 begins
  // at 122, the button's top edge.
  double top = origin.y + inWindow.size.height + row * itemHeight() + 1;
  return HVMakeRect(origin.x, top - h, width, h);
}

int HVPopUpButton::indexAtScreenPoint(const HVPoint& p) const {
  HVRect f = listFrame();
  if (!HVPointInRect(p, f)) return -1;
  // With the top at 159, y = 110 gives 48 / 18, so row 2. floor matters on the top border, where
  // the quotient is just below zero: it gives row -1, which is refused below, while a plain cast
  // would give row 0.
  int row = static_cast<int>(std::floor((HVMaxY(f) - 1 - p.y) / itemHeight()));
  int index = row + firstShownItem();
  return index >= firstShownItem() && index < numberOfItems() ? index : -1;
}

HVSize HVPopUpButton::cellSizeNeeded() const {
  HVRef<HVFont> f = font();
  double w = 0;
  for (const auto& i : items_) w = std::max(w, f->widthOfString(i->title()));
  // The title is drawn in the width less 24, so 32 leaves it 8 to spare beside the mark: a title
  // 60.3 wide gives 61 + 32 = 93.
  return {std::ceil(w) + 32, itemHeight() + 4};
}

void HVPopUpButton::sizeToFit() {
  setFrameSize(cellSizeNeeded());
  setNeedsDisplay(true);
}

void HVPopUpButton::drawRect(const HVRect&) {
  HVDrawBezel(bounds(), false, isFlipped());
  auto cell = HVMake<HVCell>(title());
  cell->setFont(font());
  cell->setEnabled(isEnabled());
  HVRect b = bounds();
  cell->drawInteriorWithFrame(HVMakeRect(b.origin.x + 4, b.origin.y, b.size.width - 24, b.size.height), this);
  // The mark at the right: a small raised bar for pop-ups, a triangle for pull-downs.
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  // In a button 100 wide the title ends at 80 and the pop-up mark runs from 83 to 93, so they do
  // not overlap.
  double cx = HVMaxX(b) - 12, cy = HVMidY(b);
  if (pullsDown_) {
    ctx.setColor(HVColor::blackColor());
    ctx.newPath();
    // The sign turns the offsets with the coordinate system, so the triangle points down on the
    // screen in both.
    double s = isFlipped() ? -1 : 1;
    ctx.moveTo(cx - 4, cy + 2 * s);
    ctx.lineTo(cx + 4, cy + 2 * s);
    ctx.lineTo(cx, cy - 3 * s);
    ctx.closePath();
    ctx.fill();
  } else {
    HVDrawBezel(HVMakeRect(cx - 5, cy - 3, 10, 6), false, isFlipped());
  }
}

void HVPopUpButton::mouseDown(HVEvent* e) {
  // A pull-down needs at least two items, since the first is only its title. The window is needed
  // to place the list on the screen.
  if (!isEnabled() || items_.size() <= static_cast<std::size_t>(firstShownItem()) || !window()) return;
  // The nested event loop and the action sent at the end can run code that lets go of the button.
  HVRef<HVPopUpButton> hold(this);
  synchronizeItems();
  auto view = HVMake<HVPopUpListView>();
  view->button = this;
  list_ = HVWindow::create(listFrame(), HVBorderlessWindowMask);
  // list_ owns the window, so closing it must not release it as well.
  list_->setReleasedWhenClosed(false);
  list_->setLevel(HVPopUpMenuWindowLevel);
  view->setFrame(HVMakeRect(0, 0, listFrame().size.width, listFrame().size.height));
  list_->setContentView(view);
  auto screenPoint = [](HVEvent* ev) {
    HVWindow* w = ev->window();
    return w ? w->convertBaseToScreen(ev->locationInWindow()) : ev->locationInWindow();
  };
  // Set before the window is first drawn, so a pop-up opens with its present item highlighted.
  highlighted_ = pullsDown_ ? -1 : selected_;
  list_->orderFront();
  list_->display();
  int chosen = -1;
  HVApplication* app = HVApplication::sharedApplication();
  // Takes drag and mouse-up events off the queue itself, so they do not reach the normal dispatch.
  // If no event comes back, the loop ends with nothing chosen.
  while (HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask, HVDistantFuture,
                                                           HVEventTrackingRunLoopMode, true)) {
    int at = indexAtScreenPoint(screenPoint(next.get()));
    if (at != highlighted_) {
      highlighted_ = at;
      view->setNeedsDisplay(true);
      list_->displayIfNeeded();
    }
    if (next->type() == HVEventType::LeftMouseUp) {
      // Releasing outside the rows gives -1, for which itemAtIndex() answers null below, so the
      // selection stays and no action is sent.
      chosen = at;
      break;
    }
  }
  (void)e;
  highlighted_ = -1;
  list_->orderOut();
  list_->close();
  // The list is gone before the action is sent, so a handler sees no list window and may open
  // windows of its own.
  list_.reset();
  HVMenuItem* item = itemAtIndex(chosen);
  if (!item || !item->isEnabled()) return;
  if (!pullsDown_) selectItemAtIndex(chosen);
  else selected_ = chosen;
  setNeedsDisplay(true);
  // The item's own action goes first, with the item as sender; the button's action is sent only
  // when the item has none.
  if (!item->action().empty()) app->sendAction(item->action(), item->target(), item);
  else sendAction(action(), target());
}
