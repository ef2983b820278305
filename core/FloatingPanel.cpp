/*
 * Keeps one process-wide list of floating panels and switches the whole list between panel and
 * plain-window behaviour. A panel joins when it is initialised or awakened from an interface file
 * and leaves in its destructor, so the list holds no pointer to a destroyed panel.
 */
#include "core/FloatingPanel.h"

#include <algorithm>

#include "panelor/HVApplication.h"

HV_CLASS_DEFINE(FloatingPanel, {"awakeFromGxf", HVMethodOf(&FloatingPanel::awakeFromGxf)})

namespace {
std::vector<FloatingPanel*>& panels() {
  static auto* list = new std::vector<FloatingPanel*>;  // never destroyed: members may leave after exit began
  return *list;
}
}  // namespace

FloatingPanel::~FloatingPanel() { std::erase(panels(), this); }

const std::vector<FloatingPanel*>& FloatingPanel::floatingPanels() { return panels(); }

void FloatingPanel::join() {
  // Both entry points may run for one panel; the search keeps it listed once.
  if (std::find(panels().begin(), panels().end(), this) == panels().end()) panels().push_back(this);
}

void FloatingPanel::initWithContentRect(const HVRect& contentRect, unsigned styleMask, bool defer) {
  BWPanel::initWithContentRect(contentRect, styleMask, defer);
  setFloatingPanel(true);
  join();
}

void FloatingPanel::awakeFromGxf() {
  setFloatingPanel(true);
  join();
}

bool FloatingPanel::respondsToSelector(const HVSelector& sel) const {
  // Code that asks before sending is told no, while a direct call still reaches the beeping
  // override.
  if (sel == HVSelector("miniaturize:") || sel == HVSelector("performMiniaturize:")) return false;
  return BWPanel::respondsToSelector(sel);
}

void FloatingPanel::miniaturize(HVObject*) { HVBeep(); }

void FloatingPanel::becomeWindows() {
  // Iterates over a copy, so a panel joining or leaving meanwhile cannot invalidate the iterators.
  // The newest panel is switched first.
  std::vector<FloatingPanel*> list = panels();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    (*it)->asWindow_ = true;
    (*it)->setFloatingPanel(false);
  }
}

void FloatingPanel::becomePanels() {
  std::vector<FloatingPanel*> list = panels();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    (*it)->asWindow_ = false;
    (*it)->setFloatingPanel(true);
  }
}
