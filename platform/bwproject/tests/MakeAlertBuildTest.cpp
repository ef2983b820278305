// A real build through the suite's compiler driver: an error in a source
// reaches the build panel's make-alert port with its file and line. Needs
// hvcc in the build's bin directory; without it there is nothing to test.

#include <unistd.h>

#include "BWTestSupport.h"
#include "mach/HVMachPort.h"
#include "mach/HVMakeAlert.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVTask.h"

using namespace bwtest;

namespace {

// Delegate of the port in the test below. It keeps the decoded alerts in events, which the test
// polls to know when something has arrived.
class AlertRecorder : public HVObject {
  HV_CLASS(AlertRecorder, HVObject)
 public:
  void handleMachMessage(HVMachMessage* m) {
    std::vector<std::uint8_t> reply;
    // make_server decodes the message, hands events to the lambda and may fill in a reply; only a
    // filled one is sent back.
    make_server(m->bytes(), [&](const HVMakeEvent& e) { events.push_back(e); }, &reply);
    if (!reply.empty()) m->sendReply(reply);
  }
  std::vector<HVMakeEvent> events;
};

}  // namespace

HV_CLASS_DEFINE(AlertRecorder, {"handleMachMessage:", HVMethodOf(&AlertRecorder::handleMachMessage)})

TEST(MakeAlertBuild, AnErrorInASourceArrivesAsAMakeAlert) {
  std::string hvcc = HVPathByAppendingComponent(BW_BIN_DIR, "hvcc");
  if (!HVFileManager::defaultManager().isExecutableFileAtPath(hvcc)) GTEST_SKIP() << "no compiler driver at " << hvcc;
  ScratchDir tmp;
  std::string dir = tmp / "HelloC";
  ASSERT_TRUE(HVFileManager::defaultManager().copyPath(HVPathByAppendingComponent(BW_EXAMPLES_DIR, "HelloC"), dir));
  writeFile(dir + "/greet.c", "#include \"greet.h\"\n\nconst char *greeting(const char *who) {\n  return who +;\n}\n");
  ASSERT_EQ(run(quote(fileWriter()) + " -project " + quote(dir + "/BW.project") + " -makefile " + quote(dir + "/Makefile")).status, 0);

  std::string name = "MakeError-bwproject-" + std::to_string(::getpid());
  auto port = HVMachPort::port();
  auto recorder = HVMake<AlertRecorder>();
  port->setDelegate(recorder.get());
  // The name must be registered before make starts, because the build finds the port through
  // MAKEPORT. The process id in it keeps test runs going on at the same time apart.
  ASSERT_TRUE(port->registerName(name));
  port->addToRunLoop(HVRunLoop::currentRunLoop());
  auto task = HVMake<HVTask>();
  task->setLaunchPath("/bin/sh");
  // All output is thrown away, so the port is the only way the error can reach the test.
  task->setArguments({"-c", "cd " + quote(dir) + " && MAKEPORT=" + name + " make >/dev/null 2>&1"});
  task->launch();
  task->waitUntilExit();
  // Alerts may still be queued when the task has ended. This waits for the first, with 30 as the
  // limit, and runUntilIdle then takes in the rest, since the wanted alert need not come first.
  HVRunLoop::currentRunLoop()->runUntil([&] { return !recorder->events.empty(); }, 30);
  HVRunLoop::currentRunLoop()->runUntilIdle();
  port->invalidate();
  EXPECT_NE(task->terminationStatus(), 0);
  bool found = false;
  // Other alerts may arrive as well, so one match is enough. Only the last path component is
  // compared, as the file may come with its directory.
  for (const auto& e : recorder->events)
    found |= e.type == 0 && HVLastPathComponent(e.file) == "greet.c" && e.line == 4;
  EXPECT_TRUE(found) << recorder->events.size() << " alerts";
}
