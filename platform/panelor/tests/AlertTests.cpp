#include <gtest/gtest.h>

#include "PanelorTestSupport.h"
#include "dps/HVFont.h"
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

// A long title gets a button wide enough for it, and no two buttons overlap.
TEST_F(AlertTest, ButtonsHoldTheirTitlesSideBySide) {
  auto panel = HVAlertPanel::panelForRequest({"", "An auto-save file exists.", std::string("Use it"),
                                              std::string("Delete it"), std::string("Compare it in Juxtal")});
  const auto& buttons = panel->buttons();
  ASSERT_EQ(buttons.size(), 3u);
  auto font = HVFont::fontWithName("Helvetica", 12);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(buttons[i].title);
    EXPECT_GT(buttons[i].frame.size.width, font->widthOfString(buttons[i].title));
    EXPECT_GE(HVMinX(buttons[i].frame), 0);
    if (i > 0) {
      EXPECT_LE(HVMaxX(buttons[i].frame), HVMinX(buttons[i - 1].frame));
    }
  }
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

// Keys the alert's own view does not answer go to the panel's key handler:
// one it takes is heard by the alert object (bufferString:, while the
// program has added it) and not beeped at; one it leaves beeps as before.
// The alert object hears its panel stop being key when the session ends.
TEST_F(AlertTest, KeysTheAlertDoesNotAnswerGoToThePanelsKeyHandler) {
  std::u16string heard;
  int resigned = 0;
  HVSetAlertAdditions({[&](const std::u16string& s) { heard += s; }, [&] { ++resigned; }});
  HVPanel::KeyHandler old = HVPanel::setKeyHandler([](HVPanel& panel, HVEvent& e) {
    HVObject* alert = panel.delegate();
    if (e.characters() != "a" || !alert || !alert->respondsToSelector("bufferString:")) return false;
    alert->perform("bufferString:", HVValue(e.characters()));
    return true;
  });
  auto panel = HVAlertPanel::panelForRequest({"", "Go on?", std::string("Go"), std::string("Stop"), std::nullopt});
  int beeps = server_->beepCount();
  HVRunLoop::currentRunLoop()->perform(
      [&] {
        for (const char* key : {"a", "b", "a", "\r"}) server_->injectKeyDown(key);
      },
      {HVModalPanelRunLoopMode});
  EXPECT_EQ(panel->runModal(), HVAlertDefaultReturn);
  EXPECT_EQ(heard, u"aa");
  EXPECT_EQ(server_->beepCount() - beeps, 1);  // for the b
  EXPECT_EQ(resigned, 1);
  HVSetAlertAdditions({});
  EXPECT_FALSE(panel->delegate()->respondsToSelector("bufferString:"));
  HVPanel::setKeyHandler(old);
}
