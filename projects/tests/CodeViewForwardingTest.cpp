// What a code view in a project window passes on reaches the window: its
// panes, tear-off windows, panels and prompts, the index server, help mode
// and the find text.
#include <fstream>

#include "editor/CodeEditText.h"
#include "panelor/HVApplication.h"
#include "panelor/HVHelpManager.h"
#include "panelor/backend/headless/HVHeadlessServer.h"
#include "panelor/controls/HVButton.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVSavePanel.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVString.h"
#include "plinthar/HVRunLoop.h"
#include "projects/Editor+Forwarding.h"
#include "projects/Editor+Index.h"
#include "projects/FileEditor.h"
#include "projects/tests/ProjectTestSupport.h"

namespace {

// An index server that writes down what its sources are told.
class FakeSource : public HVObject {
  // Calls reach this class by selector, so it is an HVObject whose methods are registered in the
  // table below.
  HV_CLASS(FakeSource, HVObject)
 public:
  // The arguments arrive as one array and are kept whole, so a test can check their number as well
  // as each value.
  void contentsChanged(const HVArray& a) { told.push_back(a); }
  void loadInBackground(bool flag) { loads.push_back(flag); }
  std::vector<HVArray> told;
  std::vector<bool> loads;
};
// The selector strings are what callers send. The C++ method names may change freely, the strings
// may not.
HV_CLASS_DEFINE(FakeSource,
                {"fileContentsChangedTo:withModificationTime:reload:", HVMethodOf(&FakeSource::contentsChanged)},
                {"loadInBackground:", HVMethodOf(&FakeSource::loadInBackground)})

class FakeServer : public HVObject {
  HV_CLASS(FakeServer, HVObject)
 public:
  HVRef<HVObject> openProject(const std::string&) { return project; }
  // Notes the path when the first argument is a string and hands out the same source for every
  // file, so what any file is told ends up in one list.
  HVRef<HVObject> openSource(const HVArray& a) {
    if (!a.empty() && a[0].isString()) paths.push_back(a[0].stringValue());
    return source;
  }
  HVRef<HVObject> project = HVMake<HVObject>();
  HVRef<FakeSource> source = HVMake<FakeSource>();
  std::vector<std::string> paths;
};
HV_CLASS_DEFINE(FakeServer, {"openProject:", HVMethodOf(&FakeServer::openProject)},
                {"openSourceFor:inProject:", HVMethodOf(&FakeServer::openSource)})

class CodeViewForwardingTest : public ProjectTest {
 protected:
  // The base class goes first because sample() and openProject() work on what it sets up. The
  // later ASSERTs keep a test body from running with a null window or view.
  void SetUp() override {
    ProjectTest::SetUp();
    dir_ = sample("HelloC");
    editor_ = openProject(dir_);
    ASSERT_NE(editor_, nullptr);
    view_ = dynamic_cast<CodeEditText*>(editor_->openFileNamed(dir_ + "/main.c"));
    ASSERT_NE(view_, nullptr);
    ASSERT_EQ(view_->editor(), editor_);
  }
  void TearDown() override {
    // These hooks are set by single tests with lambdas that refer to the test's locals. Those are
    // gone by now, so the hooks are emptied before the base teardown runs.
    EditorFindText() = {};
    BWIndexServer().getQvServer = nullptr;
    ProjectTest::TearDown();
  }
  // Runs the event loop until the condition holds (the file commands wait for it).
  static bool until(const std::function<bool()>& condition) {
    // The limit of five seconds turns a command that never happens into a failed expectation
    // instead of a hang.
    return HVRunLoop::currentRunLoop()->runUntil(condition, 5.0);
  }
  // Sends the command; inside the prompt it opens, the prompt's window
  // title, then the prompt is cancelled.
  std::string promptTitleOf(void (CodeEditText::*command)(HVObject*)) {
    std::string title;
    bool done = false;
    // A named std::function, so that the lambda can post itself again. It refers to the locals
    // here, so the method must not return before it has run to its end; waiting for `done` sees to
    // that.
    std::function<void()> look = [&] {
      HVWindow* modal = HVApplication::sharedApplication()->modalWindow();
      // No prompt is up yet: look again on the next turn of the loop.
      if (!modal) return HVRunLoop::currentRunLoop()->perform(look);
      title = modal->title();
      // The title is read first, then the prompt is cancelled, so that the next command starts
      // with no modal window.
      editor_->cancelPrompt(nullptr);
      done = true;
    };
    (view_->*command)(nullptr);
    HVRunLoop::currentRunLoop()->perform(look);
    EXPECT_TRUE(until([&] { return done; }));
    return title;
  }

