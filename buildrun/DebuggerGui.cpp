/*
 * Runs one gdb session and keeps its results for the displays. activate registers a uniquely named
 * connection and then starts gdb with that name as an argument; gdb hands back a controller proxy,
 * and later commands go out through it. Reports come in as selector calls, or as text that the
 * splitter divides between console and annotation parser, and both ways end in the resource
 * managers. Ending a session drops the connection first and the process afterwards, and
 * cleanupAfterTask tells the host.
 */
#include "buildrun/DebuggerGui.h"

#include <unistd.h>

#include <map>

#include "buildrun/GdbAnnotationParser.h"
#include "buildrun/Launcher.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVProtocol.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVString.h"

namespace {

// query: is left out of the second list. It is also the one selector here whose method returns a
// value that gdb waits for.
const HVProtocol& displayProtocol() {
  return HVProtocol::declare(
      "GuiDisplayProvider2",
      {"lineChangedForThread:inFile:atStartLine:toEndLine:", "inferiorStateChanged:", "setDebuggerController:",
       "breakpointChanged:newState:inFile:atLine:", "frameChanged:", "stackChanged:limitReached:", "query:",
       "outputFromGDB:type:"},
      {"lineChangedForThread:inFile:atStartLine:toEndLine:", "inferiorStateChanged:", "setDebuggerController:",
       "breakpointChanged:newState:inFile:atLine:", "frameChanged:", "stackChanged:limitReached:",
       "outputFromGDB:type:"});
}

// The two selectors that executeCommand and interruptInferior perform on gdb's controller;
// setDebuggerController attaches this protocol to the proxy.
const HVProtocol& controllerProtocol() {
  return HVProtocol::declare("DebuggerController", {}, {"executeCmd:withTty:withAnnotation:", "interrupt"});
}

// The environment last given to gdb, shared by all sessions of the process
// so that a later run unsets what an earlier one set.
std::map<std::string, std::string>& lastEnvironment() {
  static std::map<std::string, std::string> env;
  return env;
}

// Reports arrive as argument arrays. An index past the end yields 0 here, and an empty string in
// stringAt, so a short report is still handled.
int intAt(const HVArray& a, std::size_t i) { return i < a.size() ? static_cast<int>(a[i].integerValue()) : 0; }
std::string stringAt(const HVArray& a, std::size_t i) { return i < a.size() ? a[i].stringValue() : std::string(); }

// Splits text into its non-blank lines, without line ends but with leading blanks kept: "a\r\n\n
// b" gives "a" and " b". After a trailing newline start equals the size, and the last pass finds
// an empty line and stops.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") != std::string_view::npos) lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

// The splitter's first callback gets console text, the second gets annotation text. Both capture
// this, so the splitter must not be used beyond the session's lifetime.
DebuggerGui::DebuggerGui()
    : splitter_([this](std::string_view text) { show(text); },
                [this](std::string_view text) { processAnnotationString(text); }),
      parser_(makeGdbAnnotationParser()) {}

DebuggerGui::~DebuggerGui() {
  // Set before deactivate so that stopTask ends gdb at once; a delayed call would be aimed at an
  // object already destroyed.
  going_ = true;
  if (isActive()) deactivate();
  releaseConnection();
}

// Every text for the console passes here, so that shownTail_ keeps its last eight bytes. That is
// enough for the six of "(gdb) ", which executeCommand looks for.
void DebuggerGui::show(std::string_view text) {
  if (text.empty()) return;
  showText(text);
  shownTail_.append(text);
  if (shownTail_.size() > 8) shownTail_.erase(0, shownTail_.size() - 8);
}

std::vector<std::string> DebuggerGui::taskArguments() {
  std::vector<std::string> args = Debugger::taskArguments();
  // activate sets the name before it starts the task, so gdb gets it on its command line.
  if (!connectionName_.empty()) {
    args.push_back("-connect");
    args.push_back(connectionName_);
  }
  return args;
}

bool DebuggerGui::activate() {
  if (isActive()) return true;
  connectionName_ = "DebuggerGui-" + HVProcessInfo::processInfo().globallyUniqueString();
  connection_ = HVMake<HVConnection>();
  // The service must be registered before gdb starts, because gdb looks it up by name as soon as
  // it wants to report. Callers reach this object through the display protocol.
  connection_->setRootObject(HVRef<HVObject>(this), &displayProtocol());
  if (!connection_->registerName(connectionName_)) {
    alert("Cannot serve the debugger service " + connectionName_);
    releaseConnection();
    return false;
  }
  showStatus("Starting debugger.");
  // A new gdb has no arguments set and has printed nothing, so what was remembered of the previous
  // one is dropped.
  debuggerState_ = 0;
  argumentsSent_ = false;
  shownTail_.clear();
  if (!LauncherClient::activate()) {
    // A panel stops the client itself; without one it is stopped here.
    if (isActive()) deactivate();
    releaseConnection();
    return false;
  }
  return true;
}

void DebuggerGui::releaseConnection() {
  // With the controller gone, echoed commands are typed on gdb's input and others are only logged.
  // Without a connection the rest is skipped, so repeated calls do nothing more.
  gdbController_ = nullptr;
  if (!connection_) return;
  connection_->registerName("");
  connection_->invalidate();
  connection_ = nullptr;
}

void DebuggerGui::deactivate() {
  // For a session that is not active only the base class's part runs.
  if (isActive()) {
    bpRM_.deactivate();
    stateRM_.setInferiorState(InferiorStateRM::NoDebugger);
    releaseConnection();
    showStatus("");
  }
  // gdb is stopped; the rest follows once it has gone.
  LauncherClient::deactivate();
}

void DebuggerGui::stopTask() {
  if (!taskIsRunning()) return;
  // Normally gdb gets five seconds to quit after losing its service. During destruction, or where
  // there is no run loop to carry the delay, it is stopped at once.
  HVRunLoop* loop = going_ ? nullptr : HVRunLoop::currentRunLoop();
  if (loop)
    loop->performSelector(this, HVSelector("terminateGdb:"), HVValue(), 5.0);
  else
    LauncherClient::stopTask();
}

// Calls the base class directly: this class's own stopTask would only schedule another delay.
void DebuggerGui::terminateGdb(HVObject*) { LauncherClient::stopTask(); }

void DebuggerGui::cleanupAfterTask() {
  // gdb has gone, so the pending termination is withdrawn; left in place, it could stop a gdb
  // started within the five seconds.
  if (HVRunLoop* loop = going_ ? nullptr : HVRunLoop::currentRunLoop())
    loop->cancelPreviousPerformRequests(this, HVSelector("terminateGdb:"), HVValue());
  // Asked before the base cleanup, which may leave no task to ask about. The host hears of the end
  // only if there was a task.
  bool hadTask = hasTask();
  Debugger::cleanupAfterTask();
  if (hadTask && host()) host()->debuggerDidEnd();
}

void DebuggerGui::consoleInput(const std::string& line) {
  // gdb acts on a line once its newline arrives. Console lines bring one, lines from
  // executeCommand do not: "next" becomes "next\n", and "next\n" stays as it is.
  std::string text = line;
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  LauncherClient::consoleInput(HVUTF16FromUTF8(text));
}

// Sends each non-blank line by one of three ways: through the controller, typed on gdb's input if
// it is echoed and there is no controller yet, or dropped with a log entry. Lines that are both
// echoed and annotated are not shown here; both flags go on to the controller.
void DebuggerGui::executeCommand(const std::string& command, bool echo, bool annotate) {
  std::vector<std::string> lines = linesOf(command);
  for (const std::string& line : lines) {
    if (echo && !annotate) {
      // On a line of its own, or after gdb's prompt: gdb's last line may
      // still wait for its newline (it could begin a marker).
      bool lineStart = shownTail_.empty() || shownTail_.back() == '\n' ||
                       std::string_view(shownTail_).ends_with("(gdb) ");
      // After "(gdb) " the line "run" is shown as "run\n"; after an unfinished "abc" it is shown
      // as "\nrun\n".
      show((lineStart ? "" : "\n") + line + "\n");
      if (!gdbController_) {
        consoleInput(line);
        continue;
      }
      // Shown and kept as if typed, but sent on the same channel as the
      // commands before it: typed on gdb's input it could overtake them
      // (a "run" before its "set args").
      keepInHistory(line + "\n");
    } else if (!gdbController_) {
      // Commands that are not echoed are never typed on gdb's input, where they would show up in
      // the console unasked.
      HVLog("DebuggerGui: no gdb to send %s to", line);
      continue;
    }
    try {
      // The array follows the order of the selector's parts: command, tty flag, annotation flag.
      // An exception is logged and the loop goes on with the next line.
      gdbController_->perform("executeCmd:withTty:withAnnotation:", HVValue::makeArray({line, echo, annotate}));
    } catch (const HVException& e) {
      HVLog("Debugger Gui: Exception sending %s command (%s) to gdb", annotate ? "annotated" : "", line);
      HVLog("              exception name: %s, reason: %s", e.name(), e.reason());
    }
  }
}

void DebuggerGui::interruptInferior() {
  // Before gdb has handed over its controller there is nothing to interrupt through, and the call
  // does nothing.
  if (!gdbController_) return;
  try {
    gdbController_->perform("interrupt");
  } catch (const HVException&) {
    HVLog("Debugger Gui: Exception interrupting gdb");
  }
}

void DebuggerGui::sendEnvironment() {
  auto& last = lastEnvironment();
  // Unsetting everything first removes variables the new launch no longer has. With A=1 and B=2
  // sent before and only B=3 now, gdb gets unset A, unset B, set B 3, and the map ends as B=3.
  for (auto& [name, value] : last) executeCommand("unset environment " + name, false, false);
  last.clear();
  for (auto& [name, value] : launch_.environment) {
    last[name] = value;
    executeCommand("set environment " + name + " " + value, false, false);
  }
}

// Environment and arguments go ahead of "run", since gdb applies them when it starts the program.
void DebuggerGui::restartInferior() {
  sendEnvironment();
  // No arguments set: nothing is sent, unless an earlier run set some,
  // which are then cleared.
  if (launch_.arguments && !launch_.arguments->empty()) {
    executeCommand("set args " + *launch_.arguments, false, false);
    argumentsSent_ = true;
  } else if (argumentsSent_) {
    // With "-v" on the first run and no arguments later, the second run sends a bare "set args"
    // and the third sends nothing.
    executeCommand("set args", false, false);
    argumentsSent_ = false;
  }
  executeCommand("run", true, false);
}

void DebuggerGui::printSelection(const std::string& word, std::string_view selection) {
  // The word is put before each line: "print" with "a\nb" sends "print a" and "print b".
  for (const std::string& line : linesOf(selection)) executeCommand(word + " " + line, true, false);
}

// The splitter answers through the constructor's callbacks, show and processAnnotationString.
void DebuggerGui::processDataFromTask(std::string_view chunk) { splitter_.processData(chunk); }

void DebuggerGui::processDataFromTask(const std::u16string& text) { processDataFromTask(HVUTF8FromUTF16(text)); }

void DebuggerGui::processAnnotationString(std::string_view text) {
  // One parser serves all texts, so its flags tell about the latest one. A single text may feed
  // both managers.
  parser_->setString(text);
  parser_->parse();
  if (parser_->parsedStackFrames()) stackRM_.processStackWithParser(*parser_);
  if (parser_->parsedBreakpoints()) bpRM_.processBreakpointsWithParser(*parser_);
}

const char* DebuggerGui::stateName(int state) {
  switch (state) {
    case 0: return "DBG_STATE_NOT_ACTIVE";
    case 1: return "DBG_STATE_ACTIVE";
    case 2: return "DBG_STATE_INFERIOR_LOADED";
    case 3: return "DBG_STATE_INFERIOR_EXITED";
    case 4: return "DBG_STATE_INFERIOR_LOGICALLY_RUNNING";
    case 5: return "DBG_STATE_INFERIOR_RUNNING";
    case 6: return "DBG_STATE_INFERIOR_STOPPED";
    default: return "Unknown state";
  }
}

// Turns gdb's state number into a status line and the state manager's value. Numbers without a
// case, 5 among them, are only recorded in debuggerState_.
void DebuggerGui::inferiorStateChanged(int state) {
  switch (state) {
    case 0:
      showStatus("No debugger process.");
      stateRM_.setInferiorState(InferiorStateRM::NoDebugger);
      break;
    case 1:
      showStatus("Debugger process running.");
      stateRM_.setInferiorState(InferiorStateRM::NoProgram);
      break;
    case 2: {
      showStatus("Inferior process loaded.");
      stateRM_.setInferiorState(InferiorStateRM::Loaded);
      // Empty entries are skipped: "/a", "" and "/b" give "dir /a /b", and no command is sent when
      // nothing is left.
      std::string dirs;
      for (auto& d : launch_.sourceDirectories)
        if (!d.empty()) dirs += " " + d;
      if (!dirs.empty()) executeCommand("dir" + dirs, false, false);
      for (auto& [name, value] : launch_.environment) executeCommand("set env " + name + " " + value, false, false);
      break;
    }
    case 3:
      showStatus("Inferior process exited.");
      stateRM_.setInferiorState(InferiorStateRM::Exited);
      break;
    case 4:
      showStatus("Inferior process running");
      stateRM_.setInferiorState(InferiorStateRM::Running);
      break;
    case 6:
      // A stop counts only while the program is logically running; otherwise status and manager
      // keep what they had, though debuggerState_ still becomes 6.
      if (stateRM_.inferiorLogicallyRunning()) {
        showStatus("Inferior process stopped");
        stateRM_.setInferiorState(InferiorStateRM::Stopped);
      }
      break;
    default:
      break;
  }
  debuggerState_ = state;
}

void DebuggerGui::lineChangedReport(const HVArray& a) {
  // The array holds thread, file, start and end; the thread is not used. A reversed range such as
  // 12 to 10 is swapped, so the manager gets start no greater than end.
  int start = intAt(a, 2), end = intAt(a, 3);
  if (start > end) std::swap(start, end);
  pcRM_.setInferiorPCAtFile(stringAt(a, 1), start, end);
}

void DebuggerGui::setDebuggerController(HVRef<HVObject> controller) {
  // If the cast gives null the session goes on as if no controller had come.
  gdbController_ = HVCast<HVDistantObject>(controller);
  if (gdbController_) gdbController_->setProtocolForProxy(&controllerProtocol());
}

void DebuggerGui::breakpointChangedReport(const HVArray& a) {
  bpRM_.breakpointChanged(intAt(a, 0), intAt(a, 1), stringAt(a, 2), intAt(a, 3));
}

void DebuggerGui::frameChangedReport(int frame) { stackRM_.frameChanged(frame); }

void DebuggerGui::stackChangedReport(const HVArray& a) {
  // The limit flag counts as false when gdb's array ends before it.
  stackRM_.stackChanged(intAt(a, 0), a.size() > 1 && a[1].boolValue());
}

// The host is asked if there is one, otherwise the controller; with neither, the answer is 0, the
// same as a no.
int DebuggerGui::query(std::string question) {
  std::string asked = "A query from GDB:\n" + question;
  if (host()) return host()->answerQuery(asked) ? 1 : 0;
  return controller() && controller()->answerQuery(asked) ? 1 : 0;
}

void DebuggerGui::outputFromGdb(const HVArray& a) {
  // Type 2 goes to the annotation parser, everything else to the console, including a report
  // without a type, which reads as 0.
  if (intAt(a, 1) == 2)
    processAnnotationString(stringAt(a, 0));
  else
    show(stringAt(a, 0));
}

// Binds selectors to methods. Those in displayProtocol must match its spelling for gdb's calls to
// arrive; terminateGdb: is for the run loop alone.
HV_CLASS_DEFINE(DebuggerGui,
                {"lineChangedForThread:inFile:atStartLine:toEndLine:", HVMethodOf(&DebuggerGui::lineChangedReport)},
                {"inferiorStateChanged:", HVMethodOf(&DebuggerGui::inferiorStateChanged)},
                {"setDebuggerController:", HVMethodOf(&DebuggerGui::setDebuggerController)},
                {"breakpointChanged:newState:inFile:atLine:", HVMethodOf(&DebuggerGui::breakpointChangedReport)},
                {"frameChanged:", HVMethodOf(&DebuggerGui::frameChangedReport)},
                {"stackChanged:limitReached:", HVMethodOf(&DebuggerGui::stackChangedReport)},
                {"query:", HVMethodOf(&DebuggerGui::query)},
                {"outputFromGDB:type:", HVMethodOf(&DebuggerGui::outputFromGdb)},
                {"terminateGdb:", HVMethodOf(&DebuggerGui::terminateGdb)})
