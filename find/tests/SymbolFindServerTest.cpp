// The symbol find against the real index server and the fixture projects.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "find/EnclosingClass.h"
#include "find/SymbolFind.h"
#include "plinthar/HVRunLoop.h"
#include "toolvane/QvClient.h"
#include "toolvane/QvSymbolKind.h"

namespace fs = std::filesystem;
using namespace QvKind;

// The connection gets this object as its delegate. Its count is how the setup learns that a
// background load has ended, so it goes up whatever value comes with the call.
class FindTestDelegate : public HVObject {
  HV_CLASS(FindTestDelegate, HVObject)
 public:
  void projectDidLoad(const HVValue&) { ++done; }
  int done = 0;
};
HV_CLASS_DEFINE(FindTestDelegate, {"projectDidLoad:withErrors:", HVMethodOf(&FindTestDelegate::projectDidLoad)})

namespace {

// Notes the observer calls in the order they come, so a test can compare the whole course of a
// find with one list. The rows are copies and can be read after the find is gone.
struct Recorder : SymbolFindObserver {
  std::vector<std::string> events;
  std::vector<LFindResult> rows;
  bool finished = false;
  void addResult(const LFindResult& r) override {
    rows.push_back(r);
    events.push_back("row " + r.symbol().name);
  }
  void executionFinished() override {
    finished = true;
    events.push_back("finished");
  }
  void findFailed() override {
    // A failure is an end too; without this, run() would wait out its full limit.
    finished = true;
    events.push_back("failed");
  }
  void showMessage(const std::string& t) override { events.push_back("message " + t); }
  void alert(const std::string& t) override { events.push_back("alert " + t); }
};

}  // namespace

// Shares one server and two loaded projects among the tests, so the loading is done once per
// suite. run() asks for a new query each time, which keeps one find's query out of the next.
class SymbolFindServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the final name over the six X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/find-server-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::create_directories(root_ + "/run");
    // The XDG rules want a runtime directory that its owner alone can enter, mode 0700.
    fs::permissions(root_ + "/run", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    ::setenv("TOOLVANE_SERVER", BW_BIN_DIR "/toolvane-server", 1);
    // The projects are opened from a copy, so what is written beside them stays out of the
    // fixtures and goes away with root_.
    fs::copy(BW_INDEX_FIXTURES, root_ + "/projects",
             fs::copy_options::recursive);
    delegate_ = new HVRef<FindTestDelegate>(HVMake<FindTestDelegate>());
    // The variables above have to be set by now: a child process takes the environment as it is
    // when it starts.
    server_ = new HVRef<HVDistantObject>(connectToQvServer(delegate_->get(), "", 0, false));
    // On failure this leaves the setup with server_ pointing to an empty reference, the case the
    // teardown checks before it asks for a shutdown.
    ASSERT_TRUE(*server_);
    for (const char* p : {"CShapes", "ObjcZoo"}) {
      HVRef<HVObject> project = (*server_)->perform("openProject:", HVValue(root_ + "/projects/" + p)).object();
      // Read before the load is requested, so a load that ends during the call still counts as
      // done > before.
      const int before = (*delegate_)->done;
      project->perform("loadProjectDataInBackground::", HVValue::makeArray({true, true}));
      HVRunLoop::currentRunLoop()->runUntil([&] { return (*delegate_)->done > before; }, 60);
    }
  }
  static void TearDownTestSuite() {
    if (*server_) (*server_)->perform("shutdown:", HVValue());
    // The condition stays false, so the loop runs for the full 0.2 and can deliver what the
    // shutdown sets off.
    HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.2);
    // The connection was made with a bare pointer to the delegate, so its reference is dropped
    // before the delegate's.
    delete server_;
    delete delegate_;
    fs::remove_all(root_);
  }
  // Opens by the same path as the setup, which is how a test gets at the project loaded there.
  static HVRef<HVObject> project(const char* name) {
    return (*server_)->perform("openProject:", HVValue(root_ + "/projects/" + name)).object();
  }
  static HVRef<HVObject> newQuery() { return (*server_)->perform("newSymbolQuery").object(); }
  // Starts the find and turns the run loop until the recorder has seen an end, good or bad, or the
  // limit of 20 is reached. The results arrive through the loop, so execute() alone would not be
  // enough.
  static Recorder run(SymbolFind& find, HVObject* scope) {
    Recorder r;
    find.execute(scope, newQuery().get(), &r);
    HVRunLoop::currentRunLoop()->runUntil([&] { return r.finished; }, 20);
    return r;
  }

  static std::string root_;
  static HVRef<FindTestDelegate>* delegate_;
  static HVRef<HVDistantObject>* server_;
};
std::string SymbolFindServerTest::root_;
HVRef<FindTestDelegate>* SymbolFindServerTest::delegate_ = nullptr;
HVRef<HVDistantObject>* SymbolFindServerTest::server_ = nullptr;

