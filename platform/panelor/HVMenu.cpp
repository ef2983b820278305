/*
 * Shows a column of items in a panel, tracks the mouse over it and sends the chosen item's action
 * through the application. The private view draws and runs the tracking loop, while the menu keeps
 * the row geometry, the lit row and the open submenu that both of them use. Items report their
 * changes through itemChanged, which refits the panel. Validation runs over the whole tree in
 * update when tracking starts, and again for the single item just before its action is sent.
 */
#include "panelor/HVMenu.h"

#include <algorithm>
#include <cmath>

#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "dps/PSOperators.h"
#include "panelor/HVApplication.h"
#include "panelor/HVView.h"

// addItem is overloaded, so the cast is needed to say which form the selector calls.
HV_CLASS_DEFINE(HVMenu,
                {"addItem:", HVMethodOf(static_cast<void (HVMenu::*)(const HVRef<HVMenuItem>&)>(&HVMenu::addItem))},
                {"setAutoenablesItems:", HVMethodOf(&HVMenu::setAutoenablesItems)},
                {"sizeToFit", HVMethodOf(&HVMenu::sizeToFit)},
                {"update", HVMethodOf(&HVMenu::update)})

namespace {

HVRef<HVFont> menuFont() { return HVFont::fontWithName("Helvetica", 12); }

// The column of items: draws them and tracks the mouse over them.
class HVMenuView : public HVView {
 public:
  // The menu keeps this view as its content view, so the way back is a weak reference; a strong
  // one would make a cycle. The drawing and mouse methods check it for null.
  explicit HVMenuView(HVMenu* menu) : menu_(menu) {}

  // With y growing downwards, row 0 is at the top, as rectOfItemAtIndex and indexOfItemAtPoint
  // assume.
  bool isFlipped() const override { return true; }

  void drawRect(const HVRect&) override {
    HVMenu* menu = menu_.get();
    if (!menu) return;
    HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
    ctx.setGray(0.67);
    ctx.rectFill(bounds());
    HVRef<HVFont> font = menuFont();
    ctx.setFont(font);
    for (int i = 0; i < menu->numberOfItems(); ++i) {
      HVMenuItem* item = menu->itemAtIndex(i);
      HVRect r = menu->rectOfItemAtIndex(i);
      bool lit = i == menu->highlightedIndex();
      ctx.setGray(lit ? 1.0 : 0.67);
      ctx.rectFill(r);
      // Raised edges between the rows.
      ctx.setGray(1.0);
      ctx.rectFill({{r.origin.x, r.origin.y}, {r.size.width, 1}});
      ctx.setGray(0.33);
      ctx.rectFill({{r.origin.x, HVMaxY(r) - 1}, {r.size.width, 1}});
      ctx.setGray(item->isEnabled() ? 0.0 : 0.33);
      // Six points above the row's lower edge: row 0 spans 0 to 20, so its text stands on 14.
      double baseline = HVMaxY(r) - 6;
      if (item->state() != 0) ctx.showAt("\xE2\x9C\x93", {4, baseline});
      ctx.showAt(item->title(), {16, baseline});
      std::string right = item->hasSubmenu() ? std::string("\xE2\x96\xB8") : item->keyEquivalent();
      if (!right.empty()) ctx.showAt(right, {HVMaxX(r) - 6 - font->widthOfString(right), baseline});
    }
  }

  // Stays in its own event loop until the button goes up, and only then acts. The strong
  // references to the menu and the current event keep both alive while other code runs in between.
  void mouseDown(HVEvent* e) override {
    HVRef<HVMenu> menu(menu_.get());
    if (!menu) return;
    menu->update();
    HVApplication* app = HVApplication::sharedApplication();
    HVRef<HVEvent> current(e);
    int chosen = -1;
    // A click on the row of the submenu that is open closes it.
    HVMenu* openBefore = menu->attachedMenu();
    // The open submenu and the pressed row are noted before the loop, which may attach another
    // submenu. Pressing and releasing on row 2 while its submenu is open closes it; if it was
    // closed before, openBefore differs and it stays open.
    int pressed = menu->indexOfItemAtPoint(convertPointFromView(current->locationInWindow(), nullptr));
    // Follows the mouse until it goes up: the row under it is lit.
    for (;;) {
      HVPoint p = convertPointFromView(current->locationInWindow(), nullptr);
      int index = menu->indexOfItemAtPoint(p);
      // A disabled row is treated as no row: it is not lit, and a release over it chooses nothing.
      if (index >= 0 && !menu->itemAtIndex(index)->isEnabled()) index = -1;
      menu->setHighlightedIndex(index);
      if (index >= 0 && menu->itemAtIndex(index)->hasSubmenu()) menu->attachSubmenuForItemAtIndex(index);
      // Setting the highlight only marks the view as needing display, so it is drawn here before
      // the loop waits for the next event.
      menu->displayIfNeeded();
      // Tested after the point has been looked up, so the row under the release counts, not the
      // one under the last drag.
      if (current->type() == HVEventType::LeftMouseUp) {
        chosen = index;
        break;
      }
      current = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask, HVDistantFuture,
                                           HVEventTrackingRunLoopMode, true);
      // Without an event tracking ends with chosen still -1, and nothing is performed.
      if (!current) break;
    }
    menu->setHighlightedIndex(-1);
    if (chosen >= 0 && !menu->itemAtIndex(chosen)->hasSubmenu()) {
      // The submenus go away before the action runs, so they are not left on screen while it
      // works.
      menu->closeAttachedMenus();
      menu->performActionForItemAtIndex(chosen);
    } else if (chosen >= 0 && chosen == pressed && openBefore && menu->itemAtIndex(chosen)->submenu() == openBefore) {
      menu->closeAttachedMenus();
    } else if (chosen >= 0) {
      menu->setHighlightedIndex(chosen);  // the open submenu's row stays lit
    }
  }

