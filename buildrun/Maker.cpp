/*
 * Runs one build or clean at a time and turns its output into status, message lists and an
 * outcome. build and clean set cleaning_ and go through executeCommand, which composes a command
 * line from settings_ and starts it in shellText_. While the command runs, events from channel_
 * reach errorMessage, which shows progress or records the message in both messages_ and query_.
 * The run ends in shellTextStopped, which picks the outcome from aborted_ and the error flag, then
 * resets the state. building_ is set once a start has succeeded, and while it is set
 * executeCommand refuses another.
 */
#include "buildrun/Maker.h"

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "editor/EditClock.h"
#include "panelor/controls/HVTextField.h"
#include "projects/Editor.h"
#include "projects/ProjectEditor.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVUserDefaults.h"

HV_CLASS_DEFINE(Maker, {"make:", HVMethodOf(&Maker::make)}, {"makeClean:", HVMethodOf(&Maker::makeClean)},
                {"interrupt:", HVMethodOf(&Maker::interrupt)}, {"options:", HVMethodOf(&Maker::options)},
                {"optionsChanged:", HVMethodOf(&Maker::optionsChanged)},
                {"switchTarget:", HVMethodOf(&Maker::optionsChanged)},
                {"nextError:", HVMethodOf(&Maker::nextError)}, {"prevError:", HVMethodOf(&Maker::prevError)},
                {"currentError:", HVMethodOf(&Maker::currentError)}, {"build", HVMethodOf(&Maker::clickBuild)},
                {"clean", HVMethodOf(&Maker::clickClean)}, {"interrupt", HVMethodOf(&Maker::interruptCommand)},
                {"gotoNextListItem:", HVMethodOf(&Maker::gotoNextListItem)},
                {"validateMenuItem:", HVMethodOf(&Maker::validateMenuItem)},
                {"showTargetPanel:", HVMethodOf(&Maker::showTargetPanel)},
                {"addTarget:", HVMethodOf(&Maker::addTarget)},
                {"cancelAddTarget:", HVMethodOf(&Maker::cancelAddTarget)})