// Whole event lists are compared, so an extra row, another order or a missing end fails too.
// "shape_area()" gives two rows, and adding "{}" cuts them to the one definition. A text with no
// name in it ends with a message and "finished", not "failed".
TEST_F(SymbolFindServerTest, QueriesInThePanelsLanguage) {
  auto shapes = project("CShapes");
  struct Case {
    const char* text;
    bool wholeWord;
    std::vector<std::string> events;
  } cases[] = {
      {"shape_area()", true, {"row shape_area", "row shape_area", "finished"}},
      {"shape_area(){}", true, {"row shape_area", "finished"}},
      // a prefix: every kind, in position order (shapes.c, then shapes.h)
      {"shape_", false, {"row shape_count", "row shape_area", "row shape_move", "row shape_kind", "row shape_count",
                         "row shape_area", "row shape_move", "finished"}},
      {"#MAX_SHAPES", true, {"row MAX_SHAPES", "finished"}},
      {".origin", true, {"row origin", "finished"}},
      {"side", true, {"finished"}},  // a local, and no position to see it from
      {"", true, {"message Type the name of a symbol to find.", "finished"}},
      {"-", true, {"message Type the name of a symbol to find.", "finished"}},
  };
  for (const Case& c : cases) {
    SymbolFind find;
    find.findText = c.text;
    find.wholeWord = c.wholeWord;
    auto r = run(find, shapes.get());
    EXPECT_EQ(r.events, c.events) << c.text;
  }
  // Members say what they belong to.
  SymbolFind member;
  member.findText = ".size";
  member.wholeWord = true;
  auto r = run(member, shapes.get());
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_TRUE(r.rows[0].isStructMember);
  EXPECT_EQ(r.rows[0].nameFromType(), "Struct Members");
}

// "side" gives no rows in the table of the test before; here it does, because the find is told a
// place from which the local is visible.
TEST_F(SymbolFindServerTest, LocalsFromAPositionAndReferences) {
  auto shapes = project("CShapes");
  HVRef<HVObject> source =
      (*server_)->perform("openSourceFor:inProject:", HVValue::makeArray({root_ + "/projects/CShapes/shapes.c",
                                                                         HVValue(shapes)})).object();
  SymbolFind find;
  find.findText = "side";
  find.wholeWord = true;
  // The flag, the line, the column and the open source together make up the place.
  find.lcSet = true;
  find.line = 13, find.column = 9;
  find.qvSource = source;
  find.symbolType = 0xF3FF | 0x6780000;
  auto r = run(find, shapes.get());
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_TRUE(r.rows[0].isLocal);
  EXPECT_EQ(r.rows[0].startLine(), 12);

  // The references of a definition.
  SymbolFind def;
  def.findText = "shape_move(){}";
  def.wholeWord = true;
  auto d = run(def, shapes.get());
  ASSERT_EQ(d.rows.size(), 1u);
  SymbolFind refs;
  // The find goes by a symbol record here and findText stays empty, so the definition has to be
  // looked up first to get that record.
  refs.referencedSymbol = d.rows[0].symbol();
  auto found = run(refs, shapes.get());
  ASSERT_EQ(found.rows.size(), 1u);
  EXPECT_EQ(found.rows[0].fileDisplayName(), "main.c");
  EXPECT_EQ(found.rows[0].startLine(), 8);
}

TEST_F(SymbolFindServerTest, MessageExpressionsListRowsBeforeTheyFinish) {
  auto zoo = project("ObjcZoo");
  SymbolFind find;
  find.findText = "[Animal set*]";
  find.wholeWord = true;
  auto r = run(find, zoo.get());
  EXPECT_EQ(r.events, (std::vector<std::string>{"row setLegs:", "row setLegs:", "finished"}));
  SymbolFind none;
  // Brackets without a selector cannot be split into receiver and selector; the find ends with no
  // rows, and with neither message nor alert.
  none.findText = "[Animal]";
  EXPECT_EQ(run(none, zoo.get()).events, (std::vector<std::string>{"finished"}));
  // Methods show up under their kind, and their documentation names the class.
  SymbolFind legs;
  // The braces ask for the definition alone, hence one row. The row's own text keeps the "-" and
  // drops the braces.
  legs.findText = "-legs{}";
  legs.wholeWord = true;
  auto l = run(legs, zoo.get());
  ASSERT_EQ(l.rows.size(), 1u);
  EXPECT_EQ(l.rows[0].exactMatchText(), "-legs");
  // The class is set by hand here. The description leaves out the category: "Animal(Sound)" and
  // "legs" become "[Animal-legs]".
  l.rows[0].setEnclosingClassName("Animal(Sound)");
  EXPECT_EQ(SymbolFind::docDescriptionForLFindResult(l.rows[0]), "[Animal-legs]");
}

