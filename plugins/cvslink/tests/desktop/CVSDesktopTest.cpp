// End to end on an X server: Brimwork loads the cvs plug-in listed in its
// defaults; clicks on File and then on the CVS item open the plug-in's menu,
// which a screenshot shows beside the File menu.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testsupport/HVTestDesktop.h"
#include "testsupport/HVTestScreenshot.h"

namespace {

std::uint32_t pixelAt(const std::string& png, int x, int y) { return HVTestPicture(png).rgb(x, y); }

TEST(CVSDesktop, BrimworkShowsTheMenuTheCvsPlugInAdds) {
  HVTestDesktop d("cvs-desktop");
  ASSERT_FALSE(d.dir().empty());
  if (std::string why = d.start(); !why.empty()) GTEST_SKIP() << why;
  d.launch({std::string(BW_APP_DIR) + "/Brimwork", "-BundlesLoadedAtLaunch",
            "(\"" + std::string(BW_CVSLINK_BUNDLE) + "\")"});
  const std::string png = d.dir() + "/cvs-menu.png";
  auto shoot = [&] { return d.shoot("cvs-menu.png") > 4; };
  // The main menu is up once its File row is drawn.
  ASSERT_TRUE(HVTestWaitFor([&] { return shoot() && pixelAt(png, 40, 51) != pixelAt(png, 600, 700); }, 15, 0.25))
      << d.log();
  const std::uint32_t background = pixelAt(png, 296, 200);
  d.andWait([&] { d.click("", 40, 51); });    // File
  d.andWait([&] { d.click("", 150, 191); });  // its last item: the plug-in's CVS submenu
  ASSERT_TRUE(shoot());
  EXPECT_NE(pixelAt(png, 296, 200), background) << "the CVS menu is not beside the File menu";
  d.stopApp();
  std::string log = d.log();
  EXPECT_EQ(log.find("bundle"), std::string::npos) << log;
}

}  // namespace
