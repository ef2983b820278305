// "Compare it in Juxtal" when an autosave file is offered: the file and its
// autosave copy go to Juxtal's comparison service and the file is not
// shown; without Juxtal the user is told and the file opens as it is.
#include <sys/time.h>

#include "core/BWJuxtalLink.h"
#include "juxtal/DiffControllerInterface.h"
#include "juxtal/FileSet.h"
#include "juxtal/JuxtalService.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVFormat.h"
#include "projects/tests/DocumentTestSupport.h"

namespace {

// Juxtal's comparison service as Brimwork sees it: it keeps each file set.
class RecordingJuxtal : public HVObject {
  HV_CLASS(RecordingJuxtal, HVObject)
 public:
  std::vector<HVValue> sets;
  void doDiff(const HVValue& args) { sets.push_back(args.at(0)); }
};
HV_CLASS_DEFINE(RecordingJuxtal, {"doDiffForFileSet:copyDelegate:", HVMethodOf(&RecordingJuxtal::doDiff)})

TEST_F(DocumentTest, ComparingAnAutosaveFileAsksJuxtal) {
  BWJuxtalLink& link = BWJuxtalLink::shared();
  link.setLauncher([] { return false; });
  link.setPause([](double) {});
  for (bool running : {true, false}) {
    SCOPED_TRACE(running ? "Juxtal running" : "no Juxtal");
    std::string path = file(running ? "a.c" : "b.c", "disk\n");
    std::string backup = FileEditor::autosavePathFor(path);
    HVFileManager::defaultManager().createDirectoryAtPath(autosaveDir(), true);
    writeFile(backup, "autosaved\n", 0600);
    struct timeval later[2] = {{::time(nullptr) + 5, 0}, {::time(nullptr) + 5, 0}};
    ::utimes(backup.c_str(), later);
    auto juxtal = HVMake<RecordingJuxtal>();
    auto service = HVMake<HVConnection>();
    if (running) {
      service->setRootObject(juxtal, &juxtal::juxtalRequestProtocol());
      ASSERT_TRUE(service->registerName(juxtal::kServiceName));
    }
    alerts().asked.clear();
    alerts().script = {HVAlertOtherReturn};  // "Compare it in Juxtal"
    HVTextView* view = open(path);
    if (running) {
      EXPECT_EQ(view, nullptr) << "the comparison is shown instead of the file";
      ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return !juxtal->sets.empty(); }, 5));
      EXPECT_EQ(juxtal::entryName(juxtal->sets[0], "fileA"), path);
      EXPECT_EQ(juxtal::entryName(juxtal->sets[0], "fileB"), backup);
      EXPECT_FALSE(alerts().saw("Unable to communicate with Juxtal."));
      service->invalidate();
    } else {
      EXPECT_TRUE(alerts().saw("Unable to communicate with Juxtal."));
      ASSERT_NE(view, nullptr) << "without Juxtal the file opens as it is";
      EXPECT_EQ(view->string(), u"disk\n");
    }
    EXPECT_EQ(readFile(backup), "autosaved\n") << "the autosave stays";
  }
}

}  // namespace
