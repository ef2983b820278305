/*
 * Types into fields, a form and a table through the window server and checks how a text view lent
 * by the window edits their cells in place. The view sits inside the control being edited, and the
 * cell takes the text only when editing ends, by Return, Tab or a move of the focus. The fixture
 * joins two fields in a key loop, both reporting to one log and one action target, so the tests
 * can compare the editor's text, the cell's value, the order of delegate calls and the first
 * responder. The delegate can refuse the end, which must leave all of these as they were.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "panelor/HVEvent.h"
#include "panelor/HVPasteboard.h"
#include "panelor/controls/HVForm.h"
#include "panelor/controls/HVTableView.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVString.h"

namespace {
// Records what the fields tell their delegate, and may refuse the end.
class EditingLog : public HVObject, public HVControlTextDelegate {
  HV_CLASS(EditingLog, HVObject)
 public:
  std::vector<std::string> log;
  bool refuseEnd = false;
  // The tag tells the controls apart in the log: the fields have 1 and up, the form has 7.
  std::string name(HVControl* c) const { return c->tag() >= 0 ? std::to_string(c->tag()) : "?"; }
  void controlTextDidBeginEditing(HVControl* c, HVTextView*) override { log.push_back("begin " + name(c)); }
  bool controlTextShouldEndEditing(HVControl* c, HVTextView*) override {
    // Logged before the answer is given, so a refused attempt leaves an entry too.
    log.push_back("should end " + name(c));
    return !refuseEnd;
  }
  void controlTextDidEndEditing(HVControl* c, HVTextView* editor) override {
    log.push_back("end " + name(c) + " " + HVUTF8FromUTF16(editor->string()));
  }
};

// The action's target: the field's value when the action came.
class ValueTarget : public HVObject {
  HV_CLASS(ValueTarget, HVObject)
 public:
  std::vector<std::string> values;
  void entered(HVObject* sender) { values.push_back(static_cast<HVControl*>(sender)->stringValue()); }
};

// A window delegate with a field editor of its own for one field.
class EditorChooser : public HVObject, public HVWindowDelegate {
  HV_CLASS(EditorChooser, HVObject)
 public:
  // Weak, so the chooser does not keep the field alive.
  HVWeak<HVObject> special;
  HVRef<HVTextView> editor = HVMake<HVTextView>();
  EditorChooser() { editor->setFieldEditor(true); }
  HVView* windowWillReturnFieldEditor(HVWindow*, HVObject* client) override {
    // Null for any other client leaves the window's shared editor in use.
    return client == special.get() ? editor.get() : nullptr;
  }
};

class Table : public HVObject, public HVTableDataSource {
  HV_CLASS(Table, HVObject)
 public:
  std::vector<std::string> names{"ant", "bee", "cat"};
  int numberOfRowsInTableView(HVTableView*) override { return static_cast<int>(names.size()); }
  HVValue tableViewObjectValue(HVTableView*, HVTableColumn*, int row) override {
    return HVValue(names[static_cast<std::size_t>(row)]);
  }
  // The edited text comes back here when the cell's editing ends, which is how "bee" becomes
  // "bees" in names.
  void tableViewSetObjectValue(HVTableView*, const HVValue& v, HVTableColumn*, int row) override {
    names[static_cast<std::size_t>(row)] = v.stringValue();
  }
};
}  // namespace

HV_CLASS_DEFINE(EditingLog)
HV_CLASS_DEFINE(ValueTarget, {"entered:", HVMethodOf(&ValueTarget::entered)})
HV_CLASS_DEFINE(EditorChooser)
HV_CLASS_DEFINE(Table)

class FieldEditorTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The log and the target must exist before addField(), which hands both to each field.
    log = HVMake<EditingLog>();
    target = HVMake<ValueTarget>();
    first = addField(1, "alpha beta", 200);
    second = addField(2, "second", 160);
    // The two fields form a loop, so Tab leads from the first to the second and Shift-Tab back
    // again.
    first->setNextKeyView(second.get());
    second->setNextKeyView(first.get());
  }
  HVRef<HVTextField> addField(int tag, const std::string& text, double y) {
    auto f = HVMake<HVTextField>(HVMakeRect(10, y, 200, 22));
    f->setEditable(true);
    f->setBezeled(true);
    f->setStringValue(text);
    f->setTag(tag);
    f->setDelegate(log.get());
    f->setTarget(target.get());
    f->setAction("entered:");
    window->contentView()->addSubview(f);
    return f;
  }
  void keys(const std::vector<std::pair<std::string, unsigned>>& sequence) {
    // Each pair is the characters typed and the modifier flags. For a control key the letter is
    // found by adding 0x60: "\x05" gives 0x65, "e", and "\x0b" gives "k". Without the control flag
    // plain stays empty.
    for (const auto& [k, flags] : sequence) {
      // Control keys are bound by the letter typed with them.
      std::string plain = (flags & HVControlKeyMask) && k.size() == 1 ? std::string(1, char(k[0] + 0x60)) : "";
      server_->injectKeyDown(k, flags, plain);
    }
    app_->run();
  }
  // A missing editor gives a text that no case expects, so the comparison fails instead of the
  // test crashing.
  static std::string text(HVTextView* v) { return v ? HVUTF8FromUTF16(v->string()) : "<no editor>"; }

  HVRef<EditingLog> log;
  HVRef<ValueTarget> target;
  HVRef<HVTextField> first, second;
};

TEST_F(FieldEditorTest, KeysEditTheFieldThroughTheWindowsFieldEditor) {
  const unsigned ctl = HVControlKeyMask, alt = HVAlternateKeyMask;
  const unsigned arrow = HVFunctionKeyMask | HVNumericPadKeyMask;
  const std::string left = HVStringFromCharacter(HVLeftArrowFunctionKey);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, unsigned>> keys;
    std::string text;     // in the editor afterwards
    HVRange selection;    // in the editor afterwards
  };
  // Each case starts with all ten characters selected, and a selection of length 0 is the caret.
  // In the third, the caret goes to 10, back to 9, and "!" lands before the last "a", leaving the
  // caret at 10. In the seventh, a word back from 10 is 6, the start of "beta", and "_" moves the
  // caret to 7.
  const std::vector<Case> cases = {
      {"typing replaces the selected text", {{"x", 0}, {"y", 0}}, "xy", {2, 0}},
      {"an arrow ends the selection first", {{left, arrow}, {"<", 0}}, "<alpha beta", {1, 0}},
      {"to the end and back a character", {{"\x05", ctl}, {"\x02", ctl}, {"!", 0}}, "alpha bet!a", {10, 0}},
      {"to the start, forward, delete forward", {{"\x01", ctl}, {"\x06", ctl}, {"\x04", ctl}}, "apha beta", {1, 0}},
      {"kill to the end of the line", {{"\x01", ctl}, {"\x06", ctl}, {"\x0b", ctl}}, "a", {1, 0}},
      {"delete backward, twice", {{"\x05", ctl}, {"\x7f", 0}, {"\x08", ctl}}, "alpha be", {8, 0}},
      {"a word back, then type", {{"\x05", ctl}, {"b", alt}, {"_", 0}}, "alpha _beta", {7, 0}},
      {"Escape puts the field's text back", {{"x", 0}, {"\x1b", 0}}, "alpha beta", {10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ending the previous case's editing first lets the new value and the new selection start from
    // a clean session.
    window->makeFirstResponder(nullptr);
    first->setStringValue("alpha beta");
    ASSERT_TRUE(window->makeFirstResponder(first.get()));
    HVTextView* editor = first->currentEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(window->firstResponder(), editor);
    EXPECT_EQ(editor, window->fieldEditor(false, first.get()));
    EXPECT_EQ(editor->superview(), first.get());
    keys(c.keys);
    EXPECT_EQ(text(first->currentEditor()), c.text);
    EXPECT_EQ(editor->selectedRange(), c.selection);
    // While editing goes on the field answers with the editor's text, although its cell still
    // holds the old value.
    EXPECT_EQ(first->stringValue(), c.text);
  }
  // The cell keeps its value until editing ends.
  EXPECT_EQ(first->cell()->stringValue(), "alpha beta");
  // A field is one line: pasted line breaks become spaces.
  HVPasteboard::generalPasteboard()->declareTypes({HVStringPboardType}, nullptr);
  // The last case, Escape, left "alpha beta" with the caret at 10, so the paste is appended; the
  // final line break becomes a space as well.
  HVPasteboard::generalPasteboard()->setString("two\nlines\n");
  first->currentEditor()->paste(nullptr);
  EXPECT_EQ(first->stringValue(), "alpha betatwo lines ");
}

TEST_F(FieldEditorTest, ReturnSendsTheActionAndTabMovesToTheNextFieldSelected) {
  click(centre(first.get()));
  ASSERT_TRUE(first->isEditing());
  // The click may put the caret anywhere in the text, so Control-E moves it to the end before the
  // "!" is typed.
  keys({{"\x05", HVControlKeyMask}, {"!", 0}, {"\r", 0}});
  EXPECT_EQ(target->values, (std::vector<std::string>{"alpha beta!"}));
  EXPECT_EQ(first->cell()->stringValue(), "alpha beta!");
  // Editing goes on after Return, the caret at the end.
  ASSERT_TRUE(first->isEditing());
  // 11 is the length of "alpha beta!", so nothing is selected and the next key appends.
  EXPECT_EQ(first->currentEditor()->selectedRange(), HVMakeRange(11, 0));
  keys({{"?", 0}, {"\t", 0}});
  EXPECT_EQ(first->cell()->stringValue(), "alpha beta!?");
  EXPECT_FALSE(first->isEditing());
  ASSERT_TRUE(second->isEditing());
  HVTextView* editor = second->currentEditor();
  EXPECT_EQ(editor->superview(), second.get());
  // Arriving by Tab selects the whole text, the six characters of "second".
  EXPECT_EQ(editor->selectedRange(), HVMakeRange(0, 6));
  EXPECT_EQ(text(editor), "second");
  keys({{"\t", HVShiftKeyMask}});
  ASSERT_TRUE(first->isEditing());
  EXPECT_EQ(first->currentEditor()->selectedRange(), HVMakeRange(0, 12));
  // Beginning is logged at the first change, not when the field gets the focus. The first field
  // begins again after Return because "?" changes it, while the second, left untouched, is asked
  // and ended without ever beginning.
  EXPECT_EQ(log->log, (std::vector<std::string>{"begin 1", "should end 1", "end 1 alpha beta!", "begin 1",
                                                "should end 1", "end 1 alpha beta!?", "should end 2",
                                                "end 2 second"}));
}

TEST_F(FieldEditorTest, ARefusingDelegateKeepsTheEditor) {
  window->makeFirstResponder(first.get());
  keys({{"x", 0}});
  log->refuseEnd = true;
  // Neither Return, nor Tab, nor a click in the other field, nor ending
  // editing for the window ends it.
  keys({{"\r", 0}, {"\t", 0}});
  click(centre(second.get()));
  window->endEditingFor(first.get());
  EXPECT_TRUE(first->isEditing());
  EXPECT_FALSE(second->isEditing());
  EXPECT_EQ(window->firstResponder(), first->currentEditor());
  // A refused Return sends no action, and the cell below keeps its old value.
  EXPECT_TRUE(target->values.empty());
  EXPECT_EQ(first->cell()->stringValue(), "alpha beta");
  log->refuseEnd = false;
  // Another field starting editing ends the first, which keeps its text.
  click(centre(second.get()));
  EXPECT_FALSE(first->isEditing());
  EXPECT_TRUE(second->isEditing());
  EXPECT_EQ(first->cell()->stringValue(), "x");
  // The second field is being edited by now but has logged nothing, as no key has changed it.
  EXPECT_EQ(log->log.back(), "end 1 x");
}

TEST_F(FieldEditorTest, TheWindowDelegatesFieldEditorIsUsedForItsField) {
  auto chooser = HVMake<EditorChooser>();
  chooser->special = second.get();
  // The delegate is in place before any field gets the focus, so it is asked from the first editor
  // on.
  window->setDelegate(chooser.get());
  auto third = addField(3, "third", 120);
  window->makeFirstResponder(first.get());
  HVTextView* shared = first->currentEditor();
  ASSERT_TRUE(shared);
  window->makeFirstResponder(third.get());
  // Fields without an editor of their own pass the same one around.
  EXPECT_EQ(third->currentEditor(), shared);
  window->makeFirstResponder(second.get());
  EXPECT_EQ(second->currentEditor(), chooser->editor.get());
  EXPECT_EQ(window->firstResponder(), chooser->editor.get());
  EXPECT_EQ(text(chooser->editor.get()), "second");
  keys({{"z", 0}, {"\r", 0}});
  EXPECT_EQ(second->cell()->stringValue(), "z");
  EXPECT_EQ(target->values.back(), "z");
  // Changes are posted with the editor that made them.
  std::vector<HVObject*> editors;
  // Registered after the "z" and the Return, so only the "y" counts and exactly one editor is
  // expected.
  HVRef<HVObject> observer = HVNotificationCenter::defaultCenter()->addObserverForName(
      HVControlTextDidChangeNotification, HVValue(static_cast<HVObject*>(second.get())),
      [&](const HVNotification& n) { editors.push_back(n.userInfo().at("HVFieldEditor").objectAs<HVObject>().get()); });
  keys({{"y", 0}});
  EXPECT_EQ(editors, (std::vector<HVObject*>{chooser->editor.get()}));
  // The chooser is local to this test while the window belongs to the fixture, so the window must
  // let go of it first.
  window->setDelegate(nullptr);
}

TEST_F(FieldEditorTest, ASelectableFieldSelectsAndCopiesButDoesNotChange) {
  first->setEditable(false);
  first->setSelectable(true);
  first->selectText(nullptr);
  HVTextView* editor = first->currentEditor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->selectedRange(), HVMakeRange(0, 10));
  int beeps = server_->beepCount();
  keys({{"x", 0}, {"\x7f", 0}});
  // Each refused key beeps once, the typed letter as well as the delete.
  EXPECT_EQ(server_->beepCount() - beeps, 2);
  EXPECT_EQ(text(editor), "alpha beta");
  // Characters 6 to 9 of "alpha beta" are "beta".
  editor->setSelectedRange({6, 4});
  editor->copy(nullptr);
  EXPECT_EQ(HVPasteboard::generalPasteboard()->stringForType(HVStringPboardType).value_or(""), "beta");
  // Selecting the text of the field being edited selects all again.
  first->selectText(nullptr);
  EXPECT_EQ(editor->selectedRange(), HVMakeRange(0, 10));
}

TEST_F(FieldEditorTest, FormAndTableCellsEditInPlaceAndWriteBack) {
  auto form = HVMake<HVForm>(HVMakeRect(220, 150, 170, 60));
  form->addEntry("Name:");
  form->addEntry("Kind:");
  form->cellAtIndex(0)->setStringValue("old");
  form->setDelegate(log.get());
  form->setTag(7);
  window->contentView()->addSubview(form);
  form->selectTextAtIndex(0);
  HVTextView* editor = form->currentEditor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor, window->fieldEditor(false, form.get()));
  EXPECT_EQ(editor->selectedRange(), HVMakeRange(0, 3));
  keys({{"n", 0}, {"e", 0}, {"w", 0}});
  // The form's delegate may refuse as a field's does.
  log->refuseEnd = true;
  // The refused Tab must leave the first entry selected; the same key moves on once the delegate
  // agrees.
  keys({{"\t", 0}});
  EXPECT_EQ(form->indexOfSelectedItem(), 0);
  log->refuseEnd = false;
  keys({{"\t", 0}});
  EXPECT_EQ(form->cellAtIndex(0)->stringValue(), "new");
  EXPECT_EQ(form->indexOfSelectedItem(), 1);
  EXPECT_EQ(log->log.back(), "end 7 new");

  auto source = HVMake<Table>();
  auto table = HVMake<HVTableView>(HVMakeRect(10, 10, 200, 100));
  auto column = HVMake<HVTableColumn>("name");
  column->setWidth(150);
  column->setEditable(true);
  table->addTableColumn(column);
  table->setDataSource(source.get());
  window->contentView()->addSubview(table);
  // The column comes first and then the row, so this edits "bee", the second name.
  table->editColumn(0, 1);
  // The form's entry ended when the table's cell started editing.
  EXPECT_FALSE(form->currentEditor());
  editor = table->currentEditor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor, window->fieldEditor(false, table.get()));
  EXPECT_EQ(text(editor), "bee");
  // The "s" is added to "bee" rather than replacing it, so a table cell starts with its text
  // unselected. Return then gives the keyboard back to the table, where a field would go on
  // editing.
  keys({{"s", 0}, {"\r", 0}});
  EXPECT_EQ(source->names, (std::vector<std::string>{"ant", "bees", "cat"}));
  EXPECT_EQ(window->firstResponder(), table.get());
}

TEST_F(FieldEditorTest, ALineLongerThanTheFieldSlidesToShowTheCaret) {
  first->setStringValue(std::string(60, 'w') + "end");
  window->makeFirstResponder(first.get());
  HVTextView* editor = first->currentEditor();
  ASSERT_TRUE(editor);
  HVRect b = editor->bounds();
  auto under = [&](double x) { return editor->characterIndexForPoint({x, HVMidY(b)}); };
  // The text is 60 + 3 characters, and "!" makes it 64, so the last index is 63. Finding it at the
  // right edge, and an index above 0 at the left, shows that the line has slid.
  keys({{"\x05", HVControlKeyMask}, {"!", 0}});
  // The end shows at the field's right edge, the start is out of sight.
  EXPECT_GE(under(HVMaxX(b) - 2), 63u);
  EXPECT_GT(under(2), 0u);
  // Going to the start must slide the line back, so that index 0 is at the left edge again.
  keys({{"\x01", HVControlKeyMask}});
  EXPECT_EQ(under(2), 0u);
}