  std::string dir_;
  Editor* editor_ = nullptr;
  // The view of main.c in the window's first pane. It belongs to the window, as editor_ belongs to
  // the application; neither is owned here.
  CodeEditText* view_ = nullptr;
};

}  // namespace

// The steps build on each other: one pane becomes two, the lower one takes over, and a tear-off is
// then made from that survivor.
TEST_F(CodeViewForwardingTest, SplittingTakingOverAndNewWindowsReachTheWindow) {
  ASSERT_EQ(editor_->numScrollViews(), 1);
  view_->splitIntoTwo(nullptr);
  ASSERT_EQ(editor_->numScrollViews(), 2);
  auto* lower = dynamic_cast<CodeEditText*>(editor_->textViewAt(1));
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->document(), view_->document()) << "the new pane shows the same file";
  // An empty message means the split was not refused; compare the text a tear-off window shows
  // below.
  EXPECT_EQ(view_->messageText(), "");

  // After this the pane of view_ is no longer in the window, so the rest of the test works with
  // `lower` alone.
  lower->takeOver(nullptr);
  ASSERT_EQ(editor_->numScrollViews(), 1);
  EXPECT_EQ(editor_->textViewAt(0), lower) << "the pane that asked keeps the window";

  lower->newWindow(nullptr);
  ASSERT_EQ(editor_->tornOffWindows().size(), 1u);
  // The code view of a tear-off sits inside a scroll view, which is the first subview of the
  // window's content view.
  auto* scroll = dynamic_cast<HVScrollView*>(editor_->tornOffWindows()[0]->contentView()->subviews().front().get());
  ASSERT_NE(scroll, nullptr);
  auto* torn = dynamic_cast<CodeEditText*>(scroll->documentView());
  ASSERT_NE(torn, nullptr);
  EXPECT_EQ(torn->document(), lower->document());
  // A tear-off window has no panes to split or take over.
  torn->splitIntoTwo(nullptr);
  EXPECT_EQ(torn->messageText(), "This operation is not supported in a \"tear off\" window.");
  EXPECT_EQ(editor_->numScrollViews(), 1);
}

TEST_F(CodeViewForwardingTest, TheBufferListAndTheFilePromptsComeFromTheWindow) {
  // The null here is what gives the later check its meaning: the command itself brought the
  // panel's driver into being.
  ASSERT_EQ(editor_->projectEditor()->driverForTool(2, false), nullptr);
  view_->showBufferList(nullptr);
  EXPECT_NE(editor_->projectEditor()->driverForTool(2, false), nullptr) << "the window's open-files panel";

  // Each call cancels its prompt before it returns, so the four commands can follow one another.
  EXPECT_EQ(promptTitleOf(&CodeEditText::openFileCommand), "Open File or Project");
  EXPECT_EQ(promptTitleOf(&CodeEditText::switchFileCommand), "View file");
  EXPECT_EQ(promptTitleOf(&CodeEditText::killBuffer), "Close file");
  EXPECT_EQ(promptTitleOf(&CodeEditText::insertFileCommand), "Insert File");
}

TEST_F(CodeViewForwardingTest, SaveAllModifiedAsksThroughThePanelOnlyWithSomethingToSave) {
  struct Asked {
    BWModifiedFiles* delegate;
    std::string verb;
    bool strict;
  };
  std::vector<Asked> asked;
  auto old = BWDocuments().runSaveModified;
  // Takes the place of the panel: it notes who asks and how, and answers 1 without showing
  // anything.
  BWDocuments().runSaveModified = [&](BWModifiedFiles* d, HVObject*, const std::string& verb, bool strict) {
    asked.push_back({d, verb, strict});
    return 1;
  };
  view_->saveAllModifiedQ(nullptr);
  // The condition is never true, so the loop runs for the whole 0.2 seconds. The command works
  // through the loop, and a check made at once would prove nothing.
  HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.2);
  EXPECT_TRUE(asked.empty()) << "nothing is edited";

  ASSERT_TRUE(type(view_, 0, u"/* edited */\n"));
  // Both calls are made before the loop runs again, so the second finds the first still waiting.
  view_->saveAllModifiedQ(nullptr);
  view_->saveAllModifiedQ(nullptr);
  EXPECT_TRUE(until([&] { return !asked.empty(); }));
  // Time for a second question to turn up, if there were one, before the count is taken.
  HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.2);
  // Put back before the ASSERT, which would leave the function at once with a hook that refers to
  // `asked`.
  BWDocuments().runSaveModified = old;
  ASSERT_EQ(asked.size(), 1u) << "a burst asks once";
  // The project window is the delegate, not the controller. The cast gives the address of that
  // base class within the editor, which is what the hook received.
  EXPECT_EQ(asked[0].delegate, static_cast<BWModifiedFiles*>(editor_));
  EXPECT_EQ(asked[0].verb, "");
  EXPECT_FALSE(asked[0].strict);
}