 private:
  HVWeak<HVMenu> menu_;
};

}  // namespace

HVMenu::HVMenu() : HVMenu("Menu") {}

HVMenu::HVMenu(const std::string& title) {
  // Undoes the default set by HVPanel's constructor, which hides panels while the application is
  // inactive.
  setHidesOnDeactivate(false);
  setWorksWhenModal(true);
  setLevel(HVSubmenuWindowLevel);
  initWithContentRect({{0, 0}, {120, 0}}, HVTitledWindowMask, true);
  setContentView(HVMake<HVMenuView>(this));
  setTitle(title);
}

HVMenu::~HVMenu() {
  // Items can be held elsewhere and outlive the menu, so their link to it is cleared.
  for (auto& item : items_) item->setMenu(nullptr);
}

void HVMenu::setTitle(const std::string& title) { HVPanel::setTitle(title); }

void HVMenu::addItem(const HVRef<HVMenuItem>& item) { insertItem(item, numberOfItems()); }

HVMenuItem* HVMenu::addItem(const std::string& title, const HVSelector& action, const std::string& key) {
  auto item = HVMake<HVMenuItem>(title, action, key);
  addItem(item);
  return item.get();
}

void HVMenu::insertItem(const HVRef<HVMenuItem>& item, int index) {
  if (!item) return;
  // An item belongs to one menu at a time. The old menu may be this one, so the index is clamped
  // after the removal: moving the first of 3 items to index 3 leaves 2 items, and the index
  // becomes 2.
  if (HVMenu* old = item->menu()) old->removeItem(item.get());
  index = std::clamp(index, 0, numberOfItems());
  items_.insert(items_.begin() + index, item);
  item->setMenu(this);
  // A submenu set while the item was in no menu has no supermenu yet; it gets one here.
  if (item->submenu()) item->submenu()->setSupermenu(this);
  sizeToFit();
}

void HVMenu::removeItem(HVMenuItem* item) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i.get() == item; });
  if (it == items_.end()) return;
  // The vector may hold the last reference, and the item is still used after the erase.
  HVRef<HVMenuItem> hold = *it;
  items_.erase(it);
  item->setMenu(nullptr);
  sizeToFit();
}

HVMenuItem* HVMenu::itemAtIndex(int index) const {
  return index >= 0 && index < numberOfItems() ? items_[index].get() : nullptr;
}

HVMenuItem* HVMenu::itemWithTitle(const std::string& title) const {
  for (auto& i : items_)
    if (i->title() == title) return i.get();
  return nullptr;
}

HVMenuItem* HVMenu::itemWithTag(int tag) const {
  for (auto& i : items_)
    if (i->tag() == tag) return i.get();
  return nullptr;
}

int HVMenu::indexOfItem(const HVMenuItem* item) const {
  for (int i = 0; i < numberOfItems(); ++i)
    if (items_[i].get() == item) return i;
  return -1;
}

void HVMenu::setSubmenu(HVRef<HVMenu> submenu, HVMenuItem* item) {
  if (item) item->setSubmenu(std::move(submenu));
}

// An item with a submenu is valid without asking anyone, and one without an action never is. A set
// target that does not answer the action settles it as no: the responders are searched only when
// there is no target.
bool HVMenu::validateItem(HVMenuItem* item) const {
  if (item->hasSubmenu()) return true;
  if (item->action().empty()) return false;
  HVApplication* app = HVApplication::sharedApplication();
  HVObject* target = item->target();
  if (target && !target->respondsToSelector(item->action())) return false;
  if (!target) target = app->targetForAction(item->action());
  if (!target) return false;
  static const HVSelector validate("validateMenuItem:");
  // Objects that do not implement the check accept the item just by answering its action.
  if (!target->respondsToSelector(validate)) return true;
  // Keeps the target alive while its own validation code runs.
  HVRef<HVObject> hold(target);
  return target->perform(validate, HVValue(static_cast<HVObject*>(item))).boolValue();
}

void HVMenu::update() {
  for (auto& item : items_) {
    if (autoenables_) item->setEnabled(validateItem(item.get()));
    // Submenus are visited even when this menu does not autoenable; each goes by its own flag.
    if (HVMenu* sub = item->submenu()) sub->update();
  }
}

