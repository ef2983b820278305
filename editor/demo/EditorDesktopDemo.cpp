// editor_desktop_demo: a base text view showing a coloured C file on the
// desktop window server. Runs for the given seconds (default 2), writes
// "ready" into the given directory once the window is up, then what the
// server shows of the window as "editor.png" there, and ends.
//   editor_desktop_demo DIR SECONDS FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "dps/HVFont.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWindow.h"
#include "panelor/HVWindowServer.h"
#include "panelor/backend/sdl/HVSDLServer.h"
#include "panelor/controls/HVScrollView.h"
#include "plinthar/HVString.h"
#include "plinthar/HVTimer.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: editor_desktop_demo DIR SECONDS FILE\n");
    return 2;
  }
  HVRegisterSDLWindowServer();
  std::string out = argv[1];
  double seconds = std::atof(argv[2]);
  std::ifstream in(argv[3]);
  if (!in) {
    std::fprintf(stderr, "editor_desktop_demo: cannot read %s\n", argv[3]);
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();

  HVApplication* app = HVApplication::sharedApplication();
  auto doc = HVMake<TextDocument>();
  doc->setFileName(argv[3]);
  HVRef<HVWindow> window = HVWindow::create({{100, 200}, {640, 260}}, HVTitledWindowMask);
  window->setTitle("Editor");
  auto scroll = HVMake<HVScrollView>(HVMakeRect(0, 0, 640, 260));
  scroll->setHasVerticalScroller(true);
  auto view = HVMake<GenericText>(HVMakeRect(0, 0, 620, 260));
  view->replaceTextStorage(HVRef<HVTextStorage>(doc->textStorage()));
  doc->setText(HVUTF16FromUTF8(ss.str()));
  view->setFont(HVFont::userFixedPitchFontOfSize(12));
  view->setupTabStops();
  scroll->setDocumentView(view);
  window->contentView()->addSubview(scroll);
  window->makeKeyAndOrderFront();
  window->makeFirstResponder(view.get());

  HVTimer::scheduledTimer(0.3, false, [&](HVTimer&) {
    if (FILE* f = std::fopen((out + "/ready").c_str(), "w")) std::fclose(f);
  });
  int rc = 0;
  HVTimer::scheduledTimer(seconds, false, [&](HVTimer&) {
    if (auto* sdl = dynamic_cast<HVSDLServer*>(&HVCurrentWindowServer())) {
      if (!sdl->writeWindowPNG(window->windowNumber(), out + "/editor.png")) rc = 1;
      std::printf("server sdl\n");
    } else {
      std::printf("server other\n");
    }
    std::printf("coloured %d\n", doc->textStorage()->isRangeColored({0, doc->textStorage()->length()}) ? 1 : 0);
    app->stop(nullptr);
  });
  app->run();
  return rc;
}