TEST_F(CodeViewForwardingTest, ARevertedFileIsReadAgainByTheIndexServer) {
  auto server = HVMake<FakeServer>();
  // Hands out a plain pointer; the test's own reference keeps the server alive while the hook is
  // used.
  BWIndexServer().getQvServer = [&](bool) -> HVObject* { return server.get(); };
  // Before the window's project is open at the server nothing is told.
  ASSERT_TRUE(type(view_, 0, u"x"));
  // The alert script is empty, so the default button is answered and the revert goes ahead. The
  // server hears nothing, because the project has not been opened there.
  view_->revert(nullptr);
  EXPECT_TRUE(server->source->told.empty());

  // Called for its effect: with true it opens the window's project at the server, which the notes
  // checked below depend on.
  ASSERT_NE(EditorIndex::forEditor(editor_)->getQvProject(true), nullptr);
  putDefaultBoolValue("UpdateOnSave", true);
  ASSERT_TRUE(type(view_, 0, u"x"));
  alerts().script = {HVAlertAlternateReturn};  // Cancel: nothing reverted, nothing told
  view_->revert(nullptr);
  EXPECT_TRUE(server->source->told.empty());
  // The single scripted answer was used up by the cancelled revert, so this one gets the default
  // button and really reverts.
  view_->revert(nullptr);
  // Exactly one note: none from the cancelled revert and no repeat from the one that went through.
  ASSERT_EQ(server->source->told.size(), 1u);
  EXPECT_EQ(server->paths.back(), dir_ + "/main.c");
  const HVArray& told = server->source->told[0];
  ASSERT_EQ(told.size(), 3u);
  EXPECT_TRUE(told[0].isNone()) << "the server reads the file itself";
  EXPECT_GT(told[1].doubleValue(), 0) << "the file's modification time";
  EXPECT_TRUE(told[2].boolValue());
}

TEST_F(CodeViewForwardingTest, AModuleSourceTheIndexHasNotSeenIsReadWhenItOpensInAnIndexedProject) {
  auto server = HVMake<FakeServer>();
  BWIndexServer().getQvServer = [&](bool) -> HVObject* { return server.get(); };
  EditorIndex* index = EditorIndex::forEditor(editor_);
  ASSERT_NE(index->getQvProject(true), nullptr);
  // The lambda refers to this variable, so each row sets the file's index state just by assigning
  // it.
  int fileState = 0;
  editor_->setFileIndexStateSource([&](FileEditor*) { return fileState; });
  struct Case {
    // A file is read only with project state 2, file state 0 and a module source's suffix, in
    // which case counts: Big.C is read, calc.CPP is not. With calc.c, {2, 0} reads, while {2, 1}
    // and {3, 0} do not.
    int projectState, fileState;
    const char* name;
    bool read;
  } cases[] = {
      {2, 0, "calc.c", true},    {2, 0, "Shape.m", true},    {2, 0, "view.cpp", true}, {2, 0, "Big.C", true},
      {2, 0, "calc.h", false},   {2, 0, "calc.CPP", false},  {2, 0, "notes.txt", false}, {2, 0, "Makefile", false},
      {2, 1, "calc.c", false},   {2, 2, "calc.c", false},    {2, 3, "calc.c", false},
      {0, 0, "calc.c", false},   {1, 0, "calc.c", false},    {3, 0, "calc.c", false},
  };
  for (const Case& c : cases) {
    std::string path = file(c.name, "int x;\n");
    auto* doc = dynamic_cast<FileEditor*>(controller_->findOrCreateEditorForFile(path));
    ASSERT_NE(doc, nullptr) << c.name;
    index->setIndexingState(c.projectState);
    fileState = c.fileState;
    // Cleared right before the step under test, so that only what editFile() causes is counted.
    // calc.c comes back in several rows, and its first read must not show up in them.
    server->source->loads.clear();
    server->paths.clear();
    EXPECT_NE(editor_->editFile(doc), nullptr) << c.name;
    // A read is exactly one loadInBackground: with false, thus the list {false}; otherwise the
    // list stays empty.
    EXPECT_EQ(server->source->loads, c.read ? std::vector<bool>{false} : std::vector<bool>{})
        << c.name << " project " << c.projectState << " file " << c.fileState;
    if (c.read) {
      EXPECT_EQ(server->paths, std::vector<std::string>{path});
    }
  }
  // The last row leaves the project in state 3; it goes back to 0 before the teardown.
  index->setIndexingState(0);
}

