/*
 * Gives a debugger session a panel of its own and ties it to the code editors. startDebugging
 * makes the session, builds a new panel around its managers and activates it. Buttons and console
 * input become session calls, while output, status and questions return through the host methods.
 * During the session syncEditor reschedules itself to keep margins and marks current. Closing the
 * panel, or the end of gdb, deactivates the session and gives the margins back.
 */
#include "buildrun/DebuggerWindow.h"

#include "core/BWAlerts.h"
#include "bwproject/BWProjectKeys.h"
#include "editor/CodeEditText.h"
#include "editor/TextDocument.h"
#include "panelor/HVApplication.h"
#include "panelor/HVPanel.h"
#include "panelor/HVWindowServer.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVScrollView.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVRunLoop.h"

// build sets the buttons' actions by these names and the run loop calls syncEditor: by name, so a
// selector must be changed in both places.
HV_CLASS_DEFINE(DebuggerWindow, {"run:", HVMethodOf(&DebuggerWindow::run)},
                {"continueRun:", HVMethodOf(&DebuggerWindow::continueRun)},
                {"next:", HVMethodOf(&DebuggerWindow::next)}, {"step:", HVMethodOf(&DebuggerWindow::step)},
                {"finish:", HVMethodOf(&DebuggerWindow::finish)}, {"up:", HVMethodOf(&DebuggerWindow::up)},
                {"down:", HVMethodOf(&DebuggerWindow::down)},
                {"interrupt:", HVMethodOf(&DebuggerWindow::interrupt)},
                {"quit:", HVMethodOf(&DebuggerWindow::quit)},
                {"syncEditor:", HVMethodOf(&DebuggerWindow::syncEditor)})

// ---- DebuggerWindow ----

DebuggerWindow::DebuggerWindow() = default;

DebuggerWindow::~DebuggerWindow() {
  // Withdraws the repeating syncEditor: call, which would otherwise reach a destroyed object.
  if (HVRunLoop* loop = HVRunLoop::currentRunLoop()) loop->cancelPreviousPerformRequests(this);
  releaseMargins();
  // The inspectors may outlive this object in the window's views; the
  // session's managers they hear go with it.
  if (stack_) stack_->detach();
  if (breakpoints_) breakpoints_->detach();
  if (session_) {
    // The host is cleared before deactivate, so that the session's last status and end messages do
    // not come back to this half-destroyed window.
    session_->setHost(nullptr);
    session_->deactivate();
  }
  // The panel may be held elsewhere and must not keep calling a delegate that is gone.
  if (window_) window_->setDelegate(nullptr);
}

