#include "buildrun/DebuggerGui.h"

#include <unistd.h>

#include <map>

#include "buildrun/GdbAnnotationParser.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFileHandle.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPipe.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVProtocol.h"
#include "plinthar/HVTask.h"

namespace {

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

const HVProtocol& controllerProtocol() {
  return HVProtocol::declare("DebuggerController", {}, {"executeCmd:withTty:withAnnotation:", "interrupt"});
}

// The environment last given to gdb, shared by all sessions of the process
// so that a later run unsets what an earlier one set.
std::map<std::string, std::string>& lastEnvironment() {
  static std::map<std::string, std::string> env;
  return env;
}

int intAt(const HVArray& a, std::size_t i) { return i < a.size() ? static_cast<int>(a[i].integerValue()) : 0; }
std::string stringAt(const HVArray& a, std::size_t i) { return i < a.size() ? a[i].stringValue() : std::string(); }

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

DebuggerStarter& installedStarter() {
  static DebuggerStarter starter;
  return starter;
}

}  // namespace

void BWSetDebuggerStarter(DebuggerStarter starter) { installedStarter() = std::move(starter); }

bool BWStartInstalledDebugger(const DebuggerLaunch& launch) {
  return installedStarter() ? installedStarter()(launch) : false;
}

DebuggerGui::DebuggerGui()
    : splitter_([this](std::string_view text) { show(text); },
                [this](std::string_view text) { processAnnotationString(text); }),
      parser_(makeGdbAnnotationParser()) {}

DebuggerGui::~DebuggerGui() {
  if (active_) deactivate();
}

void DebuggerGui::status(const std::string& s) {
  if (host_) host_->showStatus(s);
}

void DebuggerGui::show(std::string_view text) {
  if (!host_ || text.empty()) return;
  host_->appendToConsole(text);
  shownTail_.append(text);
  if (shownTail_.size() > 8) shownTail_.erase(0, shownTail_.size() - 8);
}

bool DebuggerGui::activate() {
  if (active_) return true;
  if (launcherPath_.empty() || ::access(launcherPath_.c_str(), X_OK) != 0) {
    if (host_) host_->alert("Invalid path to debugger: " + launcherPath_);
    return false;
  }
  connectionName_ = "DebuggerGui-" + HVProcessInfo::processInfo().globallyUniqueString();
  connection_ = HVMake<HVConnection>();
  connection_->setRootObject(HVRef<HVObject>(this), &displayProtocol());
  if (!connection_->registerName(connectionName_)) {
    if (host_) host_->alert("Cannot serve the debugger service " + connectionName_);
    connection_->invalidate();
    connection_ = nullptr;
    return false;
  }
  status("Starting debugger.");
  history_.clear();
  debuggerState_ = 0;
  argumentsSent_ = false;

  input_ = HVPipe::pipe();
  output_ = HVPipe::pipe();
  task_ = HVMake<HVTask>();
  task_->setLaunchPath(launcherPath_);
  task_->setArguments({launch_.program, "-connect", connectionName_});
  if (!launch_.directory.empty()) task_->setCurrentDirectoryPath(launch_.directory);
  task_->setStandardInput(input_);
  task_->setStandardOutput(output_);
  task_->setStandardError(output_);
  try {
    task_->launch();
  } catch (const HVException& e) {
    if (host_) host_->alert("Cannot start the debugger: " + std::string(e.what()));
    task_ = nullptr;
    connection_->registerName("");
    connection_->invalidate();
    connection_ = nullptr;
    return false;
  }
  active_ = true;
  HVRef<HVFileHandle> reading = output_->fileHandleForReading();
  HVNotificationCenter::defaultCenter()->addObserver(
      this,
      [this](const HVNotification& n) {
        auto it = n.userInfo().find(HVFileHandleNotificationDataItem);
        HVData data = it == n.userInfo().end() ? HVData() : HVValueConvert<HVData>::from(it->second);
        if (data.bytes.empty()) {
          outputEnded();
          return;
        }
        processDataFromTask(
            std::string_view(reinterpret_cast<const char*>(data.bytes.data()), data.bytes.size()));
        readMore();
      },
      HVFileHandleReadCompletionNotification, HVValue(static_cast<HVObject*>(reading.get())));
  readMore();
  return true;
}

