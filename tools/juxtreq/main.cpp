// juxtreq file1 file2 [-ancestor ancestorFile] [-merge mergeFile] [-wait]
#include <string>
#include <thread>
#include <vector>

#include "Juxtreq.h"
#include "juxtal/JuxtalService.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVTask.h"

namespace {

// The request goes to Juxtal's comparison service; when no Juxtal has
// registered it, juxtreq launches the one beside it and asks again.
class ServiceConnection : public juxtreq::ServiceLink {
 public:
  explicit ServiceConnection(std::string programDirectory) : dir_(std::move(programDirectory)) {}
  bool sendRequest(const HVValue& fileSet, const HVRef<CopyDelegate>& delegate) override {
    // serve needs connection_ to be set, and nothing else in this class assigns it.
    return juxtal::sendComparisonRequest(fileSet, delegate, connection_);
  }
  // An exception from the launch becomes false, which run turns into exit status 2.
  bool launchJuxtal() override {
    try {
      task_ = HVTask::launchedTask(HVPathByAppendingComponent(dir_, "Juxtal"), {});
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  void pause(double seconds) override {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  void serve(CopyDelegate& delegate) override {
    HVRunLoop* loop = HVRunLoop::currentRunLoop();
    // Each pass gives the run loop a limit of one second and then tests both conditions again. A
    // connection that is no longer valid ends the wait even if the delegate was never told that
    // the comparison ended.
    while (!delegate.comparisonEnded() && connection_ && connection_->isValid())
      loop->runMode(HVDefaultRunLoopMode, loop->now() + 1.0);
  }

 private:
  std::string dir_;
  HVRef<HVTask> task_;
  HVRef<HVConnection> connection_;
};

}  // namespace

int main(int argc, char** argv) {
  HVProcessInfo::setArguments(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  // Juxtal is looked for in the directory of this executable, whatever the current directory is.
  const std::string self = HVProcessInfo::processInfo().executablePath();
  ServiceConnection link(HVPathByDeletingLastComponent(self));
  return juxtreq::run(args, link);
}
