/*
 * Exercises text editing in HVTextField through real key and mouse events. Focusing an editable
 * field brings up an editor, which becomes the window's first responder in the field's place, so
 * the tests look at currentEditor() for the caret and at the field for its value. FieldWatcher
 * logs the editing notices and can veto the end of editing. Injected keys take effect only when
 * app_->run() handles them, so checks come after it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ControlsTestSupport.h"
#include "panelor/controls/HVTextField.h"

namespace {
class FieldWatcher : public HVObject, public HVControlTextDelegate {
  HV_CLASS(FieldWatcher, HVObject)
 public:
  std::vector<std::string> log;
  bool refuseEnd = false;
  void controlTextDidBeginEditing(HVControl*, HVTextView*) override { log.push_back("begin"); }
  void controlTextDidChange(HVControl* f, HVTextView*) override { log.push_back("change " + f->stringValue()); }
  // While refuseEnd is set, this veto keeps the editor open and the focus where it is.
  bool controlTextShouldEndEditing(HVControl*, HVTextView*) override { return !refuseEnd; }
  void controlTextDidEndEditing(HVControl* f, HVTextView*) override { log.push_back("end " + f->stringValue()); }
};
}  // namespace

HV_CLASS_DEFINE(FieldWatcher)

class TextFieldTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    field = HVMake<HVTextField>(HVMakeRect(10, 10, 200, 22));
    field->setEditable(true);
    field->setBezeled(true);
    field->setStringValue("abc");
    field->setTarget(recorder.get());
    field->setAction("clicked:");
    watcher = HVMake<FieldWatcher>();
    field->setDelegate(watcher.get());
    window->contentView()->addSubview(field);
  }
  HVRef<HVTextField> field;
  HVRef<FieldWatcher> watcher;
};

TEST_F(TextFieldTest, TypingEditsAtTheCaretAndReturnSendsTheAction) {
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  ASSERT_TRUE(field->isEditing());
  EXPECT_EQ(window->firstResponder(), field->currentEditor());
  // Focusing the field selects all its text, so without this the first key would replace "abc"
  // instead of adding to it.
  field->currentEditor()->setSelectedRange({3, 0});
  server_->injectKeyDown("d");
  server_->injectKeyDown(HVStringFromCharacter(HVLeftArrowFunctionKey), HVFunctionKeyMask | HVNumericPadKeyMask);
  server_->injectKeyDown(HVStringFromCharacter(HVLeftArrowFunctionKey), HVFunctionKeyMask | HVNumericPadKeyMask);
  server_->injectKeyDown("\x7f");  // delete backwards: removes "b"
  server_->injectKeyDown("\xC3\xA9");  // é, two bytes
  app_->run();
  // The text goes from "abcd" with the caret at 4, back to 2, to "acd" at 1, then to "aécd" at 2:
  // the caret counts é as one, not as two bytes. The literal is split because the c after \xA9
  // would otherwise be read as another hex digit.
  EXPECT_EQ(field->stringValue(), "a\xC3\xA9" "cd");
  EXPECT_EQ(field->currentEditor()->selectedRange(), HVMakeRange(2, 0));
  server_->injectKeyDown("\x7f");  // removes the whole é
  server_->injectKeyDown("\r");
  app_->run();
  EXPECT_EQ(field->stringValue(), "acd");
  // Only Return sends the action; the edits before it send none.
  ASSERT_EQ(recorder->senders.size(), 1u);
  EXPECT_EQ(recorder->senders[0], field.get());
  EXPECT_EQ(field->cell()->stringValue(), "acd");
  EXPECT_EQ(watcher->log.front(), "begin");
}

TEST_F(TextFieldTest, TabEndsEditingAndMovesOnUnlessTheDelegateRefuses) {
  auto next = HVMake<HVTextField>(HVMakeRect(10, 40, 200, 22));
  next->setEditable(true);
  window->contentView()->addSubview(next);
  field->setNextKeyView(next.get());
  // Becoming first responder selects the text: typing replaces it.
  window->makeFirstResponder(field.get());
  watcher->refuseEnd = true;
  server_->injectKeyDown("x");
  // The refused Tab must not land in the text either: the value is still "x" at the end.
  server_->injectKeyDown("\t");
  app_->run();
  EXPECT_TRUE(field->isEditing());
  EXPECT_EQ(window->firstResponder(), field->currentEditor());
  watcher->refuseEnd = false;
  server_->injectKeyDown("\t");
  app_->run();
  EXPECT_TRUE(next->isEditing());
  EXPECT_EQ(window->firstResponder(), next->currentEditor());
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(field->stringValue(), "x");
  EXPECT_EQ(watcher->log.back(), "end x");
  // Shift-Tab goes back.
  server_->injectKeyDown("\t", HVShiftKeyMask, "\t");
  app_->run();
  EXPECT_TRUE(field->isEditing());
}

TEST_F(TextFieldTest, NotEditableFieldsTakeNoTextAndSizeToFit) {
  field->setEditable(false);
  field->setSelectable(false);
  // Passes whether the window refuses the focus or grants it without starting an edit.
  EXPECT_FALSE(window->makeFirstResponder(field.get()) && field->isEditing());
  field->setStringValue("a rather longer label");
  field->setBezeled(false);
  field->sizeToFit();
  HVSize s = field->frame().size;
  EXPECT_NEAR(s.width, std::ceil(field->font()->widthOfString("a rather longer label")) + 4, 0.5);
  EXPECT_NEAR(s.height, std::ceil(field->font()->lineHeight()), 0.5);
}

TEST_F(TextFieldTest, ClickPlacesTheCaretNearestTheClick) {
  field->setStringValue("wwww");
  // Editing starts with all the text selected, so the click also has to turn that selection into a
  // caret.
  window->makeFirstResponder(field.get());
  double w = field->font()->widthOfString("ww");
  HVRect inner = field->textFieldCell()->drawingRectForBounds(field->bounds());
  // The x lies 1 point past the second "w", counting a 2-point inset before the text, so position
  // 2 is the nearest. The y of 11 is half the field's height.
  HVPoint p = field->convertPointToView({inner.origin.x + 2 + w + 1, 11}, nullptr);
  click(p);
  ASSERT_TRUE(field->isEditing());
  EXPECT_EQ(field->currentEditor()->selectedRange(), HVMakeRange(2, 0));
}