TEST_F(SymbolFindServerTest, NoIndexFailsWithAnAlert) {
  SymbolFind find;
  find.findText = "x";
  Recorder r;
  // Called without run(): both events are there when execute() returns, before the run loop has
  // turned.
  find.execute(nullptr, nullptr, &r);
  EXPECT_EQ(r.events, (std::vector<std::string>{"alert The project is not indexed.", "failed"}));
}

// The last argument chooses whether the category is dropped: the same place gives "Animal(Sound)"
// with false and "Animal" with true. A protocol answers with its own name, and a place in no class
// with an empty string.
TEST_F(SymbolFindServerTest, TheClassAroundAPlace) {
  auto zoo = project("ObjcZoo");
  auto source = [&](const char* file) {
    return (*server_)
        ->perform("openSourceFor:inProject:", HVValue::makeArray({root_ + "/projects/ObjcZoo/" + file, HVValue(zoo)}))
        .object();
  };
  EXPECT_EQ(getClassnameForPosition(source("Animal.m").get(), 20, 9, false), "Animal");
  EXPECT_EQ(getClassnameForPosition(source("Animal+Sound.m").get(), 6, 5, false), "Animal(Sound)");
  EXPECT_EQ(getClassnameForPosition(source("Animal+Sound.m").get(), 6, 5, true), "Animal");
  EXPECT_EQ(getClassnameForPosition(source("Speaking.h").get(), 2, 3, false), "Speaking");
  EXPECT_EQ(getClassnameForPosition(source("main.m").get(), 5, 5, false), "");
}

TEST_F(SymbolFindServerTest, ReferencesAtOnceAndOrderByType) {
  auto shapes = project("CShapes");
  // With showRefs 0 the first result's references come instead of the rows.
  SymbolFind find;
  find.findText = "shape_move(){}";
  find.wholeWord = true;
  find.server = HVRef<HVObject>(server_->get());
  find.showRefsForResultNum(0);
  auto r = run(find, shapes.get());
  // One find reaches the call in main.c that took two finds in LocalsFromAPositionAndReferences.
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_TRUE(r.rows[0].symbol().type & Reference);
  EXPECT_EQ(r.rows[0].fileDisplayName(), "main.c");

  // Ordered by type: kinds first (typedef 1 before tag 256), then names.
  SymbolFind typed;
  typed.findText = "Shape";
  typed.ignoreCase = true;
  typed.wholeWord = true;
  typed.orderResultsByType = true;
  typed.server = find.server;
  auto t = run(typed, shapes.get());
  std::vector<std::string> sections;
  // In a find ordered by type fileDisplayName() gives the section title and not a file name, so
  // this list shows the order of the kinds.
  for (const auto& row : t.rows) sections.push_back(row.fileDisplayName());
  EXPECT_EQ(sections, (std::vector<std::string>{"Typedefs", "Tags"}));

  auto zoo = project("ObjcZoo");
  auto cls = SymbolFind::classFromName(server_->get(), zoo.get(), "Animal", true);
  ASSERT_TRUE(cls);
  EXPECT_EQ(cls->file.substr(cls->file.rfind('/') + 1), "Animal.m");
  // An unknown name and an empty one both give an empty result, so callers have to test it before
  // use.
  EXPECT_FALSE(SymbolFind::classFromName(server_->get(), zoo.get(), "Nobody", true));
  EXPECT_FALSE(SymbolFind::classFromName(server_->get(), zoo.get(), "", true));
}

// Each row adds its title, so the lists check the number of rows as well as the kinds. "@Animal"
// gives two rows; with ";" the declaration alone is left.
TEST_F(SymbolFindServerTest, ObjectiveCKindsInThePanelsLanguage) {
  auto zoo = project("ObjcZoo");
  struct Case {
    const char* text;
    std::vector<std::string> sections;  // one a row, ordered by type
  } cases[] = {
      {"@Animal", {"Classes", "Classes"}},
      {"@Animal;", {"Classes"}},
      {"<Speaking>", {"Protocols"}},
      {"+animalWithLegs:", {"Class Methods", "Class Methods"}},
      {"-legs{}", {"Instance Methods"}},
      {"-sound;", {"Instance Methods", "Instance Methods"}},
      {".legs", {"Instance Variables"}},
      {"main()", {"Functions"}},
  };
  for (const Case& c : cases) {
    SymbolFind find;
    find.findText = c.text;
    find.wholeWord = true;
    find.orderResultsByType = true;
    find.server = HVRef<HVObject>(server_->get());
    auto r = run(find, zoo.get());
    std::vector<std::string> sections;
    for (const auto& row : r.rows) sections.push_back(row.fileDisplayName());
    EXPECT_EQ(sections, c.sections) << c.text;
  }
}
