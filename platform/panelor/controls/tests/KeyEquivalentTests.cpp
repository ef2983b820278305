/*
 * Sends single key presses to a window and checks which action messages come out and how many
 * beeps follow. SetUp fills the window with two buttons that have key equivalents, an editable
 * field and a three-row list; the buttons and the field report to one PanelActions, whose log is
 * what the test compares. The test walks a table over that one window: a pass clears the log,
 * prepares button, field and first responder, queues the key and then runs the application.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "panelor/HVEvent.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVTextField.h"

namespace {
class PanelActions : public HVObject {
  HV_CLASS(PanelActions, HVObject)
 public:
  std::vector<std::string> log;
  void ok(HVObject*) { log.push_back("ok:"); }
  void cancel(HVObject*) { log.push_back("cancel:"); }
  void entered(HVObject*) { log.push_back("entered:"); }
};
}  // namespace

// The strings here must match the action names handed out in SetUp, since a control names its
// action by string.
HV_CLASS_DEFINE(PanelActions, {"ok:", HVMethodOf(&PanelActions::ok)}, {"cancel:", HVMethodOf(&PanelActions::cancel)},
                {"entered:", HVMethodOf(&PanelActions::entered)})

// A panel-like window: OK answers Return, Cancel Escape, beside a field
// with an action and a list that takes arrow keys.
class KeyEquivalentTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    actions = HVMake<PanelActions>();
    ok = addButton("OK", "\r", "ok:", 300);
    cancel = addButton("Cancel", "\x1b", "cancel:", 200);
    field = HVMake<HVTextField>(HVMakeRect(10, 250, 200, 22));
    field->setEditable(true);
    field->setStringValue("name");
    field->setTarget(actions.get());
    field->setAction("entered:");
    window->contentView()->addSubview(field);
    list = HVMake<HVMatrix>(HVMakeRect(10, 100, 100, 60));
    list->setMode(HVMatrixMode::List);
    // With three rows and row 0 selected, a down arrow has somewhere to go: it ends on row 1,
    // which the last check of the test reads.
    list->renewRows(3, 1);
    list->selectCellAtRow(0, 0);
    window->contentView()->addSubview(list);
  }
  HVRef<HVButton> addButton(const std::string& title, const std::string& key, const char* action, double x) {
    auto b = HVMake<HVButton>(HVMakeRect(x, 10, 85, 26));
    b->setTitle(title);
    b->setKeyEquivalent(key);
    b->setTarget(actions.get());
    b->setAction(action);
    window->contentView()->addSubview(b);
    return b;
  }
  HVRef<PanelActions> actions;
  HVRef<HVButton> ok, cancel;
  HVRef<HVTextField> field;
  HVRef<HVMatrix> list;
};

// The first responder sees the key first; what it leaves goes to the
// buttons' key equivalents, and only a key nobody takes beeps.
TEST_F(KeyEquivalentTest, KeysTheFirstResponderLeavesPressTheButtons) {
  enum class First { Window, Field, List };
  struct Case {
    const char* what;
    First first;
    std::string key;
    unsigned flags;
    bool okEnabled;
    std::vector<std::string> log;
    int beeps;
    bool fieldHasAction = true;
  };
  const std::string down = HVStringFromCharacter(HVDownArrowFunctionKey);
  const unsigned arrow = HVFunctionKeyMask | HVNumericPadKeyMask;
  // Two of the field cases expect neither an action nor a beep: Escape, and Return with OK
  // disabled. There the field counts as having taken the key. The list's row is not reset between
  // cases, so a second arrow case would move on from row 1 and upset the final check.
  const std::vector<Case> cases = {
      {"Return, no first responder", First::Window, "\r", 0, true, {"ok:"}, 0},
      {"Escape, no first responder", First::Window, "\x1b", 0, true, {"cancel:"}, 0},
      {"a key no button has", First::Window, "x", 0, true, {}, 1},
      {"Command-Return is not plain Return", First::Window, "\r", HVCommandKeyMask, true, {}, 1},
      {"Return with OK disabled", First::Window, "\r", 0, false, {}, 1},
      {"Return in an editing field", First::Field, "\r", 0, true, {"entered:"}, 0},
      {"Escape in an editing field", First::Field, "\x1b", 0, true, {}, 0},
      {"Return in a field without an action", First::Field, "\r", 0, true, {"ok:"}, 0, false},
      {"the same with OK disabled", First::Field, "\r", 0, false, {}, 0, false},
      {"Return in a list", First::List, "\r", 0, true, {"ok:"}, 0},
      {"Escape in a list", First::List, "\x1b", 0, true, {"cancel:"}, 0},
      {"an arrow in a list", First::List, down, arrow, true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    actions->log.clear();
    ok->setEnabled(c.okEnabled);
    // Set on each pass, because the cases share one field and would otherwise inherit the state of
    // the case before.
    field->setAction(c.fieldHasAction ? "entered:" : "");
    HVResponder* first = c.first == First::Field  ? static_cast<HVResponder*>(field.get())
                         : c.first == First::List ? static_cast<HVResponder*>(list.get())
                                                  : nullptr;
    ASSERT_TRUE(window->makeFirstResponder(first));
    // The count runs on from case to case, so the difference is what belongs to this key.
    int beeps = server_->beepCount();
    server_->injectKeyDown(c.key, c.flags);
    // Injecting the key just queues it; the window handles it during run(), so the checks have to
    // come after.
    app_->run();
    EXPECT_EQ(actions->log, c.log);
    EXPECT_EQ(server_->beepCount() - beeps, c.beeps);
  }
  // The arrow moved the list's selection: the list kept that key.
  EXPECT_EQ(list->selectedRow(), 1);
}
