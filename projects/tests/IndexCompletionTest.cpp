// Wide completion in a file document against the real index server: the
// project's symbols complete in a file that does not hold them, and inside
// a message expression a method name completes one keyword at a time.
#include <filesystem>
#include <map>

#include "core/EditManager.h"
#include "core/services/BWIndexLinkServices.h"
#include "editor/GenericText.h"
#include "find/SelectorParsing.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVString.h"
#include "projects/Editor+Index.h"
#include "projects/tests/DocumentTestSupport.h"
#include "projects/tests/ProjectTestSupport.h"
#include "toolvane/QvClient.h"

namespace fs = std::filesystem;

namespace {

// Receives the index server's report that a project has loaded. Loading runs in the background, so
// the tests note the count, ask for the load and run the run loop until the count has risen.
class LoadWatcher : public HVObject {
  HV_CLASS(LoadWatcher, HVObject)
 public:
  void projectDidLoad(const HVValue&) { ++loaded; }
  int loaded = 0;
};

// A project window as the index link sees it, holding one index project.
class IndexedWindow : public HVObject, public BWIndexLinkWindow {
  // The document's window gets this object as its delegate, and completion reaches the index
  // project through getQvProject. Emptying project makes a window without an index, as the last
  // case of the first test does.
  HV_CLASS(IndexedWindow, HVObject)
 public:
  HVRef<HVObject> project;
  HVObject* getQvProject() override { return project.get(); }
  // Dropping the reference makes later calls of getQvProject answer null instead of an object
  // whose connection is gone.
  void senderIsInvalid(HVObject*) override { project.reset(); }
  void revert() override {}
  void sourceWillLoad(HVObject*) override {}
  void sourcesDidLoad(const HVArray&, const HVArray&) override {}
  void projectDidLoad(HVObject*, const HVArray&) override {}
};

}  // namespace

// The message name has two parts while the C++ method takes one value. The waits for loading
// depend on this entry, since nothing else raises the count.
HV_CLASS_DEFINE(LoadWatcher, {"projectDidLoad:withErrors:", HVMethodOf(&LoadWatcher::projectDidLoad)})
HV_CLASS_DEFINE(IndexedWindow)

class IndexCompletionTest : public DocumentTest {
 protected:
  // The environment has to be in place before connectToQvServer, which needs the server program
  // and its directories. A failed assertion here still leads to TearDown, so that method must cope
  // with a half-finished setup.
  void SetUp() override {
    DocumentTest::SetUp();
    std::string root = fixture_->home();
    fs::create_directories(root + "/run");
    // A runtime directory under XDG_RUNTIME_DIR has to be accessible to its owner alone.
    fs::permissions(root + "/run", fs::perms::owner_all);
    runtime_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", (root + "/run").c_str());
    cache_ = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", (root + "/cache").c_str());
    serverProgram_ = std::make_unique<ScopedEnv>("TOOLVANE_SERVER", BW_BIN_DIR "/toolvane-server");
    // Completion inside brackets needs the selector typed so far, and the documents ask for it
    // through this hook. TearDown takes it out again so that it does not reach into later tests.
    BWDocuments().selectorFromMessageExpression = [](const std::string& text, std::vector<int>* positions) {
      return SelectorParser::selectorFromMessageExpression(text, {}, nullptr, nullptr, positions);
    };
    server_ = connectToQvServer(watcher_.get(), "", 0, false);
    ASSERT_TRUE(server_);
    for (const char* name : {"ObjcZoo", "CShapes"}) {
      fs::copy(std::string(BW_INDEX_FIXTURES "/") + name, root + "/" + name, fs::copy_options::recursive);
      HVRef<HVObject> project = server_->perform("openProject:", HVValue(root + "/" + name)).object();
      ASSERT_TRUE(project) << name;
      // The count is read before the request and compared with "greater than", because the same
      // watcher serves both projects: the first load takes it from 0 to 1, the second has to wait
      // for 2.
      const int before = watcher_->loaded;
      project->perform("loadProjectDataInBackground::", HVValue::makeArray({true, true}));
      ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return watcher_->loaded > before; }, 60)) << name;
      projects_[name] = project;
    }
    window_->project = projects_["CShapes"];
  }
  // The order matters: the server is told to stop while the connection still exists, the run loop
  // gets a moment to handle the end of the link, and then the projects are released before the
  // connection they came through. The environment goes back after that, and the base fixture is
  // torn down last. server_ is null when a test has already dropped it or the connection failed.
  void TearDown() override {
    if (server_) server_->perform("shutdown:", HVValue());
    HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.2);
    window_->project.reset();
    projects_.clear();
    BWDocuments().selectorFromMessageExpression = nullptr;
    server_.reset();
    serverProgram_.reset();
    cache_.reset();
    runtime_.reset();
    DocumentTest::TearDown();
  }
  // A file outside the project with this text, in a window of the indexed
  // project, the caret at its end.
  GenericText* openInIndexedWindow(const std::string& text) {
    // Gives null when the file does not open as a text view, which each caller asserts against.
    // The delegate is replaced after opening, so a caller has to hand the window back to the
    // controller before the file is closed.
    auto* view = dynamic_cast<GenericText*>(open(file("other.c", text)));
    if (!view) return nullptr;
    view->window()->setDelegate(window_.get());
    view->setSel(static_cast<long>(view->string().size()));
    return view;
  }

  // The watcher is passed to the connection as a plain pointer. Declared first, it is destroyed
  // after server_.
  HVRef<LoadWatcher> watcher_ = HVMake<LoadWatcher>();
  HVRef<IndexedWindow> window_ = HVMake<IndexedWindow>();
  HVRef<HVDistantObject> server_;
  std::map<std::string, HVRef<HVObject>> projects_;
  std::unique_ptr<ScopedEnv> runtime_, cache_, serverProgram_;
};

