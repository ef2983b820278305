// Fix-and-go for a whole file: the methods around the marked runs of a code
// view's text are written into one overlay source, compiled and loaded into
// the running program; the marks go once the program has them.
#include "buildrun/InjectionMgr.h"
#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "editor/CodeEditText.h"
#include "editor/TextDocument.h"
#include "panelor/HVWindow.h"
#include "panelor/text/HVTextStorage.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVString.h"
#include "plinthar/HVTimer.h"
#include "projects/Editor.h"
#include "projects/ProjectEditor.h"
#include "buildrun/Maker.h"

namespace {

// The UTF-8 offset of every UTF-16 position of the text (and of its end),
// as HVUTF8FromUTF16 encodes it: a pair is four bytes, a lone half three.
std::vector<long> utf8Offsets(const std::u16string& text) {
  std::vector<long> at(text.size() + 1, 0);
  long bytes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    at[i] = bytes;
    char16_t c = text[i];
    bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (pair) {
      at[++i] = bytes;
      bytes += 4;
    } else {
      bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
  }
  at[text.size()] = bytes;
  return at;
}

// The view's message line, drawn before the next step (a compile blocks).
void say(CodeEditText& view, const std::string& message) {
  view.showMessage(message);
  if (HVWindow* w = view.window()) {
    w->display();
    w->flushWindow();
  }
}

bool finishProcessingFile(CodeEditText& view, const std::string& path, const InjectionMgr::Target& target) {
  say(view, "Finding modified methods...");
  std::string bundle = InjectionMgr::bundlePathForSource(path), diagnostics;
  say(view, "Compiling modified methods...");
  bool compiled = InjectionMgr::compileForTarget(path, bundle, target, &diagnostics);
  if (!isDefaultTrue("DoNotDeleteOverlaySource")) HVFileManager::defaultManager().removePath(path);
  if (!compiled) {
    say(view, "Compiler error");
    // Without a build panel to list them the messages go into an alert.
    if (target.makePort.empty())
      BWRunAlertPanel(nullptr, "Compiler error:\n%@", "Cancel", nullptr, nullptr, diagnostics);
    return false;
  }
  say(view, "Contacting running program...");
  bool contacted = false;
  std::string answer =
      InjectionMgr::loadIntoRunningProgram(InjectionMgr::connectionNameForExecutable(target.program), bundle, &contacted);
  if (!answer.empty()) {
    view.clearMessageNow();
    BWRunAlertPanel(nullptr, "Error loading override bundle: %@", "Cancel", nullptr, nullptr, answer);
    return false;
  }
  say(view, contacted ? "Running program updated..." : "Methods compiled; no running program to update");
  return true;
}

}  // namespace

void InjectionMgr::listMessagesInBuildPanel(Editor* projectWindow, Target& target) {
  ProjectEditor* tools = projectWindow ? projectWindow->projectEditor() : nullptr;
  auto* maker = tools ? dynamic_cast<Maker*>(tools->driverForTool(0)) : nullptr;
  if (!maker || maker->listenerName().empty()) return;
  target.makePort = maker->listenerName();
  HVWeak<Maker> weak(maker);
  target.clearMessages = [weak] {
    if (HVRef<Maker> m = weak.lock()) m->clear();
  };
  target.selectFirstMessage = [weak] {
    HVRef<Maker> m = weak.lock();
    if (!m) return;
    if (ProjectEditor* pe = m->projectEditor()) pe->displayTool(0);
    m->nextError(nullptr);
  };
}

bool InjectionMgr::compileForTarget(const std::string& source, const std::string& output, const Target& target,
                                    std::string* diagnostics) {
  bool panel = !target.makePort.empty();
  if (panel && target.clearMessages) target.clearMessages();
  if (compileFile(source, output, target.options, target.compiler, target.makePort, target.projectDirectory,
                  diagnostics))
    return true;
  // The messages come in through the run loop: the first is there by then.
  if (panel && target.selectFirstMessage)
    HVTimer::scheduledTimer(0.5, false, [select = target.selectFirstMessage](HVTimer&) { select(); });
  return false;
}

bool InjectionMgr::updateMethodForFile(CodeEditText& view, const Target& target) {
  TextDocument* document = view.document();
  HVTextStorage* storage = view.textStorage();
  std::string file = document ? document->fileName() : "";
  if (!storage || file.empty()) {
    say(view, "No changes were found in this file");
    return false;
  }
  // The runs are UTF-16 ranges; the methods are found in the UTF-8 text.
  const std::u16string& text = storage->string();
  std::vector<long> at = utf8Offsets(text);
  std::vector<HVRange> runs = editedRuns(*storage);
  std::vector<std::pair<long, long>> ranges;
  for (const HVRange& r : runs) ranges.emplace_back(at[r.location], at[HVMaxRange(r)] - at[r.location]);
  std::string name, error;
  std::pair<long, long> bad{-1, 0};
  std::string source = updateCodeForFile(HVUTF8FromUTF16(text), ranges, file, &name, &error, &bad);
  if (!error.empty()) {
    int answer = BWRunAlertPanel(HVProcessInfo::processInfo().processName().c_str(), "%@", "Cancel",
                                 "Position cursor at change, then cancel", nullptr, error);
    if (answer == HVAlertAlternateReturn)
      for (std::size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i] == bad) {
          view.setSelectedRange(runs[i]);
          view.scrollRangeToVisible(runs[i]);
          break;
        }
    return false;
  }
  if (source.empty()) {
    say(view, "No changes were found in this file");
    return false;
  }
  std::string overlay = overlayDirectory(target.projectDirectory, "", &error);
  if (overlay.empty()) {
    BWRunAlertPanel(nullptr, "%@", "Cancel", nullptr, nullptr, error);
    return false;
  }
  std::string path = HVPathByAppendingComponent(overlay, name);
  if (!HVFileManager::defaultManager().createFileAtPath(path, HVData(source.data(), source.size()))) {
    BWRunAlertPanel(nullptr, "Error writing temporary file.", "Cancel", nullptr, nullptr);
    return false;
  }
  if (!finishProcessingFile(view, path, target)) return false;
  removeEditMarks(*storage);
  markFileAsNotEdited(file);
  return true;
}
