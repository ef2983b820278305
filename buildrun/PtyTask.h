// PtyTask: a launched program on a pseudo-terminal of its own, so that it
// writes its output as a terminal program does (line by line, not in blocks)
// and a program that asks for input works. Output arrives on the run loop as
// text, as it is written; input lines go to the terminal. A program that
// must not see a terminal (one that would then ask its questions itself)
// gets a pipe for its input and one for its output and errors instead.
#pragma once

#include <functional>
#include <string>

#include "buildrun/LaunchEnvironment.h"
#include "buildrun/Utf8Stream.h"
#include "plinthar/HVFileHandle.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVTask.h"

class PtyTask : public HVObject {
  HV_CLASS(PtyTask, HVObject)
 public:
  PtyTask() = default;
  ~PtyTask() override;

  void setOutputHandler(std::function<void(const std::u16string&)> f) { onOutput_ = std::move(f); }
  // Called once the program has ended and its output has been read.
  void setEndHandler(std::function<void(int status)> f) { onEnd_ = std::move(f); }

  // Starts the program; false with *error set when it cannot start. The
  // terminal does not echo: the console shows what the user typed.
  bool launch(const std::string& path, const std::vector<std::string>& args, const BWEnvironment& env,
              const std::string& directory, std::string* error, bool terminal = true);
  // Writes text to the program's input.
  void write(const std::string& text);
  void interrupt();
  void terminate();
  bool isRunning() const { return task_ && task_->isRunning(); }
  int processIdentifier() const { return task_ ? task_->processIdentifier() : 0; }

 private:
  void readActivity(const HVNotification& note);
  void endIfDone();

  HVRef<HVTask> task_;
  HVRef<HVFileHandle> master_;  // the output read
  HVRef<HVFileHandle> input_;   // the terminal again, or the input pipe
  HVRef<HVObject> observer_;
  Utf8Stream decoder_;
  std::function<void(const std::u16string&)> onOutput_;
  std::function<void(int)> onEnd_;
  bool taskEnded_ = false, outputEnded_ = false, told_ = false;
};
