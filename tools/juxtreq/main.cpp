// juxtreq file1 file2 [-ancestor ancestorFile] [-merge mergeFile] [-wait]
#include <string>
#include <thread>
#include <vector>

#include "Juxtreq.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVTask.h"

namespace {

// Until processes can reach each other's services, no comparison service is
// ever registered: the request goes nowhere and juxtreq launches Juxtal,
// the program beside it.
class LocalLink : public juxtreq::ServiceLink {
 public:
  explicit LocalLink(std::string programDirectory) : dir_(std::move(programDirectory)) {}
  bool sendRequest(const HVValue&, const HVRef<CopyDelegate>&) override { return false; }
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
    while (!delegate.comparisonEnded()) loop->runMode(HVDefaultRunLoopMode, loop->now() + 1.0);
  }

 private:
  std::string dir_;
  HVRef<HVTask> task_;
};

}  // namespace

int main(int argc, char** argv) {
  HVProcessInfo::setArguments(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string self = HVResolvingSymlinksInPath("/proc/self/exe");
  LocalLink link(HVPathByDeletingLastComponent(self));
  return juxtreq::run(args, link);
}
