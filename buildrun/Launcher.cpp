#include "buildrun/Launcher.h"

#include "plinthar/HVLog.h"
#include "plinthar/HVString.h"
#include "plinthar/HVUserDefaults.h"

HV_CLASS_DEFINE(Launcher)

Launcher::Launcher() : console_(HVMake<DumbTtyText>(HVMakeRect(0, 0, 400, 300))) {
  HVWeak<Launcher> self(this);
  console_->setInputHandler([self](const std::u16string& line) {
    if (auto l = self.lock(); l && l->task_) l->task_->write(HVUTF8FromUTF16(line));
  });
}

Launcher::~Launcher() { stop(); }

bool Launcher::run() {
  if (isRunning()) return false;
  status_ = -1;
  std::string directory = settings_.workingDirectory;
  if (directory.empty()) directory = settings_.executablePath.substr(0, settings_.executablePath.rfind('/') + 1);
  auto args = BWLaunchArguments(settings_);
  std::vector<std::string> log;
  auto env = BWExecutableEnvironment(settings_, BWProcessEnvironment(), &log);
  for (const auto& line : log) HVLog("%s", line);
  if (HVUserDefaults::standardUserDefaults()->boolForKey("LauncherTrace")) {
    HVLog("Launcher: running %s in %s", settings_.executablePath, directory);
    for (const auto& a : args) HVLog("Launcher: argument %s", a);
    for (const auto& line : BWEnvironmentTrace(env)) HVLog("Launcher: environment %s", line);
  }
  task_ = HVMake<PtyTask>();
  HVWeak<Launcher> self(this);
  task_->setOutputHandler([self](const std::u16string& text) {
    if (auto l = self.lock()) l->console_->appendText(text);
  });
  task_->setEndHandler([self](int status) {
    if (auto l = self.lock()) l->status_ = status;
  });
  std::string error;
  if (!task_->launch(settings_.executablePath, args, env, directory, &error)) {
    console_->appendText(HVUTF16FromUTF8("Could not run " + settings_.executablePath + ": " + error + "\n"));
    task_.reset();
    return false;
  }
  return true;
}

void Launcher::stop() {
  if (task_) task_->terminate();
}
