// codeview_desktop_demo: a code view of a C file on the desktop window
// server, with its margin holding two annotations and a message line. It
// types Return after the line "{" of the file and checks that the new line
// got the body's indentation. Writes "ready" into the given directory once
// the window is up, then the server's picture of the window as
// "codeview.png", and ends after the given seconds.
//   codeview_desktop_demo DIR SECONDS FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Preferences.h"
#include "dps/HVFont.h"
#include "editor/Annotation.h"
#include "editor/CodeEditText.h"
#include "editor/TextDocument.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWindow.h"
#include "panelor/HVWindowServer.h"
#include "panelor/backend/sdl/HVSDLServer.h"
#include "plinthar/HVString.h"
#include "plinthar/HVTimer.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: codeview_desktop_demo DIR SECONDS FILE\n");
    return 2;
  }
  HVRegisterSDLWindowServer();
  std::string out = argv[1];
  double seconds = std::atof(argv[2]);
  std::ifstream in(argv[3]);
  if (!in) {
    std::fprintf(stderr, "codeview_desktop_demo: cannot read %s\n", argv[3]);
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  HVRef<Preferences> prefs = Preferences::create();

  HVApplication* app = HVApplication::sharedApplication();
  auto doc = HVMake<TextDocument>();
  doc->setFileName(argv[3]);
  HVRef<HVWindow> window = HVWindow::create({{100, 200}, {640, 300}}, HVTitledWindowMask);
  window->setTitle("Code view");
  auto scroll = HVMake<SyncScrollView>(HVMakeRect(0, 0, 640, 300));
  scroll->setHasVerticalScroller(true);
  auto view = HVMake<CodeEditText>(HVMakeRect(0, 0, 600, 300));
  view->setDocument(doc.get());
  doc->setText(HVUTF16FromUTF8(ss.str()));
  view->setFont(HVFont::userFixedPitchFontOfSize(12));
  view->setupTabStops();
  scroll->setDocumentView(view);
  window->contentView()->addSubview(scroll);
  scroll->showVerticalRuler(true);
  MarginView* margin = scroll->verticalRuler();
  margin->setCompanionView(view.get());
  window->makeKeyAndOrderFront();
  window->makeFirstResponder(view.get());

  // Return typed at the end of the first line that is "{".
  std::u16string text = view->string();
  std::size_t brace = text.find(u"\n{\n");
  bool indented = false;
  if (brace != std::u16string::npos) {
    view->setSel(static_cast<long>(brace) + 2);
    view->doCommandBySelector(HVSelector("insertNewline:"));
    int line = view->lineFromPosition(static_cast<long>(brace) + 3);
    indented = view->getTextForLine(line) == u"    \n";
  }
  HVRef<RectAnnotation> marks[2] = {HVMake<RectAnnotation>(), HVMake<RectAnnotation>()};
  for (int i = 0; i < 2; ++i) {
    marks[i]->addToView(margin);
    marks[i]->setVisible(true);
    marks[i]->setPosition({4, view->yPositionForLine(4 + 3 * i) + 1}, margin);
  }
  marks[1]->setHighlighted(true);
  view->showMessage("Two marks in the margin");

  HVTimer::scheduledTimer(0.3, false, [&](HVTimer&) {
    if (FILE* f = std::fopen((out + "/ready").c_str(), "w")) std::fclose(f);
  });
  int rc = 0;
  HVTimer::scheduledTimer(seconds, false, [&](HVTimer&) {
    if (auto* sdl = dynamic_cast<HVSDLServer*>(&HVCurrentWindowServer())) {
      if (!sdl->writeWindowPNG(window->windowNumber(), out + "/codeview.png")) rc = 1;
      std::printf("server sdl\n");
    } else {
      std::printf("server other\n");
    }
    std::printf("indented %d\nmargin %d\nannotations %zu\n", indented ? 1 : 0,
                scroll->verticalRulerIsVisible() ? 1 : 0, margin->annotations().size());
    app->stop(nullptr);
  });
  app->run();
  return rc;
}