TEST_F(CodeViewForwardingTest, HelpModeReachesTheCodeViewsOfSourceFiles) {
  auto* text = dynamic_cast<CodeEditText*>(controller_->openFileNamed(file("notes.txt", "plain words\n")));
  ASSERT_NE(text, nullptr);
  // Sent by selector to the project window, which passes the mode on to its code views.
  editor_->perform("setAutofocusMode:", HVValue(true));
  EXPECT_TRUE(view_->tracksMouseForHelp());
  EXPECT_FALSE(text->tracksMouseForHelp()) << "not a source file";
  editor_->perform("setAutofocusMode:", HVValue(false));
  EXPECT_FALSE(view_->tracksMouseForHelp());
}

TEST_F(CodeViewForwardingTest, TheContextHelpButtonRunsHelpModeInEveryWindowUntilEscapeOrAClick) {
  HVHeadlessServer* server = fixture_->server();
  // A second project window, to show that the mode belongs to the whole application and not to the
  // window whose button was clicked.
  Editor* second = openProject(sample("CalcCxx"));
  ASSERT_NE(second, nullptr);
  HVWindow* window = editor_->window();
  window->makeKeyAndOrderFront(nullptr);
  int n = window->windowNumber();
  auto middle = [](HVView* v) {
    // The visible part, not the bounds: a text view can be larger than its scroll view, and the
    // middle of its bounds might then lie out of sight.
    HVRect r = v->visibleRect();
    return v->convertPointToView({HVMidX(r), HVMidY(r)}, nullptr);
  };
  auto click = [&](HVView* v) {
    // Press and release are both queued before the loop runs, so whatever tracks the press finds
    // the release waiting.
    server->injectMouse(n, HVEventType::LeftMouseDown, middle(v));
    server->injectMouse(n, HVEventType::LeftMouseUp, middle(v));
    app_->run();
  };
  HVButton* button = editor_->helpContextButton();
  ASSERT_NE(button, nullptr);
  ASSERT_NE(second->helpContextButton(), nullptr);

  click(button);
  EXPECT_TRUE(HVHelpManager::isContextHelpModeActive());
  EXPECT_EQ(button->state(), 1);
  EXPECT_EQ(second->helpContextButton()->state(), 1) << "every project window shows the mode";
  EXPECT_TRUE(view_->tracksMouseForHelp());
  // The mouse entering the code view brings its window forward with the view taking the keys.
  second->window()->makeKeyAndOrderFront(nullptr);
  // Together with the other window being key, this makes sure that the two checks below can only
  // pass through the mouse entering the view.
  window->makeFirstResponder(nullptr);
  // The mouse first rests outside the code view, so the next move is a true entry into it.
  server->injectMouse(n, HVEventType::MouseMoved, middle(editor_->statusField()));
  server->injectMouse(n, HVEventType::MouseMoved, middle(view_));
  app_->run();
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_EQ(window->firstResponder(), view_);

  // The Escape character.
  server->injectKey("\x1b");
  app_->run();
  EXPECT_FALSE(HVHelpManager::isContextHelpModeActive());
  EXPECT_EQ(button->state(), 0);
  EXPECT_EQ(second->helpContextButton()->state(), 0);
  EXPECT_FALSE(view_->tracksMouseForHelp());

  // A click anywhere ends it as well, and goes no further.
  click(button);
  ASSERT_TRUE(HVHelpManager::isContextHelpModeActive());
  // A known caret at the start; a click that got through to the middle of the view could move it.
  view_->setSelectedRange(HVRange{0, 0});
  click(view_);
  EXPECT_FALSE(HVHelpManager::isContextHelpModeActive());
  EXPECT_EQ(button->state(), 0);
  EXPECT_EQ(view_->selectedRange().location, 0u) << "the click placed no caret";
  EXPECT_FALSE(view_->tracksMouseForHelp());
}

