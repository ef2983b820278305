/*
 * Starts a child process on a pseudo-terminal or on two pipes and passes its output on as decoded
 * text. launch() opens the descriptors, starts the task and asks for one background read;
 * readActivity() delivers what was read and asks for the next. The exit of the process and the end
 * of its output arrive separately, in either order. Each sets its own flag and calls endIfDone(),
 * which reports the status once both flags are set. Output that arrives while no output handler is
 * set is dropped.
 */
#include "buildrun/PtyTask.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "plinthar/HVException.h"
#include "plinthar/HVNotificationCenter.h"

HV_CLASS_DEFINE(PtyTask)

PtyTask::~PtyTask() {
  if (observer_) HVNotificationCenter::defaultCenter()->removeObserver(observer_.get());
  if (task_ && task_->isRunning()) task_->terminate();
}

bool PtyTask::launch(const std::string& path, const std::vector<std::string>& args, const BWEnvironment& env,
                     const std::string& directory, std::string* error, bool terminal) {
  int master = -1, slave = -1, in[2] = {-1, -1};
  struct termios t {};
  ::cfmakeraw(&t);
  // A cooked terminal without echo: lines, ^C, end of file, "\n" out as "\r\n" off.
  t.c_iflag = ICRNL;
  t.c_oflag = 0;
  t.c_lflag = ICANON | ISIG;
  t.c_cflag = CS8 | CREAD;
  t.c_cc[VINTR] = 3;
  t.c_cc[VEOF] = 4;
  t.c_cc[VMIN] = 1;
  if (terminal) {
    if (::openpty(&master, &slave, nullptr, &t, nullptr) != 0) {
      if (error) *error = "No pseudo-terminal";
      return false;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  } else {
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
      if (error) *error = "No pipe";
      return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      if (error) *error = "No pipe";
      return false;
    }
    master = out[0];
    slave = out[1];
  }
  master_ = HVFileHandle::fileHandleWithFileDescriptor(master);
  auto slaveHandle = HVFileHandle::fileHandleWithFileDescriptor(slave);
  HVRef<HVFileHandle> childInput = terminal ? slaveHandle : HVFileHandle::fileHandleWithFileDescriptor(in[0]);
  // A terminal carries both directions on one descriptor, so input_ and master_ are then the same
  // handle. With pipes, input_ is the separate write end in[1].
  input_ = terminal ? master_ : HVFileHandle::fileHandleWithFileDescriptor(in[1]);
  auto task = HVMake<HVTask>();
  task->setLaunchPath(path);
  task->setArguments(args);
  HVDictionary e;
  for (const auto& [k, v] : env) e[k] = HVValue(v);
  task->setEnvironment(std::move(e));
  if (!directory.empty()) task->setCurrentDirectoryPath(directory);
  task->setStandardInput(childInput);
  task->setStandardOutput(slaveHandle);
  task->setStandardError(slaveHandle);
  task->setStartsNewProcessGroup(true);
  // The blocks below hold only this weak reference, so neither the task nor the notification
  // centre keeps the object alive, and a late call finds nothing to do.
  HVWeak<PtyTask> self(this);
  task->setTerminationHandler([self](HVTask&) {
    if (auto p = self.lock()) {
      p->taskEnded_ = true;
      p->endIfDone();
    }
  });
  try {
    task->launch();
  } catch (const HVException& ex) {
    if (error) *error = ex.reason();
    master_.reset();
    input_.reset();
    return false;
  }
  slaveHandle->closeFile();  // the program's end then reads as end of output
  // With the parent's copy of the read end closed, a write after the program has gone fails
  // instead of filling a pipe that nobody reads.
  if (!terminal) childInput->closeFile();
  task_ = task;
  observer_ = HVNotificationCenter::defaultCenter()->addObserverForName(
      HVFileHandleReadCompletionNotification, HVValue(HVRef<HVObject>(master_)),
      [self](const HVNotification& note) {
        if (auto p = self.lock()) p->readActivity(note);
      });
  master_->readInBackgroundAndNotify();
  return true;
}

void PtyTask::readActivity(const HVNotification& note) {
  const auto& info = note.userInfo();
  auto d = info.find(HVFileHandleNotificationDataItem);
  if (d != info.end() && d->second.isData() && !d->second.data().bytes.empty()) {
    const auto& bytes = d->second.data().bytes;
    if (onOutput_) onOutput_(decoder_.decode(bytes.data(), bytes.size()));
    // One request yields one notification, so without this call output would stop after the first
    // chunk.
    master_->readInBackgroundAndNotify();
    return;
  }
  // End of file, or EIO once the last holder of the terminal has gone.
  if (auto rest = decoder_.finish(); !rest.empty() && onOutput_) onOutput_(rest);
  HVNotificationCenter::defaultCenter()->removeObserver(observer_.get());
  observer_.reset();
  outputEnded_ = true;
  endIfDone();
}

void PtyTask::endIfDone() {
  if (!taskEnded_ || !outputEnded_ || told_) return;
  // Set before the handler runs, so the end cannot be reported twice.
  told_ = true;
  // Follows the shell's convention: an exit with 3 gives 3, while an end by signal 15 gives 128 +
  // 15 = 143.
  int status = task_->terminationReason() == HVTask::TerminationReason::Exit ? task_->terminationStatus()
                                                                              : 128 + task_->terminationStatus();
  // Dropped before the handler is called, so a write() from inside it returns at once.
  master_.reset();
  input_.reset();
  if (onEnd_) onEnd_(status);
}

void PtyTask::write(const std::string& text) {
  if (!input_) return;
  try {
    input_->writeData(HVData(text.data(), text.size()));
  } catch (const HVException&) {
    // The program has gone; its end arrives on its own.
  }
}

void PtyTask::interrupt() {
  if (isRunning()) task_->interrupt();
}

void PtyTask::terminate() {
  if (isRunning()) task_->terminate();
}
