// On an X server without a window manager: a window raised after a menu
// opened must not end up above the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panelor/HVApplication.h"
#include "panelor/HVWindow.h"
#include "panelor/HVWindowServer.h"
#include "panelor/backend/sdl/HVSDLServer.h"
#include "panelor/backend/sdl/tests/InProcessSDL.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

// The place of each window in the root's stacking order, bottom first.
std::vector<long> stackingPlaces(HVSDLServer& server, const std::vector<int>& numbers) {
  std::vector<::Window> ids;
  Display* display = nullptr;
  for (int n : numbers) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* w = SDL_GetWindowFromID(server.sdlWindowID(n));
    if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    display = info.info.x11.display;
    ids.push_back(info.info.x11.window);
  }
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XSync(display, False);
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return {};
  std::vector<long> places;
  for (::Window id : ids) {
    auto* at = std::find(children, children + count, id);
    places.push_back(at == children + count ? -1 : at - children);
  }
  XFree(children);
  return places;
}

}  // namespace

TEST(SDLStacking, HigherLevelsStayAboveAWindowRaisedAfterThem) {
  InProcessSDL sdl;
  if (std::string why = sdl.start("sdl-stacking"); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(sdl.useSDL());
  HVSDLServer* server = &sdl.server();
  {
    HVRef<HVWindow> document = HVWindow::create({{100, 100}, {300, 200}}, HVTitledWindowMask);
    HVRef<HVWindow> menu = HVWindow::create({{150, 150}, {120, 100}}, HVTitledWindowMask);
    menu->setLevel(HVSubmenuWindowLevel);
    HVRef<HVWindow> other = HVWindow::create({{120, 120}, {300, 200}}, HVTitledWindowMask);
    document->orderFront(nullptr);
    menu->orderFront(nullptr);
    other->orderFront(nullptr);
    // The document comes to the front (a click in it) and becomes key.
    document->orderFront(nullptr);
    document->makeKeyWindow();
    auto places = stackingPlaces(*server, {document->windowNumber(), menu->windowNumber(), other->windowNumber()});
    ASSERT_EQ(places.size(), 3u);
    EXPECT_GT(places[0], places[2]) << "the document was raised above the other window";
    EXPECT_GT(places[1], places[0]) << "the menu stays above the raised document";
    document->orderOut(nullptr);
    menu->orderOut(nullptr);
    other->orderOut(nullptr);
  }
}
