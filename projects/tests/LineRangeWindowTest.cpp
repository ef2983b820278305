// The line-range and prompt windows of the controller.
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVForm.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVTextField.h"
#include "projects/tests/DocumentTestSupport.h"

namespace {
// Takes the place of a text view as the target of a range and keeps the last string it was sent.
class RangeTaker : public HVView {
  HV_CLASS(RangeTaker, HVView)
 public:
  using HVView::HVView;
  std::string got;
  // Without this the view could not become the main window's first responder, which is where the
  // range is sent.
  bool acceptsFirstResponder() const override { return true; }
  void setLineRangeFromString(const std::string& s) { got = s; }
};
}  // namespace
HV_CLASS_DEFINE(RangeTaker, {"setLineRangeFromString:", HVMethodOf(&RangeTaker::setLineRangeFromString)})

TEST_F(DocumentTest, TheLineRangeWindowShowsTheRangeAndGoesThere) {
  controller_->showLineNumberRange("12-14", false);
  HVForm* form = controller_->lineRangeForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->cellAtIndex(0)->stringValue(), "12-14");
  HVWindow* window = form->window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->frameAutosaveName(), "LineRangeWindow");

  // Auto-update needs the switch on and the window showing.
  controller_->lineRangeSwitch()->setState(1);
  EXPECT_TRUE(controller_->autoUpdateLineRange());
  // Stores the switch's state in the defaults. The sender is null, so the state is read from the
  // switch itself.
  controller_->autoupdateChangedState(nullptr);
  EXPECT_TRUE(isDefaultTrue("AutoUpdateLineRange"));
  // The switch is still on, so the false answer below comes from the hidden window alone.
  window->orderOut(nullptr);
  EXPECT_FALSE(controller_->autoUpdateLineRange());

  // The range goes to the main window's first responder; a click keeps the window.
  auto main = HVWindow::create(HVRect{{10, 10}, {200, 100}}, HVTitledWindowMask);
  auto taker = HVMake<RangeTaker>(HVRect{{0, 0}, {200, 100}});
  main->contentView()->addSubview(taker);
  main->makeKeyAndOrderFront(nullptr);
  main->makeFirstResponder(taker.get());
  controller_->showLineNumberRange("30", true);
  EXPECT_TRUE(window->isVisible());
  main->makeKeyAndOrderFront(nullptr);
  // Called directly, not from a key press. The range goes through and the window stays, unlike in
  // the Return test below.
  controller_->gotoLineRange(form);
  EXPECT_EQ(taker->got, "30");
  EXPECT_TRUE(window->isVisible()) << "no key event: the window stays";
}

// The text field is asked for again after the other two controls. Getting the same pointer shows
// that the accessors share one loaded window.
TEST_F(DocumentTest, ThePromptWindowLoadsOnceWithItsControls) {
  HVTextField* text = controller_->promptText();
  ASSERT_NE(text, nullptr);
  EXPECT_NE(controller_->promptTitle(), nullptr);
  EXPECT_NE(controller_->promptButtons(), nullptr);
  EXPECT_EQ(controller_->promptText(), text) << "loaded once";
  ASSERT_NE(text->window(), nullptr);
  EXPECT_EQ(text->window()->frameAutosaveName(), "PromptWindow");
}

// The same route as a click, but started by a real key event, which is what makes the window close
// afterwards.
TEST_F(DocumentTest, ReturnInTheRangeFieldGoesThereAndClosesTheWindow) {
  auto main = HVWindow::create(HVRect{{10, 10}, {200, 100}}, HVTitledWindowMask);
  auto taker = HVMake<RangeTaker>(HVRect{{0, 0}, {200, 100}});
  main->contentView()->addSubview(taker);
  main->makeKeyAndOrderFront(nullptr);
  main->makeFirstResponder(taker.get());
  // The true argument gives the range window the keyboard, so the Return reaches it although the
  // main window was key a moment before.
  controller_->showLineNumberRange("4-9", true);
  HVWindow* window = controller_->lineRangeForm()->window();
  ASSERT_TRUE(window->isVisible());
  // The key has to be queued before the application runs, as run is what delivers it.
  fixture_->server()->injectKeyDown("\r");
  app_->run();
  EXPECT_EQ(taker->got, "4-9");
  EXPECT_FALSE(window->isVisible());
}