TEST_F(CodeViewForwardingTest, TheExpressionUnderTheMouseBecomesTheFindTextThroughTheFindSide) {
  std::vector<std::pair<std::string, char>> asked;
  std::vector<std::string> findTexts;
  // Without the find side nothing happens.
  view_->setString(u"// é\n[obj tell:x]\n");
  // The first line is 5 UTF-16 units long with its line break, and the expression takes the 12
  // after it. In UTF-8 the é has two bytes, so counting bytes would start at the line break and
  // lose the closing bracket.
  view_->setSelectedRange(HVRange{5, 12});
  view_->whatIs3(nullptr);
  EXPECT_TRUE(findTexts.empty());

  // Notes the selection and the character before it, then returns the find text to use:
  // parentheses come back unchanged, everything else as a method name.
  EditorFindText().searchString = [&](const std::string& selection, char before) -> std::optional<std::string> {
    asked.emplace_back(selection, before);
    return selection == "(x)" ? "(x)" : "-tell:";
  };
  EditorFindText().setNewFindText = [&](const std::string& t) { findTexts.push_back(t); };
  view_->whatIs3(nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, "[obj tell:x]") << "positions count UTF-16 units after the é";
  // The character at position 4, just before the selection.
  EXPECT_EQ(asked[0].second, '\n');
  EXPECT_EQ(findTexts, (std::vector<std::string>{"-tell:"}));

  view_->setString(u"f(x)");
  // Selects "(x)", with the f before it.
  view_->setSelectedRange(HVRange{1, 3});
  view_->whatIs3(nullptr);
  // Still the one text from before: the answer "(x)" never reached setNewFindText.
  EXPECT_EQ(findTexts.size(), 1u) << "an expression in parentheses is not taken";
}

// Saving a copy from the code view: the copy holds the edited text, the
// document keeps its name and stays edited; a cancelled panel or a copy that
// cannot be written answers false.
TEST_F(CodeViewForwardingTest, ACopySavedFromTheViewLeavesTheDocumentAsItWas) {
  auto* doc = dynamic_cast<FileEditor*>(view_->document());
  ASSERT_NE(doc, nullptr);
  std::string original = doc->fileName();
  view_->setSelStartEnd(0, 0);
  view_->insertText(std::string("/* copy */"));
  ASSERT_TRUE(doc->docEdited());
  // A folder under the name chosen in the third case, so that writing the copy must fail there.
  ASSERT_TRUE(HVFileManager::defaultManager().createDirectoryAtPath(dir_ + "/adir", false));
  struct Case {
    std::string name;  // typed into the save panel; empty: Cancel
    bool answer;
  };
  for (const Case& c : std::vector<Case>{{"copy.c", true}, {"", false}, {"adir", false}}) {
    SCOPED_TRACE(c.name);
    bool seen = false;
    // Plays the user at the save panel: posts itself again until the panel is the modal window,
    // then cancels it or fills in the name and confirms.
    std::function<void()> answer = [&] {
      auto* panel = dynamic_cast<HVSavePanel*>(HVApplication::sharedApplication()->modalWindow());
      if (!panel) return HVRunLoop::currentRunLoop()->perform(answer);
      seen = true;
      if (c.name.empty()) return panel->cancel(nullptr);
      panel->setDirectory(dir_);
      panel->nameField()->setStringValue(c.name);
      panel->ok(nullptr);
    };
    // Posted before the command, unlike in promptTitleOf(): the command returns its answer only
    // after the panel has closed, so nothing placed after it could close the panel.
    HVRunLoop::currentRunLoop()->perform(answer);
    EXPECT_EQ(view_->perform("writeToFile:").boolValue(), c.answer);
    EXPECT_TRUE(seen);
    // Checked in every case, including the successful copy: the document neither takes the copy's
    // name nor counts as saved.
    EXPECT_EQ(doc->fileName(), original);
    EXPECT_TRUE(doc->docEdited());
  }
  // Read after all three cases, so it also shows that the cancelled and the failed one left the
  // first copy alone.
  std::ifstream copy(dir_ + "/copy.c", std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, HVUTF8FromUTF16(view_->textStorage()->string()));
  EXPECT_NE(written.find("/* copy */"), std::string::npos);
  EXPECT_TRUE(alerts_->saw("Unable to write file: " + dir_ + "/adir."));
  // The view's save: answers too, and the document is saved to its own name.
  EXPECT_TRUE(view_->perform("save:").boolValue());
  EXPECT_FALSE(doc->docEdited());
}