void DebuggerGui::readMore() {
  if (output_) output_->fileHandleForReading()->readInBackgroundAndNotify();
}

void DebuggerGui::outputEnded() {
  HVNotificationCenter::defaultCenter()->removeObserver(this);
  if (task_) show("\n--gdb finished--");
  stateRM_.setInferiorState(InferiorStateRM::NoDebugger);
  if (host_) host_->debuggerDidEnd();
}

void DebuggerGui::deactivate() {
  if (!active_) return;
  active_ = false;
  bpRM_.deactivate();
  stateRM_.setInferiorState(InferiorStateRM::NoDebugger);
  controller_ = nullptr;
  if (connection_) {
    connection_->registerName("");
    connection_->invalidate();
    connection_ = nullptr;
  }
  // gdb quits at the end of its input and when the service goes.
  if (input_) input_->fileHandleForWriting()->closeFile();
  status("");
}

void DebuggerGui::sendStringToTask(const std::string& text) {
  if (!input_ || !active_) return;
  try {
    input_->fileHandleForWriting()->writeData(HVData(text.data(), text.size()));
  } catch (const HVException& e) {
    HVLog("DebuggerGui: cannot write to gdb: %s", e.what());
  }
}

void DebuggerGui::consoleInput(const std::string& line) {
  std::string bare = line;
  if (!bare.empty() && bare.back() == '\n') bare.pop_back();
  if (!bare.empty() && (history_.empty() || history_.back() != bare)) history_.push_back(bare);
  sendStringToTask(bare + "\n");
}

void DebuggerGui::executeCommand(const std::string& command, bool echo, bool annotate) {
  std::vector<std::string> lines = linesOf(command);
  for (const std::string& line : lines) {
    if (echo && !annotate) {
      // On a line of its own, or after gdb's prompt: gdb's last line may
      // still wait for its newline (it could begin a marker).
      bool lineStart = shownTail_.empty() || shownTail_.back() == '\n' ||
                       std::string_view(shownTail_).ends_with("(gdb) ");
      show((lineStart ? "" : "\n") + line + "\n");
      if (!controller_) {
        consoleInput(line);
        continue;
      }
      // Shown and kept as if typed, but sent on the same channel as the
      // commands before it: typed on gdb's input it could overtake them
      // (a "run" before its "set args").
      if (history_.empty() || history_.back() != line) history_.push_back(line);
    } else if (!controller_) {
      HVLog("DebuggerGui: no gdb to send %s to", line);
      continue;
    }
    try {
      controller_->perform("executeCmd:withTty:withAnnotation:", HVValue::makeArray({line, echo, annotate}));
    } catch (const HVException& e) {
      HVLog("Debugger Gui: Exception sending %s command (%s) to gdb", annotate ? "annotated" : "", line);
      HVLog("              exception name: %s, reason: %s", e.name(), e.reason());
    }
  }
}

void DebuggerGui::interruptInferior() {
  if (!controller_) return;
  try {
    controller_->perform("interrupt");
  } catch (const HVException&) {
    HVLog("Debugger Gui: Exception interrupting gdb");
  }
}

void DebuggerGui::sendEnvironment() {
  auto& last = lastEnvironment();
  for (auto& [name, value] : last) executeCommand("unset environment " + name, false, false);
  last.clear();
  for (auto& [name, value] : launch_.environment) {
    last[name] = value;
    executeCommand("set environment " + name + " " + value, false, false);
  }
}

void DebuggerGui::restartInferior() {
  sendEnvironment();
  // No arguments set: nothing is sent, unless an earlier run set some,
  // which are then cleared.
  if (launch_.arguments && !launch_.arguments->empty()) {
    executeCommand("set args " + *launch_.arguments, false, false);
    argumentsSent_ = true;
  } else if (argumentsSent_) {
    executeCommand("set args", false, false);
    argumentsSent_ = false;
  }
  executeCommand("run", true, false);
}

