#include <gtest/gtest.h>

#include "PanelorTestSupport.h"
#include "panelor/HVAlertPanel.h"

class AlertTest : public PanelorTest {};

TEST_F(AlertTest, PanelAnswersWithTheButtonPressed) {
  HVAlertRequest request{"Save", "Save changes to main.c?", std::string("Save"), std::string("Don't Save"),
                         std::string("Cancel")};
  auto panel = HVAlertPanel::panelForRequest(request);
  ASSERT_EQ(panel->buttons().size(), 3u);
  EXPECT_EQ(panel->title(), "Save");
  // The user clicks the middle button.
  HVRect b = panel->buttons()[1].frame;
  server_->injectMouse(panel->windowNumber(), HVEventType::LeftMouseDown, {HVMidX(b), HVMidY(b)});
  EXPECT_EQ(panel->runModal(), HVAlertAlternateReturn);
  EXPECT_FALSE(panel->isVisible());
  ASSERT_TRUE(server_->writeWindowPNG(panel->windowNumber(), outputPath("alert.png")));
}

TEST_F(AlertTest, ReturnAnswersTheDefaultAndNoInputIsAnError) {
  auto panel = HVAlertPanel::panelForRequest({"", "Done.", std::nullopt, std::nullopt, std::nullopt});
  ASSERT_EQ(panel->buttons().size(), 1u);
  EXPECT_EQ(panel->buttons()[0].title, "OK");
  // The panel is key once its session starts, and then gets the key.
  HVRunLoop::currentRunLoop()->perform([&] { server_->injectKeyDown("\r"); }, {HVModalPanelRunLoopMode});
  EXPECT_EQ(panel->runModal(), HVAlertDefaultReturn);
  EXPECT_EQ(HVAlertPanel::panelForRequest({"", "Nobody answers", std::nullopt, std::nullopt, std::nullopt})->runModal(),
            HVAlertErrorReturn);
}

TEST_F(AlertTest, InstallsItselfOnlyWithoutAnotherHandler) {
  HVAlertHandler test = HVSetAlertHandler(nullptr);
  HVInstallAlertPanel();
  HVAlertHandler installed = HVSetAlertHandler(test);
  EXPECT_TRUE(static_cast<bool>(installed));
  HVInstallAlertPanel();  // a test handler is in place: it stays
  EXPECT_EQ(HVRunAlertPanel({"", "question", std::nullopt, std::nullopt, std::nullopt}), HVAlertDefaultReturn);
}

// The alert's own view takes Return and Escape: Escape answers the first
// button that is not the default, and beeps when there is none.
TEST_F(AlertTest, EscapeAnswersTheFirstOtherButton) {
  struct Case {
    std::optional<std::string> alternate;
    int answer;
    int beeps;
  };
  for (const Case& c : std::vector<Case>{{std::string("Cancel"), HVAlertAlternateReturn, 0},
                                         {std::nullopt, HVAlertErrorReturn, 1}}) {
    auto panel = HVAlertPanel::panelForRequest({"", "Quit?", std::string("Quit"), c.alternate, std::nullopt});
    int beeps = server_->beepCount();
    HVRunLoop::currentRunLoop()->perform([&] { server_->injectKeyDown("\x1b"); }, {HVModalPanelRunLoopMode});
    EXPECT_EQ(panel->runModal(), c.answer);
    EXPECT_EQ(server_->beepCount() - beeps, c.beeps);
  }
}
