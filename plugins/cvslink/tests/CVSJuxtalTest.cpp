// Compare with the repository through Brimwork's link to Juxtal's
// comparison service (a stand-in service in the test's name directory).
#include <gtest/gtest.h>

#include "CVSTestSupport.h"
#include "core/BWJuxtalLink.h"
#include "juxtal/DiffControllerInterface.h"
#include "juxtal/FileSet.h"
#include "juxtal/JuxtalService.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVRunLoop.h"

namespace {

// Drives a Diff operation through BWJuxtalLink to a comparison service that lives in the test
// itself, behind a registered HVConnection. Each doDiff request stores its file set, its delegate
// and the text of fileB in three vectors that share an index. The test runs the loop until a
// request arrives, checks both sides, then sends the delegate the closing message and waits for
// the copy to disappear.
class Comparisons : public HVObject {
  HV_CLASS(Comparisons, HVObject)
 public:
  std::vector<HVValue> sets;
  std::vector<HVRef<HVDistantObject>> delegates;
  std::vector<std::string> copies;
  void doDiff(const HVValue& args) {
    sets.push_back(args.at(0));
    delegates.push_back(args.at(1).isObject() ? HVCast<HVDistantObject>(args.at(1).object()) : nullptr);
    // Read while the request is handled, because the file behind fileB is removed once the
    // comparison ends.
    copies.push_back(readFile(juxtal::entryName(args.at(0), "fileB")));
  }
};
HV_CLASS_DEFINE(Comparisons, {"doDiffForFileSet:copyDelegate:", HVMethodOf(&Comparisons::doDiff)})

TEST_F(CVSRepositoryTest, CompareWithTheRepositoryThroughJuxtalsService) {
  // Set before registerName, so that the name is registered in this test's directory and not in
  // the user's session.
  setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  auto juxtal = HVMake<Comparisons>();
  auto service = HVMake<HVConnection>();
  service->setRootObject(juxtal, &juxtal::juxtalRequestProtocol());
  ASSERT_TRUE(service->registerName(juxtal::kServiceName));
  BWJuxtalLink link;
  SCMController::sharedInstance().setComparisonOpener(
      [&](const std::string& a, const std::string& b, std::function<void()> done) {
        return link.compareFiles(a, b, std::move(done));
      });
  writeFile(at("b.c"), "edited b\n");
  ASSERT_TRUE(perform(SCMOperation::Diff, {at("b.c")})) << SCMController::sharedInstance().lastError();
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return juxtal->sets.size() == 1; }, 5));
  // fileA is the work file itself, now "edited b"; fileB is a separate file with the three lines
  // that SetUp imported.
  EXPECT_EQ(juxtal::entryName(juxtal->sets[0], "fileA"), at("b.c"));
  EXPECT_EQ(juxtal->copies[0], "line one of b.c\nline two\nline three\n");
  const std::string copy = juxtal::entryName(juxtal->sets[0], "fileB");
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(copy));
  // Juxtal's window closes: the repository copy goes.
  ASSERT_TRUE(juxtal->delegates[0]);
  juxtal->delegates[0]->sendOneWay(HVSelector("comparisonDidEnd:"), juxtal->sets[0]);
  EXPECT_TRUE(HVRunLoop::currentRunLoop()->runUntil(
      [&] { return !HVFileManager::defaultManager().fileExistsAtPath(copy); }, 5));
  service->invalidate();
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