void DebuggerGui::printSelection(const std::string& word, std::string_view selection) {
  for (const std::string& line : linesOf(selection)) executeCommand(word + " " + line, true, false);
}

void DebuggerGui::processDataFromTask(std::string_view chunk) { splitter_.processData(chunk); }

void DebuggerGui::processAnnotationString(std::string_view text) {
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

void DebuggerGui::inferiorStateChanged(int state) {
  switch (state) {
    case 0:
      status("No debugger process.");
      stateRM_.setInferiorState(InferiorStateRM::NoDebugger);
      break;
    case 1:
      status("Debugger process running.");
      stateRM_.setInferiorState(InferiorStateRM::NoProgram);
      break;
    case 2: {
      status("Inferior process loaded.");
      stateRM_.setInferiorState(InferiorStateRM::Loaded);
      std::string dirs;
      for (auto& d : launch_.sourceDirectories)
        if (!d.empty()) dirs += " " + d;
      if (!dirs.empty()) executeCommand("dir" + dirs, false, false);
      for (auto& [name, value] : launch_.environment) executeCommand("set env " + name + " " + value, false, false);
      break;
    }
    case 3:
      status("Inferior process exited.");
      stateRM_.setInferiorState(InferiorStateRM::Exited);
      break;
    case 4:
      status("Inferior process running");
      stateRM_.setInferiorState(InferiorStateRM::Running);
      break;
    case 6:
      if (stateRM_.inferiorLogicallyRunning()) {
        status("Inferior process stopped");
        stateRM_.setInferiorState(InferiorStateRM::Stopped);
      }
      break;
    default:
      break;
  }
  debuggerState_ = state;
}

void DebuggerGui::lineChangedReport(const HVArray& a) {
  int start = intAt(a, 2), end = intAt(a, 3);
  if (start > end) std::swap(start, end);
  pcRM_.setInferiorPCAtFile(stringAt(a, 1), start, end);
}

void DebuggerGui::setDebuggerController(HVRef<HVObject> controller) {
  controller_ = HVCast<HVDistantObject>(controller);
  if (controller_) controller_->setProtocolForProxy(&controllerProtocol());
}

void DebuggerGui::breakpointChangedReport(const HVArray& a) {
  bpRM_.breakpointChanged(intAt(a, 0), intAt(a, 1), stringAt(a, 2), intAt(a, 3));
}

void DebuggerGui::frameChangedReport(int frame) { stackRM_.frameChanged(frame); }

void DebuggerGui::stackChangedReport(const HVArray& a) {
  stackRM_.stackChanged(intAt(a, 0), a.size() > 1 && a[1].boolValue());
}

int DebuggerGui::query(std::string question) {
  return host_ && host_->answerQuery("A query from GDB:\n" + question) ? 1 : 0;
}

void DebuggerGui::outputFromGdb(const HVArray& a) {
  if (intAt(a, 1) == 2)
    processAnnotationString(stringAt(a, 0));
  else
    show(stringAt(a, 0));
}

HV_CLASS_DEFINE(DebuggerGui,
                {"lineChangedForThread:inFile:atStartLine:toEndLine:", HVMethodOf(&DebuggerGui::lineChangedReport)},
                {"inferiorStateChanged:", HVMethodOf(&DebuggerGui::inferiorStateChanged)},
                {"setDebuggerController:", HVMethodOf(&DebuggerGui::setDebuggerController)},
                {"breakpointChanged:newState:inFile:atLine:", HVMethodOf(&DebuggerGui::breakpointChangedReport)},
                {"frameChanged:", HVMethodOf(&DebuggerGui::frameChangedReport)},
                {"stackChanged:limitReached:", HVMethodOf(&DebuggerGui::stackChangedReport)},
                {"query:", HVMethodOf(&DebuggerGui::query)},
                {"outputFromGDB:type:", HVMethodOf(&DebuggerGui::outputFromGdb)})