void DebuggerWindow::build() {
  // Needs session_ to be set, because the inspectors take its managers. An existing panel is kept;
  // startDebugging clears window_ to get a new one.
  if (window_) return;
  const double width = 400, height = 600;
  // At the screen's right edge, beside the project window where room allows.
  HVRect screen = HVCurrentWindowServer().screenFrame();
  // On a screen 1920 wide, 1512 is cut to 872; on one 1024 wide the result is 616; where the panel
  // does not fit, it starts at 0.
  double left = std::max(0.0, std::min(872.0, HVMaxX(screen) - width - 8));
  window_ = HVMake<HVPanel>(HVMakeRect(left, 80, width, height),
                            HVTitledWindowMask | HVClosableWindowMask | HVResizableWindowMask);
  window_->setDelegate(this);
  HVView* content = window_->contentView();

  double x = 6;
  for (auto [title, action] : {std::pair{"Run", "run:"}, std::pair{"Continue", "continueRun:"},
                               std::pair{"Next", "next:"}, std::pair{"Step", "step:"},
                               std::pair{"Finish", "finish:"}, std::pair{"Up", "up:"}, std::pair{"Down", "down:"},
                               std::pair{"Stop", "interrupt:"}}) {
    // The width follows the title's length: "Run" gets 14 + 7.2 * 3 = 35.6, so the next button
    // starts at 6 + 35.6 + 3 = 44.6.
    double w = 14 + 7.2 * static_cast<double>(std::string(title).size());
    auto b = HVMake<HVButton>(HVMakeRect(x, height - 32, w, 26));
    b->setTitle(title);
    b->setTarget(this);
    b->setActionName(action);
    // The space below may stretch, which keeps the button at the top edge when the panel is
    // resized.
    b->setAutoresizingMask(HVViewMinYMargin);
    content->addSubview(b);
    x += w + 3;
  }

  auto label = [&](const char* text, double y) {
    auto l = HVMake<HVTextField>(HVMakeRect(6, y, 200, 18));
    l->setStringValue(text);
    l->setEditable(false);
    l->setSelectable(false);
    l->setBezeled(false);
    l->setBordered(false);
    l->setDrawsBackground(false);
    l->setAutoresizingMask(HVViewMinYMargin);
    content->addSubview(l);
  };
  label("Stack", height - 54);
  stack_ = HVMake<StackInspector>(session_->stackManager(), session_->stateManager(),
                                  HVMakeRect(6, height - 190, width - 12, 134));
  stack_->view()->setAutoresizingMask(HVViewWidthSizable | HVViewMinYMargin);
  content->addSubview(HVRef<HVView>(stack_->view()));

  label("Breakpoints", height - 212);
  breakpoints_ = HVMake<BreakpointsInspector>(
      session_->breakpointsManager(), session_->stateManager(), HVMakeRect(6, height - 366, width - 12, 152),
      [this](int number) {
        // The viewer is made only after build returns, hence the check.
        if (bpViewer_) bpViewer_->breakpointDidSelect(number);
      });
  breakpoints_->view()->setAutoresizingMask(HVViewWidthSizable | HVViewMinYMargin);
  content->addSubview(HVRef<HVView>(breakpoints_->view()));

  label("Console", height - 388);
  // The scroll view runs from 28 to 208, just under its label at 212, and takes up the height
  // gained by resizing.
  auto scroll = HVMake<HVScrollView>(HVMakeRect(6, 28, width - 12, height - 420));
  scroll->setHasVerticalScroller(true);
  scroll->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  console_ = HVMake<DumbTtyText>(HVMakeRect(0, 0, scroll->contentSize().width, scroll->contentSize().height));
  console_->setAutoresizingMask(HVViewWidthSizable);
  // Grows with its text, so the scroll view can follow the newest lines.
  console_->setVerticallyResizable(true);
  console_->setMaxSize({1e7, 1e7});
  // The console gives UTF-16, the session takes UTF-8. The handlers look up session_ at each call
  // rather than holding on to one session.
  console_->setInputHandler([this](const std::u16string& line) {
    if (session_) session_->consoleInput(HVUTF8FromUTF16(line));
  });
  console_->setInterruptHandler([this] {
    if (session_) session_->interruptInferior();
  });
  scroll->setDocumentView(HVRef<HVView>(console_.get()));
  content->addSubview(scroll);

  statusField_ = HVMake<HVTextField>(HVMakeRect(6, 4, width - 12, 20));
  statusField_->setEditable(false);
  statusField_->setSelectable(false);
  statusField_->setBezeled(false);
  statusField_->setBordered(false);
  statusField_->setDrawsBackground(false);
  statusField_->setAutoresizingMask(HVViewWidthSizable);
  content->addSubview(statusField_);
}