// Each row opens other.c afresh with the typed text, runs one command and compares the whole text.
// The same "shape_ar" appears three times, so the rows differ only in the command or in whether
// the window has a project, which shows that both are needed.
TEST_F(IndexCompletionTest, ProjectSymbolsCompleteInAFileWithoutThem) {
  putDefaultBoolValue("caseInsensitiveCompletion", true);
  struct Case {
    const char* typed;
    const char* command;
    bool indexed;  // the window has its project open at the server
    const char* expected;
  } cases[] = {
      {"int n = shape_ar", "doCompletionWide:", true, "int n = shape_area"},
      {"int n = MAX_SH", "doCompletionWide:", true, "int n = MAX_SHAPES"},
      // case ignored, exact case first: shape_area and the others all match
      {"int n = SHAPE_ar", "doCompletionWide:", true, "int n = shape_area"},
      // a plain completion keeps to the words of the window
      {"int n = shape_ar", "complete:", true, "int n = shape_ar"},
      // no index project: nothing from the server
      {"int n = shape_ar", "doCompletionWide:", false, "int n = shape_ar"},
  };
  // Kept aside because the loop overwrites the window's project and the last row leaves it empty.
  HVRef<HVObject> project = window_->project;
  for (const Case& c : cases) {
    window_->project = c.indexed ? project : HVRef<HVObject>();
    GenericText* view = openInIndexedWindow(c.typed);
    ASSERT_NE(view, nullptr) << c.typed;
    view->doCommandBySelector(HVSelector(c.command));
    view->doCommandBySelector(HVSelector("moveToEndOfLine:"));  // ends the run
    EXPECT_EQ(HVUTF8FromUTF16(view->string()), c.expected) << c.typed << " " << c.command;
    // The controller must be the delegate again before it removes the file. The removal is needed
    // because the next row writes and opens the same path with other text.
    view->window()->setDelegate(controller_);
    ASSERT_TRUE(controller_->removeFileNamed(dir_ + "/other.c")) << c.typed;
  }
  window_->project = project;
}

// The rows show a method name going in by parts. For speakTimes:loudly:, "speakT" gives just
// "speakTimes:", and once the argument 3 and a space follow, the next keyword "loudly:" is offered
// even with nothing typed of it. The last row has a nested message as receiver, so the outer
// expression decides what completes.
TEST_F(IndexCompletionTest, InsideAMessageOneKeywordOfAMethodNameGoesIn) {
  window_->project = projects_["ObjcZoo"];
  struct Case {
    const char* typed;
    const char* expected;
  } cases[] = {
      {"[pet speakT", "[pet speakTimes:"},
      {"[pet speakTimes: 3 ", "[pet speakTimes: 3 loudly:"},
      {"[pet speakTimes: 3 lo", "[pet speakTimes: 3 loudly:"},
      {"[Animal animalWithL", "[Animal animalWithLegs:"},
      {"id a = [[Animal alloc] setL", "id a = [[Animal alloc] setLegs:"},
  };
  for (const Case& c : cases) {
    GenericText* view = openInIndexedWindow(c.typed);
    ASSERT_NE(view, nullptr) << c.typed;
    view->doCommandBySelector(HVSelector("doCompletionWide:"));
    view->doCommandBySelector(HVSelector("moveToEndOfLine:"));
    EXPECT_EQ(HVUTF8FromUTF16(view->string()), c.expected) << c.typed;
    view->window()->setDelegate(controller_);
    ASSERT_TRUE(controller_->removeFileNamed(dir_ + "/other.c")) << c.typed;
  }
}

