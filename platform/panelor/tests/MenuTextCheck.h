// Reads a menu's picture row by row and says what is wrong with the text of
// its items: ink at the menu's right edge (a title or key equivalent cut
// off), no clear gap between a title and what stands at the row's right
// (its key equivalent or submenu arrow: one printed over the other), or a
// title that starts left of its margin.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "panelor/HVMenu.h"
#include "panelor/HVWindow.h"
#include "panelor/backend/headless/HVHeadlessServer.h"
#include "testsupport/HVTestScreenshot.h"

// One line per fault ("Close Window: ..."); empty when every row shows whole.
// The picture is written to path.
inline std::vector<std::string> HVMenuTextFaults(const HVHeadlessServer& server, HVMenu* menu,
                                                 const std::string& path) {
  std::vector<std::string> faults;
  menu->orderFront();
  menu->display();
  if (!HVTestWriteScreenshot(server, menu->windowNumber(), path)) return {"no picture of " + menu->title()};
  HVTestPicture shot(path);
  const int width = shot.width();
  if (!shot.isValid() || width != static_cast<int>(menu->frame().size.width))
    return {"the picture of " + menu->title() + " is not as wide as the menu"};
  for (int i = 0; i < menu->numberOfItems(); ++i) {
    HVMenuItem* item = menu->itemAtIndex(i);
    const std::string name = item->title();
    const int top = static_cast<int>(HVTitleBarHeight + i * HVMenu::kItemHeight);
    // Ink: text, enabled (black) or not (dark gray), on the light gray row;
    // the row's raised edges (its first and last line) are left out.
    std::vector<bool> ink(width);
    for (int x = 0; x < width; ++x)
      for (int y = top + 2; y < top + static_cast<int>(HVMenu::kItemHeight) - 2 && !ink[x]; ++y)
        ink[x] = (shot.rgb(x, y) & 0xff) < 0x80;
    int first = 0, last = width - 1;
    while (first < width && !ink[first]) ++first;
    while (last >= 0 && !ink[last]) --last;
    if (first >= width) {
      if (!name.empty()) faults.push_back(name + ": the row shows no text");
      continue;
    }
    if (first < 14) faults.push_back(name + ": the title starts left of the row's margin");
    if (last >= width - 4) faults.push_back(name + ": text reaches the menu's right edge");
    int gap = 0, run = 0;
    for (int x = first; x <= last; ++x) {
      run = ink[x] ? 0 : run + 1;
      gap = std::max(gap, run);
    }
    const bool right = item->hasSubmenu() || !item->keyEquivalent().empty();
    if (right && gap < 12) faults.push_back(name + ": no clear gap before the key equivalent");
    if (!right && gap >= 12) faults.push_back(name + ": the title is in pieces");
  }
  return faults;
}