bool DebuggerWindow::startDebugging(DebuggerLaunch launch, const std::string& launcherPath) {
  // A running session is kept and its panel brought forward; the new launch is then ignored.
  if (session_ && session_->isActive()) {
    if (window_) window_->makeKeyAndOrderFront(this);
    return true;
  }
  // Copied now because launch is moved into the session below, while the title still needs the
  // program.
  std::string program = launch.program;
  session_ = HVMake<DebuggerGui>();
  session_->setHost(this);
  session_->setLaunch(std::move(launch));
  session_->setLauncherPath(launcherPath);
  stack_ = nullptr;
  breakpoints_ = nullptr;
  // Makes build create a new panel, whose inspectors listen to the new session's managers.
  window_ = nullptr;
  build();
  window_->setTitle("Debug " + HVLastPathComponent(program));
  bpViewer_ = std::make_unique<BreakpointBookmarksViewer>(session_->breakpointsManager(), session_->stateManager(),
                                                          *this);
  pcViewer_ = std::make_unique<PCBookmarksViewer>(session_->pcManager(), session_->stateManager(), *this);
  marginDelegate_ = HVMake<DebuggerMarginDelegate>(session_->stateManager(), session_->breakpointsManager());
  // Once the program is rebuilt from the edited text, gdb moves the
  // breakpoints whose lines editing has shifted.
  buildObserver_ = HVNotificationCenter::defaultCenter()->addObserverForName(
      BWProjectBuildDidSucceedNotification, HVValue(), [this](const HVNotification&) {
        // A build can also succeed after the session has ended, when there is no gdb to move
        // breakpoints in.
        if (bpViewer_ && session_ && session_->isActive()) {
          bpViewer_->syncMarks();
          bpViewer_->updateMovedBreakpoints();
        }
      });
  // The panel is up before gdb is started, so a failure can be read in it; it then stays open, and
  // syncEditor is not started.
  window_->makeKeyAndOrderFront(this);
  window_->makeFirstResponder(console_.get());
  if (!session_->activate()) return false;
  syncEditor();
  return true;
}

void DebuggerWindow::stopDebugging() {
  // The session object stays until the next startDebugging replaces it. The syncEditor timer ends
  // by itself on the first pass that finds the session inactive.
  if (session_) session_->deactivate();
  releaseMargins();
}

void DebuggerWindow::run(HVObject*) {
  if (session_) session_->restartInferior();
}
void DebuggerWindow::continueRun(HVObject*) {
  if (session_) session_->continueInferior();
}
void DebuggerWindow::next(HVObject*) {
  if (session_) session_->stepOver();
}
void DebuggerWindow::step(HVObject*) {
  if (session_) session_->stepInto();
}
void DebuggerWindow::finish(HVObject*) {
  // finish, up and down have no session method of their own and go as echoed commands, as if
  // typed.
  if (session_) session_->executeCommand("finish", true, false);
}
void DebuggerWindow::up(HVObject*) {
  if (session_) session_->executeCommand("up", true, false);
}
void DebuggerWindow::down(HVObject*) {
  if (session_) session_->executeCommand("down", true, false);
}
void DebuggerWindow::interrupt(HVObject*) {
  if (session_) session_->interruptInferior();
}
void DebuggerWindow::quit(HVObject*) { stopDebugging(); }

// One pass over the open code views, run directly at the start and end of a session and by timer
// in between.
void DebuggerWindow::syncEditor(HVObject*) {
  bool active = session_ && session_->isActive();
  if (active && marginDelegate_) {
    // Repeated on each pass so that views opened during the session get the delegate too; margins
    // that already have it are left alone.
    for (CodeEditText* v : CodeEditText::listOfCodeEditTexts())
      if (MarginView* m = BWMarginOfCodeView(v, true))
        if (m->delegate() != marginDelegate_.get()) m->setDelegate(marginDelegate_.get());
  }
  // Done for an inactive session as well, so the pass made when gdb ends brings the marks up to
  // date.
  if (bpViewer_) bpViewer_->syncMarks();
  if (pcViewer_) pcViewer_->syncMarks();
  // What the marks changed is drawn now: this runs from a timer, and the
  // application displays its windows only after an event.
  if (HVApplication* app = HVApplication::sharedApplicationIfAny()) app->updateWindows();
  HVRunLoop* loop = HVRunLoop::currentRunLoop();
  if (!loop) return;
  // A direct call may find a timed one pending. Withdrawing it first keeps a single chain of
  // calls, 0.3 seconds apart, and for an inactive session ends the chain.
  loop->cancelPreviousPerformRequests(this, HVSelector("syncEditor:"), HVValue());
  if (active) loop->performSelector(this, HVSelector("syncEditor:"), HVValue(), 0.3);
}