void HVMenu::sizeToFit() {
  HVRef<HVFont> font = menuFont();
  // The title bar draws the title in bold, at least 24 points from either edge.
  double width = HVFont::fontWithName("Helvetica-Bold", 12)->widthOfString(title()) + 48;
  for (auto& item : items_) {
    std::string right = item->hasSubmenu() ? std::string("\xE2\x96\xB8") : item->keyEquivalent();
    // The numbers match drawRect: the title starts at 16, and the right-hand text ends 6 from the
    // edge, with a gap of 16 between them. A title 50 wide and a key 10 wide need 98.
    width = std::max(width, 16 + font->widthOfString(item->title()) + 16 + font->widthOfString(right) + 6);
  }
  HVSize content{std::ceil(width), kItemHeight * numberOfItems()};
  // A menu without items would otherwise have a content height of 0.
  if (content.height < 1) content.height = 1;
  HVRect f = frameRectForContentRect({frame().origin, content}, styleMask());
  // The origin is the bottom-left corner, so it moves as the height changes. With the top at 160,
  // growing from 60 to 80 high moves the origin from 100 to 80.
  f.origin.y = HVMaxY(frame()) - f.size.height;  // the top-left stays
  setFrame(f);
  if (contentView()) contentView()->setNeedsDisplay(true);
}

HVRect HVMenu::rectOfItemAtIndex(int index) const {
  double width = contentView() ? contentView()->bounds().size.width : frame().size.width;
  return {{0, index * kItemHeight}, {width, kItemHeight}};
}

int HVMenu::indexOfItemAtPoint(const HVPoint& p) const {
  // Negative y is refused here because the cast below rounds towards zero: -5 / 20 would become
  // row 0. Within the column, y 39 is row 1 and y 40 is row 2.
  if (p.x < 0 || !contentView() || p.x >= contentView()->bounds().size.width || p.y < 0) return -1;
  int index = static_cast<int>(p.y / kItemHeight);
  return index < numberOfItems() ? index : -1;
}

void HVMenu::setHighlightedIndex(int index) {
  if (highlighted_ == index) return;
  highlighted_ = index;
  if (contentView()) contentView()->setNeedsDisplay(true);
}

void HVMenu::attachSubmenuForItemAtIndex(int index) {
  HVMenuItem* item = itemAtIndex(index);
  HVMenu* sub = item ? item->submenu() : nullptr;
  // Dragging along the same row calls this for each event, so a submenu that is already attached
  // is left alone.
  if (attached_.get() == sub) return;
  closeAttachedMenus();
  if (!sub) return;
  sub->update();
  HVRect row = rectOfItemAtIndex(index);
  // Beside this menu, its title bar level with the row.
  double top = HVMaxY(frame()) - HVTitleBarHeight - row.origin.y + HVTitleBarHeight;
  // The two title bar terms cancel: with this frame's top at 500 and row 2 starting at 40, the
  // submenu's top is 460.
  sub->setFrameTopLeftPoint({HVMaxX(frame()), top});
  sub->orderFront(nullptr);
  attached_ = sub;
}

// Closes the chain from the deepest submenu up. It also clears the highlight, so a caller that
// wants a row lit must set it afterwards, as mouseDown does.
void HVMenu::closeAttachedMenus() {
  if (HVMenu* sub = attached_.get()) {
    sub->closeAttachedMenus();
    sub->orderOut(nullptr);
  }
  attached_.reset();
  setHighlightedIndex(-1);
}

bool HVMenu::performActionForItemAtIndex(int index) {
  // Held because validation or the action may take the item out of the menu. An index out of range
  // gives null and ends in false.
  HVRef<HVMenuItem> item(itemAtIndex(index));
  if (!item || item->hasSubmenu()) return false;
  // Key equivalents get here without an update of the menu, so the enabled flag may be out of
  // date.
  if (autoenables_) item->setEnabled(validateItem(item.get()));
  if (!item->isEnabled()) return false;
  return HVApplication::sharedApplication()->sendAction(item->action(), item->target(), item.get());
}

// Searches depth first, and the first match ends the search. An item with a submenu is never
// matched itself. A match that cannot be performed beeps but still returns true, so the key goes
// no further.
bool HVMenu::performKeyEquivalent(HVEvent* e) {
  HVRef<HVMenu> hold(this);
  for (int i = 0; i < numberOfItems(); ++i) {
    HVMenuItem* item = items_[i].get();
    if (HVMenu* sub = item->submenu()) {
      if (sub->performKeyEquivalent(e)) return true;
      continue;
    }
    if (!item->matchesKeyEquivalent(*e)) continue;
    if (!performActionForItemAtIndex(i)) HVBeep();
    return true;
  }
  return false;
}

void HVMenu::itemChanged(HVMenuItem*) {
  // A new title, key equivalent or submenu may want a wider menu.
  sizeToFit();
}
