// End to end on an X server: Brimwork loads the cvs plug-in listed in its
// defaults; clicks on File and then on the CVS item open the plug-in's menu,
// which a screenshot shows beside the File menu.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testsupport/HVTestDesktopTest.h"
#include "testsupport/HVTestScreenshot.h"

namespace {

std::uint32_t pixelAt(const std::string& png, int x, int y) { return HVTestPicture(png).rgb(x, y); }

using CVSDesktop = HVTestDesktopTest;

TEST_F(CVSDesktop, BrimworkShowsTheMenuTheCvsPlugInAdds) {
  desktop.launch({std::string(BW_APP_DIR) + "/Brimwork", "-BundlesLoadedAtLaunch",
                  "(\"" + std::string(BW_CVSLINK_BUNDLE) + "\")"});
  const std::string png = desktop.dir() + "/cvs-menu.png";
  auto shoot = [&] { return desktop.shoot("cvs-menu.png") > 4; };
  // The main menu is up once its File row is drawn.
  ASSERT_TRUE(HVTestWaitFor([&] { return shoot() && pixelAt(png, 40, 51) != pixelAt(png, 600, 700); }, 15, 0.25))
      << desktop.log();
  const std::uint32_t background = pixelAt(png, 296, 200);
  desktop.andWait([&] { desktop.click("", 40, 51); });    // File
  desktop.andWait([&] { desktop.click("", 150, 191); });  // its last item: the plug-in's CVS submenu
  ASSERT_TRUE(shoot());
  EXPECT_NE(pixelAt(png, 296, 200), background) << "the CVS menu is not beside the File menu";
  desktop.stopApp();
  std::string log = desktop.log();
  EXPECT_EQ(log.find("bundle"), std::string::npos) << log;
}

}  // namespace
