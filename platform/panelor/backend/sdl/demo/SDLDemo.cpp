// hvsdl_demo: a small program on the desktop window server: a main menu and
// one window with a coloured view. It runs for the given seconds (default 2),
// writes "ready" into the given directory once its windows are up,
// then what the server shows of each window as PNG files into the given
// directory, prints the server's name and ends.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dps/HVColor.h"
#include "dps/PSOperators.h"
#include "panelor/HVApplication.h"
#include "panelor/HVMenu.h"
#include "panelor/HVView.h"
#include "panelor/HVWindow.h"
#include "panelor/HVWindowServer.h"
#include "panelor/backend/sdl/HVSDLServer.h"
#include "plinthar/HVTimer.h"

namespace {
class Swatch : public HVView {
 public:
  using HVView::HVView;
  void drawRect(const HVRect&) override {
    HVColor::colorWithCalibratedRed(0.2, 0.4, 0.8).set();
    HVRectFill(bounds());
    HVColor::colorWithCalibratedRed(0.9, 0.6, 0.1).set();
    HVRectFill({{20, 20}, {bounds().size.width / 2, bounds().size.height / 2}});
  }
};
}  // namespace

int main(int argc, char** argv) {
  HVRegisterSDLWindowServer();
  std::string out = argc > 1 ? argv[1] : ".";
  double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;

  HVApplication* app = HVApplication::sharedApplication();
  HVRef<HVMenu> menu = HVMake<HVMenu>("Demo");
  menu->addItem("Info", HVSelector("orderFrontStandardInfoPanel:"), "");
  menu->addItem("Hide", HVSelector("hide:"), "h");
  menu->addItem("Quit", HVSelector("terminate:"), "q");
  app->setMainMenu(menu);

  HVRef<HVWindow> window = HVWindow::create({{300, 300}, {320, 200}}, HVTitledWindowMask);
  window->setTitle("Demo Window");
  window->setContentView(HVMake<Swatch>(HVRect{{0, 0}, {320, 200}}));
  window->makeKeyAndOrderFront();

  // Once the windows are up, "ready" tells a watcher it may look.
  HVTimer::scheduledTimer(0.3, false, [&](HVTimer&) {
    if (FILE* f = std::fopen((out + "/ready").c_str(), "w")) std::fclose(f);
  });
  HVTimer::scheduledTimer(seconds, false, [&](HVTimer&) {
    HVWindowServer& server = HVCurrentWindowServer();
    if (auto* sdl = dynamic_cast<HVSDLServer*>(&server)) {
      sdl->writeWindowPNG(menu->windowNumber(), out + "/menu.png");
      sdl->writeWindowPNG(window->windowNumber(), out + "/window.png");
    }
    app->stop(nullptr);
  });
  app->run();
  std::printf("server %s\n", HVCurrentWindowServer().name().c_str());
  std::fflush(stdout);
  window->close();
  HVApplication::releaseSharedApplication();
  return 0;
}
