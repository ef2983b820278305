/*
 * Keeps one process-wide record of the shown cursor and a stack of earlier ones; set changes the
 * record and tells the window server, while push and pop go through set.
 */
#include "panelor/HVCursor.h"

#include <vector>

#include "panelor/HVWindowServer.h"

HV_CLASS_DEFINE(HVCursor, {"set", HVMethodOf(&HVCursor::set)}, {"push", HVMethodOf(&HVCursor::push)})

namespace {
// Process-wide: the cursor on the screen and those pushed before it.
struct CursorState {
  HVRef<HVCursor> current;
  std::vector<HVRef<HVCursor>> stack;
};
CursorState& cursorState() {
  static CursorState s;
  return s;
}
}  // namespace

HVRef<HVCursor> HVCursor::arrowCursor() {
  static HVRef<HVCursor> c = HVMake<HVCursor>("arrow");
  return c;
}

HVRef<HVCursor> HVCursor::IBeamCursor() {
  static HVRef<HVCursor> c = HVMake<HVCursor>("IBeam");
  return c;
}

HVRef<HVCursor> HVCursor::currentCursor() {
  CursorState& s = cursorState();
  return s.current ? s.current : arrowCursor();
}

void HVCursor::set() {
  CursorState& s = cursorState();
  if (s.current.get() == this) return;
  s.current = HVRef<HVCursor>(this);
  HVCurrentWindowServer().setCursor(name_);
}

void HVCursor::push() {
  // Saved before set replaces it; with nothing set yet the arrow is saved, so the matching pop
  // still has a cursor to restore.
  cursorState().stack.push_back(currentCursor());
  set();
}

void HVCursor::pop() {
  CursorState& s = cursorState();
  // An unmatched pop is ignored.
  if (s.stack.empty()) return;
  HVRef<HVCursor> c = s.stack.back();
  s.stack.pop_back();
  c->set();
}