// The window still holds its project object when the server stops, so the completion asks through
// a link that is already dead. The text must stay as it was, and "shape_area" then comes about by
// typing alone.
TEST_F(IndexCompletionTest, ADeadServerOffersNothingAndTheViewGoesOn) {
  GenericText* view = openInIndexedWindow("x = shape_ar");
  ASSERT_NE(view, nullptr);
  server_->perform("shutdown:", HVValue());
  HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.5);
  // With the reference gone TearDown does not send a second shutdown.
  server_.reset();
  view->doCommandBySelector(HVSelector("doCompletionWide:"));
  EXPECT_EQ(HVUTF8FromUTF16(view->string()), "x = shape_ar");
  view->insertText(std::string("ea"));
  EXPECT_EQ(HVUTF8FromUTF16(view->string()), "x = shape_area");
  view->window()->setDelegate(controller_);
}

// In a real project window the index is reached through the window's index
// side: a symbol of the project completes in a file of the window that does
// not hold it.
class ProjectWindowIndexCompletionTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    std::string root = fixture_->home();
    fs::create_directories(root + "/run");
    fs::permissions(root + "/run", fs::perms::owner_all);
    runtime_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", (root + "/run").c_str());
    cache_ = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", (root + "/cache").c_str());
    serverProgram_ = std::make_unique<ScopedEnv>("TOOLVANE_SERVER", BW_BIN_DIR "/toolvane-server");
    server_ = connectToQvServer(watcher_.get(), "", 0, false);
    ASSERT_TRUE(server_);
    // The project window gets its server through this hook, so it uses the connection made here
    // and loads are reported to watcher_. The lambda holds this test object, which is why TearDown
    // clears the hook first.
    BWIndexServer().getQvServer = [this](bool) -> HVObject* { return server_.get(); };
  }
  void TearDown() override {
    BWIndexServer().getQvServer = nullptr;
    if (server_) server_->perform("shutdown:", HVValue());
    HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.2);
    server_.reset();
    serverProgram_.reset();
    cache_.reset();
    runtime_.reset();
    ProjectTest::TearDown();
  }
  HVRef<LoadWatcher> watcher_ = HVMake<LoadWatcher>();
  HVRef<HVDistantObject> server_;
  std::unique_ptr<ScopedEnv> runtime_, cache_, serverProgram_;
};

TEST_F(ProjectWindowIndexCompletionTest, AProjectSymbolCompletesInAFileOfTheWindow) {
  putDefaultBoolValue("caseInsensitiveCompletion", true);
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  HVObject* project = EditorIndex::forEditor(editor)->getQvProject(true);
  ASSERT_NE(project, nullptr);
  const int before = watcher_->loaded;
  project->perform("loadProjectDataInBackground::", HVValue::makeArray({true, true}));
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return watcher_->loaded > before; }, 60));
  auto* view = dynamic_cast<GenericText*>(editor->openFileNamed(file("other.c", "const char *s = gree")));
  ASSERT_NE(view, nullptr);
  // The index is found through the window, so the file has to open in the project's window and not
  // in one of its own.
  ASSERT_EQ(view->window(), editor->window());
  view->setSel(static_cast<long>(view->string().size()));
  view->doCommandBySelector(HVSelector("doCompletionWide:"));
  view->doCommandBySelector(HVSelector("moveToEndOfLine:"));
  EXPECT_EQ(HVUTF8FromUTF16(view->string()), "const char *s = greeting");
  // The answer must be waiting before performClose, since closing the project window puts up an
  // alert and no user is there to answer it.
  alerts().script = {HVAlertAlternateReturn};
  editor->window()->performClose(nullptr);
}