namespace {
// The atomic counter starts at 1 and gives each panel in this process a different number to open
// its channel with, even if panels are made on several threads.
std::int64_t nextOwnerId() {
  static std::atomic<std::int64_t> next{1};
  return next++;
}
// A file that can't be opened gives an empty string, so a missing Makefile reads the same as an
// empty one.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

Maker::Maker()
    : channel_(HVMake<HVMakeChannel>()),
      shellText_(HVMake<ShellText>(HVMakeRect(0, 0, 400, 200))),
      query_(HVMake<BuildQuery>()) {
  // The callbacks hold the panel weakly because the panel itself owns the objects that store them;
  // a strong reference would form a cycle and keep it alive. Once the panel is gone, lock fails
  // and the call does nothing.
  HVWeak<Maker> me(this);
  query_->setActions(
      [me] {
        if (auto m = me.lock()) m->executeCommand();
      },
      [me] {
        if (auto m = me.lock()) m->stop();
      });
  playSound_ = &Maker::playSoundFile;
  // A failure here is only logged, and the panel stays usable.
  if (!channel_->open(nextOwnerId())) HVLog("Build panel: could not register the make-message channel");
  HVWeak<Maker> self(this);
  channel_->setHandler([self](const HVMakeEvent& e) {
    if (auto m = self.lock()) m->errorMessage(e);
  });
  shellText_->setDelegate(this);
}

Maker::~Maker() {
  // The delegate goes first, so that killing the command can't call shellTextStopped on a panel
  // that is being destroyed.
  shellText_->setDelegate(nullptr);
  if (building_) shellText_->kill();
  channel_->close();
}

// lastDoingMsg_ and the panel's field get the plain text, while the project window gets it with
// the counts so far, as in "Building App (2 errors, 1 warning)".
void Maker::showStatus(const std::string& text) {
  lastDoingMsg_ = text;
  if (statusField_) statusField_->setStringValue(text);
  if (Editor* e = editor()) e->setStatus(messages_.expandMessageWithWarnings(text));
}

// Only one directive is replaced, and "%s" is looked for before "%@" wherever they stand.
// "Compiling %s now" with "a.c" gives "Compiling a.c now"; "Linking" with "app" gives "Linking
// app".
std::string Maker::doingText(const std::string& message, const std::string& fileName) {
  if (fileName.empty()) return message;
  for (const char* directive : {"%s", "%@"})
    if (auto at = message.find(directive); at != std::string::npos)
      return message.substr(0, at) + fileName + message.substr(at + 2);
  return message + " " + fileName;
}

void Maker::doing(const std::string& message, const std::string& fileName) { showStatus(doingText(message, fileName)); }

void Maker::clear() {
  messages_.clear();
  query_->clear();
  if (errorsField_) errorsField_->setStringValue("");
  if (warningsField_) warningsField_->setStringValue("");
  shellText_->setString(u"");
}

bool Maker::build() {
  cleaning_ = false;
  return executeCommand();
}

bool Maker::clean() {
  cleaning_ = true;
  return executeCommand();
}

bool Maker::executeCommand() {
  if (building_) return false;
  if (settings_.buildTool.empty()) {
    showStatus("No Build Tool set for this platform.  Please set one in the Build Attributes Inspector.");
    return false;
  }
  // Clearing comes before the first status, which would otherwise show the previous build's counts
  // in the project window.
  clear();
  const std::string& name = settings_.targetDisplayName;
  showStatus(std::string(cleaning_ ? "Cleaning" : "Building") + (name.empty() ? "" : " " + name));

  bool remote = !settings_.host.empty();
  BuildCommandSettings c;
  c.buildTool = settings_.buildTool;
  c.target = cleaning_ ? "clean" : settings_.target;
  c.globalArgs = settings_.globalArgs;
  c.args = settings_.args;
  c.archNames = settings_.archNames;
  c.continueAfterError = settings_.continueAfterError;
  c.makefileSetsCompiler = BWMakefileSetsCompiler(readFile(settings_.projectDirectory + "/Makefile"));
  c.cc = settings_.cc;
  c.cxx = settings_.cxx;
  c.projectDirectory = settings_.projectDirectory;
  c.host = settings_.host;
  c.thisHost = HVProcessInfo::processInfo().hostName();
  c.listenerName = channel_->listenerName();
  c.receiverName = channel_->receiverName();
  BuildCommand cmd = BWComposeBuildCommand(c);
  // building_ is still false here, so a command that can't be composed leaves the panel free to
  // start again.
  if (!cmd.error.empty()) {
    showStatus("Build failed - " + cmd.error);
    return false;
  }
  lastCommand_ = cmd.line;
  // Posted only once there is a command to run, and before it starts.
  HVNotificationCenter::defaultCenter()->post(BWProjectBuildWillBeginNotification, noteObject());
  // Here the channel's names also go in the environment, for tools that
  // are started with an environment of their own making.
  if (!remote) {
    std::map<std::string, std::string> env;
    for (const auto& [k, v] : channel_->environment(false)) env[k] = v.stringValue();
    shellText_->setExtraEnvironment(std::move(env));
  }
  if (!shellText_->runCommand(cmd.line, settings_.host)) {
    showStatus("Build failed - Couldn't connect to host.");
    aborted_ = false;
    return false;
  }
  showNextError_ = settings_.stopOnFirstError;
  building_ = true;
  enableOptions(false);
  return true;
}

void Maker::stop() {
  if (!building_) return;
  showStatus("Stopping");
  // Set before kill, so that shellTextStopped reports a stopped build rather than a failed one,
  // even if it is called from within kill.
  aborted_ = true;
  // When kill fails, the panel puts its own state and controls back here instead of waiting for
  // shellTextStopped.
  if (!shellText_->kill()) {
    showStatus("Couldn't stop.");
    aborted_ = false;
    building_ = false;
    endButtons();
    enableOptions(true);
  }
}

void Maker::errorMessage(const HVMakeEvent& e) {
  // Type -1 is progress text: it changes the status but is neither listed nor counted.
  if (e.type == -1) {
    doing(e.text, e.file);
    return;
  }
  MessageInfo m;
  m.eventType = e.type;
  m.functionName = e.function;
  m.fileName = e.file;
  m.directory = e.directory;
  m.line = e.line;
  m.message = e.text;
  // Both times are taken on arrival, since the line number refers to the file as it is now.
  // BWMessagePosition later uses the file time to find the line after edits. If stat fails, that
  // time stays 0.
  m.internalFileTime = EditClock::shared().currentTime();
  if (auto f = m.file()) {
    struct stat st {};
    if (::stat(f->c_str(), &st) == 0) m.externalFileTime = static_cast<long>(st.st_mtime);
  }
  bool counted = messages_.add(m);
  // back() is valid because add appends the message even when it doesn't count it.
  query_->add(messages_.messages().back());
  if (onMessage_) onMessage_(messages_.messages().back(), counted);
}

HVValue Maker::noteObject() {
  ProjectEditor* pe = projectEditor();
  if (BWProject* root = pe ? pe->rootProject() : nullptr) return HVValue(HVRef<HVObject>(root));
  return HVValue(HVRef<HVObject>(this));
}

void Maker::shellTextStopped(ShellText*, bool withError) {
  std::string text, note, sound;
  auto defaults = HVUserDefaults::standardUserDefaults();
  // Tested before withError, so a build the user stopped is not reported as failed whatever the
  // flag says. No sound is chosen in this case.
  if (aborted_) {
    text = "Build stopped";
    note = BWProjectBuildDidStopNotification;
  } else if (withError) {
    text = messages_.expandMessageWithWarnings("Build failed");
    note = BWProjectBuildDidFailNotification;
    sound = defaults->stringForKey("FailureSound").value_or("");
  } else {
    text = messages_.expandMessageWithWarnings("Build succeeded");
    note = BWProjectBuildDidSucceedNotification;
    sound = defaults->stringForKey("SuccessSound").value_or("");
  }
  // With the target "App" and two errors, the text becomes "App - Build failed (2 errors)".
  if (!settings_.targetDisplayName.empty()) text = settings_.targetDisplayName + " - " + text;
  endButtons();
  showStatus(text);
  if (Editor* e = editor()) {
    // showStatus has just written to the project window's status too, so this must follow it; the
    // outcome is then shown there as a message instead.
    e->setStatus("");
    e->showMessage(text);
  }
  if (!sound.empty() && playSound_) playSound_(sound);
  // The flags are reset only after the outcome has been chosen from them, and before the
  // notification, so an observer sees isBuilding as false and can start the next build at once.
  building_ = false;
  cleaning_ = false;
  aborted_ = false;
  enableOptions(true);
  updateCounters();
  query_->done();
  redrawLists();
  HVNotificationCenter::defaultCenter()->post(note, noteObject());
}
