/*
 * Runs one task for the Launch panel and joins its output and input to the panel's console.
 * Activation takes the console before starting the task, so a failed start can still be reported
 * there. The task's handlers bring output and the end status back in, while typed lines go through
 * the history to the task. Stopping a running task takes two passes through deactivate: the first
 * only terminates it, and the one after its end cleans up and gives the console back.
 */
#include "buildrun/LauncherClient.h"

#include "buildrun/DumbTtyText.h"
#include "buildrun/Launcher.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVString.h"
#include "plinthar/HVUserDefaults.h"

HV_CLASS_DEFINE(LauncherClient)

LauncherClient::~LauncherClient() {
  // Cleared first so that nothing below can call back into the panel. The virtual cleanup call
  // reaches this class's version, since a subclass's part is already gone.
  controller_ = nullptr;
  if (task_) task_->terminate();
  cleanupAfterTask();
}

void LauncherClient::setController(Launcher* controller) {
  controller_ = controller;
  if (!controller) {
    if (task_) task_->terminate();
    cleanupAfterTask();
  }
}

BWEnvironment LauncherClient::taskEnvironment() { return BWProcessEnvironment(); }

void LauncherClient::processDataFromTask(const std::u16string& text) {
  if (!tty_) return;
  tty_->appendText(text);
  consoleChanged();
}

void LauncherClient::consoleChanged() {
  if (HVWindow* w = tty_ ? tty_->window() : nullptr) w->display();
}

void LauncherClient::takeConsole() {
  tty_ = controller_ ? HVRef<DumbTtyText>(controller_->console()) : HVRef<DumbTtyText>();
  if (!tty_) return;
  // The console keeps these handlers and the client keeps the console, so a strong reference here
  // would make a cycle.
  HVWeak<LauncherClient> self(this);
  tty_->setInputHandler([self](const std::u16string& line) {
    if (auto c = self.lock()) c->consoleInput(line);
  });
  tty_->setHistoryHandler([self](bool previous) {
    auto c = self.lock();
    if (!c) return;
    if (previous) c->previousCommand();
    else c->nextCommand();
  });
  tty_->setInterruptHandler([self] {
    if (auto c = self.lock()) c->taskInterruptAction();
  });
  tty_->setEditable(true);
  tty_->clear();
}

void LauncherClient::releaseConsole() {
  if (!tty_) return;
  tty_->setInputHandler(nullptr);
  tty_->setHistoryHandler(nullptr);
  tty_->setInterruptHandler(nullptr);
  tty_->setEditable(false);
  tty_.reset();
}

bool LauncherClient::activate() {
  active_ = true;
  status_ = -1;
  takeConsole();
  history_.clear();
  return startTask();
}

void LauncherClient::deactivate() {
  active_ = false;
  if (taskIsRunning()) {
    // The console stays taken, so the last output still appears. taskEnded leads back here through
    // the panel, or directly when there is none.
    stopTask();
    return;
  }
  cleanupAfterTask();
  releaseConsole();
  if (controller_) controller_->clientDidDeactivate(this);
}

bool LauncherClient::startTask() {
  std::string path = taskPath();
  if (path.empty()) {
    taskIsRunning_ = false;
    if (controller_) controller_->clientDidStopUnexpectedly(this);
    return false;
  }
  std::vector<std::string> args = taskArguments();
  BWEnvironment env = taskEnvironment();
  task_ = HVMake<PtyTask>();
  HVWeak<LauncherClient> self(this);
  // Both handlers are in place before launch, so early output is not lost.
  task_->setOutputHandler([self](const std::u16string& text) {
    if (auto c = self.lock()) c->processDataFromTask(text);
  });
  task_->setEndHandler([self](int status) {
    if (auto c = self.lock()) c->taskEnded(status);
  });
  std::string error;
  if (!task_->launch(path, args, env, taskCurrentDirectory(), &error, taskUsesTerminal())) {
    HVLog("LauncherClient: could not start task (%s): %s", path, error);
    if (tty_) tty_->appendText(HVUTF16FromUTF8("Could not run " + path + ": " + error + "\n"));
    task_.reset();
    taskIsRunning_ = false;
    if (controller_) controller_->clientDidStopUnexpectedly(this);
    return false;
  }
  if (HVUserDefaults::standardUserDefaults()->boolForKey("LauncherTrace")) {
    HVLog("LauncherClient: started task %s", path);
    for (const auto& a : args) HVLog("       args: %s", a);
    // Secret values are left out of the log.
    for (const auto& line : BWEnvironmentTrace(env)) HVLog("       env : %s", line);
  }
  taskIsRunning_ = true;
  return true;
}

void LauncherClient::stopTask() {
  if (task_ && taskIsRunning_) task_->terminate();
}

void LauncherClient::taskEnded(int status) {
  // The task is called back from its own end: it stays until this returns.
  HVRef<PtyTask> keep = task_;
  // Cleared before the panel is told, because deactivate would otherwise try to stop the task
  // again instead of cleaning up.
  taskIsRunning_ = false;
  status_ = status;
  if (controller_) controller_->clientDidStopUnexpectedly(this);
  else deactivate();
}

void LauncherClient::cleanupAfterTask() {
  task_.reset();
  taskIsRunning_ = false;
}

void LauncherClient::sendStringToTask(const std::string& text) {
  if (task_) task_->write(text);
}

void LauncherClient::consoleInput(const std::u16string& line) {
  std::string text = HVUTF8FromUTF16(line);
  history_.add(text);
  sendStringToTask(text);
}

void LauncherClient::previousCommand() {
  if (!tty_) return;
  // With no earlier entry the input text is left as it is.
  if (auto entry = history_.previous()) tty_->setInputText(HVUTF16FromUTF8(*entry));
}

void LauncherClient::nextCommand() {
  if (tty_) tty_->setInputText(HVUTF16FromUTF8(history_.next()));
}