// Clears only margins that still point to this delegate; one given another delegate meanwhile
// keeps it.
void DebuggerWindow::releaseMargins() {
  if (!marginDelegate_) return;
  for (CodeEditText* v : CodeEditText::listOfCodeEditTexts())
    if (MarginView* m = BWMarginOfCodeView(v, false))
      if (m->delegate() == marginDelegate_.get()) m->setDelegate(nullptr);
}

void DebuggerWindow::showStatus(const std::string& status) {
  // Kept apart from the field, which does not exist until build has run.
  status_ = status;
  if (statusField_) statusField_->setStringValue(status);
}

void DebuggerWindow::appendToConsole(std::string_view text) {
  if (!console_) return;
  console_->appendText(decoder_.decode(text));
  // The newest output in sight: the view takes its text's height first.
  console_->sizeToFit();
  // An empty range just past the last character: with 120 characters it is {120, 0}, which brings
  // the end into view.
  console_->scrollRangeToVisible({static_cast<unsigned>(console_->string().size()), 0});
  // Drawn now: gdb's output comes between events, and a panel that is not
  // the key window is otherwise drawn only at its next event.
  if (window_) window_->display();
}

void DebuggerWindow::alert(const std::string& message) {
  showStatus(message);
  // The message is passed as an argument to "%@", so a percent sign in it is not taken for a
  // format.
  BWShowAlertPanel("Debugger", "%@", message);
}

bool DebuggerWindow::answerQuery(const std::string& question) {
  // Only the default button, Yes, counts as consent; any other result is a no.
  return BWRunAlertPanel("Debugger", "%@", "Yes", "No", nullptr, question) == HVAlertDefaultReturn;
}

// Called from the session's cleanupAfterTask. gdb may have quit unasked, so the session is
// deactivated here too, before the last syncEditor pass sees it as inactive.
void DebuggerWindow::debuggerDidEnd() {
  if (session_) session_->deactivate();
  releaseMargins();
  syncEditor();
}

// Looks only among views that already exist and opens nothing; documentForFile turns to the opener
// when this finds none.
TextDocument* DebuggerWindow::openDocumentForFile(const std::string& file) {
  if (file.empty()) return nullptr;
  for (CodeEditText* v : CodeEditText::listOfCodeEditTexts())
    if (v->document() && v->fileName() == file) return v->document();
  return nullptr;
}

TextDocument* DebuggerWindow::documentForFile(const std::string& file) {
  if (TextDocument* open = openDocumentForFile(file)) return open;
  return opener_ && !file.empty() ? opener_(file) : nullptr;
}

TextDocument* DebuggerWindow::showDocumentForFile(const std::string& file) {
  if (file.empty()) return nullptr;
  // A view of the file in a window on screen will do; a view kept aside
  // (a pane showing another file) will not: the opener shows the file.
  for (CodeEditText* v : CodeEditText::listOfCodeEditTexts())
    if (v->document() && v->fileName() == file && v->window() && v->window()->isVisible() &&
        v->isDescendantOf(v->window()->contentView()))
      return v->document();
  // If the opener is unset or gives nothing, a document held by a view that is not on screen is
  // still accepted.
  if (TextDocument* shown = opener_ ? opener_(file) : nullptr) return shown;
  return documentForFile(file);
}

bool DebuggerWindow::windowShouldClose(HVWindow*) {
  // Closing the panel ends the session; the close itself is never refused.
  stopDebugging();
  return true;
}
