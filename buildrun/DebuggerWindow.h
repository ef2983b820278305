// DebuggerWindow: the panel of one debugging run. Tool buttons (Run,
// Continue, Next, Step, Finish, Up, Down, Stop), the stack and
// breakpoint inspectors, gdb's console and a status line. It owns the
// session (DebuggerGui) and the bookmark viewers that put the breakpoint
// signs and the program counter into the editor's margins, and it is the
// margins' delegate while it runs: a double click beside a line asks gdb
// for a breakpoint there.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "buildrun/BookmarksViewers.h"
#include "buildrun/DebuggerGui.h"
#include "buildrun/DebuggerMarginDelegate.h"
#include "buildrun/DumbTtyText.h"
#include "buildrun/StackInspector.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVString.h"

class CodeEditText;

class DebuggerWindow : public HVObject, public DebuggerHost, public DebuggerSources, public HVWindowDelegate {
  HV_CLASS(DebuggerWindow, HVObject)
 public:
  DebuggerWindow();
  ~DebuggerWindow() override;

  // Opens (or finds) the document of a source file gdb names.
  void setDocumentOpener(std::function<TextDocument*(const std::string&)> f) { opener_ = std::move(f); }
  // Starts gdb on the program through the bridge launcher and shows the
  // panel; false (the reason shown) when gdb could not start.
  bool startDebugging(DebuggerLaunch launch, const std::string& launcherPath);
  void stopDebugging();

  DebuggerGui* session() const { return session_.get(); }
  HVWindow* window() const { return window_.get(); }
  DumbTtyText* console() const { return console_.get(); }
  const std::string& statusText() const { return status_; }
  StackInspector* stackInspector() const { return stack_.get(); }
  BreakpointsInspector* breakpointsInspector() const { return breakpoints_.get(); }
  BreakpointBookmarksViewer* breakpointViewer() const { return bpViewer_.get(); }
  PCBookmarksViewer* pcViewer() const { return pcViewer_.get(); }

  // The tool buttons.
  void run(HVObject*);
  void continueRun(HVObject*);
  void next(HVObject*);
  void step(HVObject*);
  void finish(HVObject*);
  void up(HVObject*);
  void down(HVObject*);
  void interrupt(HVObject*);
  // Ends the session (closing the panel does too).
  void quit(HVObject*);

  // Brings the marks to their lines, puts this window's margin delegate
  // into every code view's margin; again every 0.3 s while gdb runs.
  void syncEditor(HVObject* = nullptr);

  // DebuggerHost
  void showStatus(const std::string& status) override;
  void appendToConsole(std::string_view text) override;
  void alert(const std::string& message) override;
  bool answerQuery(const std::string& question) override;
  void debuggerDidEnd() override;
  // DebuggerSources
  TextDocument* documentForFile(const std::string& file) override;
  TextDocument* showDocumentForFile(const std::string& file) override;
  TextDocument* openDocumentForFile(const std::string& file) override;

  bool windowShouldClose(HVWindow*) override;

 private:
  void build();
  void releaseMargins();

  HVRef<HVWindow> window_;
  HVRef<HVTextField> statusField_;
  HVRef<DumbTtyText> console_;
  HVRef<StackInspector> stack_;
  HVRef<BreakpointsInspector> breakpoints_;
  HVRef<DebuggerGui> session_;
  std::unique_ptr<BreakpointBookmarksViewer> bpViewer_;
  std::unique_ptr<PCBookmarksViewer> pcViewer_;
  HVRef<HVObject> buildObserver_;
  HVRef<DebuggerMarginDelegate> marginDelegate_;
  std::function<TextDocument*(const std::string&)> opener_;
  HVUTF8Decoder decoder_;
  std::string status_;
  bool syncing_ = false;
};
