// The index server as a separate process, reached the way Brimwork reaches
// it: started on demand, projects indexed on its workers, progress heard
// through the delegate, queries answered, death noticed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <sqlite3.h>

#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVException.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVTimer.h"
#include "toolvane/QvClient.h"
#include "toolvane/QvIndexStore.h"
#include "toolvane/QvProtocols.h"
#include "toolvane/QvSymbolKind.h"

namespace fs = std::filesystem;
using namespace QvKind;

// Stands in for a client's delegate and records what the server reports. Tests note a counter,
// start work, and run the loop until the counter has moved, which avoids fixed sleeps.
class QvTestDelegate : public HVObject {
  HV_CLASS(QvTestDelegate, HVObject)
 public:
  void sourceWillLoad(const HVValue& source) { ++willLoad; }
  void sourcesDidLoad(const HVValue& a) {
    // The arguments arrive as one array in selector order: paths at 0, errors at 1. The set loses
    // the order of the paths, so the head of each list that is not empty is kept apart in
    // firstLoaded.
    const HVArray& paths = a.array().at(0).array();
    if (!paths.empty()) firstLoaded.push_back(paths.front().stringValue());
    for (const auto& p : paths) loaded.insert(p.stringValue());
    for (const auto& e : a.array().at(1).array()) errors.push_back(QvIndexError::fromValue(e));
    ++batches;
  }
  void projectDidLoad(const HVValue& a) { ++projectsDone; }
  void handleConnectionDeath(const HVValue&) { ++deaths; }
  void errorFromQvServer(const HVValue&) {}
  void warningFromQvServer(const HVValue&) {}
  // And something the server must never be able to call.
  void secret(const HVValue&) { ++secrets; }

  int willLoad = 0, batches = 0, projectsDone = 0, deaths = 0, secrets = 0;
  std::set<std::string> loaded;
  std::vector<std::string> firstLoaded;  // of each batch
  std::vector<QvIndexError> errors;
};
// secret: is registered like the other methods, so the object itself would answer it. A count of
// zero therefore says something about the calls that got through, not about a missing method.
HV_CLASS_DEFINE(QvTestDelegate, {"sourceWillLoad:", HVMethodOf(&QvTestDelegate::sourceWillLoad)},
                {"sourcesDidLoad:withErrors:inProject:", HVMethodOf(&QvTestDelegate::sourcesDidLoad)},
                {"projectDidLoad:withErrors:", HVMethodOf(&QvTestDelegate::projectDidLoad)},
                {"handleConnectionDeath:", HVMethodOf(&QvTestDelegate::handleConnectionDeath)},
                {"errorFromQvServer:", HVMethodOf(&QvTestDelegate::errorFromQvServer)},
                {"warningFromQvServer:", HVMethodOf(&QvTestDelegate::warningFromQvServer)},
                {"secret:", HVMethodOf(&QvTestDelegate::secret)})

class QvServerTest : public ::testing::Test {
 protected:
  // Gives each test its own runtime and cache directories, and with them its own server and index.
  // The environment is set before the first connect because a server started later inherits it.
  // The projects are copied since several tests edit them.
  void SetUp() override {
    char tmpl[] = "/tmp/qv-server-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::create_directories(root_ + "/run");
    fs::permissions(root_ + "/run", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    ::setenv("TOOLVANE_SERVER", BW_BIN_DIR "/toolvane-server", 1);
    fs::copy(BW_TEST_DATA, root_ + "/projects", fs::copy_options::recursive);
    fs::copy(std::string(BW_TEST_DATA) + "/../../../../examples", root_ + "/examples", fs::copy_options::recursive);
  }
  void TearDown() override {
    // Only a server of this test: its name directory is ours (a process id
    // may have been given to another process once the server ended).
    for (pid_t pid : servers_) {
      // A process that has gone leaves no file to open, so the string stays empty, nothing matches
      // and no signal is sent. Servers are killed before the tree is removed, or one could still
      // be writing into it.
      std::ifstream env("/proc/" + std::to_string(pid) + "/environ");
      std::string all((std::istreambuf_iterator<char>(env)), std::istreambuf_iterator<char>());
      if (all.find("XDG_RUNTIME_DIR=" + root_ + "/run") != std::string::npos) ::kill(pid, SIGKILL);
    }
    fs::remove_all(root_);
  }
  // Remembers the process id of whatever server answered, so TearDown can end it even when the
  // test stops at a failed assertion. The result is null when no server could be reached; callers
  // assert on it.
  HVRef<HVDistantObject> connect(QvTestDelegate* d) {
    auto server = connectToQvServer(d, "", 0, false);
    if (server) servers_.insert(pid_t(server->perform("processIdentifier").integerValue()));
    return server;
  }
  // An ended process its parent has not reaped yet.
  static bool zombie(pid_t pid) {
    // The line reads like "42 (toolvane-server) Z 1 ...". The program name may itself hold blanks
    // and parentheses, so the last ")" is the reliable mark, and the state letter stands two
    // characters after it. A process that is gone gives an empty string and the answer false.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto paren = all.rfind(')');
    return paren != std::string::npos && paren + 2 < all.size() && all[paren + 2] == 'Z';
  }
  // The time is a limit, not a delay: the wait ends as soon as done() holds.
  static bool runUntil(const std::function<bool()>& done, double seconds = 60) {
    return HVRunLoop::currentRunLoop()->runUntil(done, seconds);
  }
  // The project, indexed, with the delegate told.
  HVRef<HVObject> indexProject(HVDistantObject* server, QvTestDelegate* d, const std::string& dir) {
    HVRef<HVObject> project = server->perform("openProject:", HVValue(dir + "/BW.project")).object();
    if (!project) return {};
    // Noted before the load is requested, so a report that comes quickly is not missed. Comparing
    // with the old count lets one delegate serve several loads in the same test, as for the sample
    // projects.
    const int before = d->projectsDone;
    project->perform("loadProjectDataInBackground::", HVValue::makeArray({true, true}));
    EXPECT_TRUE(runUntil([&] { return d->projectsDone > before; }));
    return project;
  }
  // Builds the query as an object in the server, one perform per setting, and hands it to scope,
  // which may be a project or a single file's scope. The mask is widened to 64 bits so that the
  // unsigned word keeps its value as an integer.
  static std::vector<QvSymbolInfo> query(HVDistantObject* server, HVObject* scope, const std::string& name,
                                         std::uint32_t mask, bool prefix = false, bool ignoreCase = false) {
    HVRef<HVObject> q = server->perform("newSymbolQuery").object();
    q->perform("setNamePattern:", HVValue(name));
    q->perform("setAllowableSymbolTypes:", HVValue(std::int64_t(mask)));
    q->perform("setNamesArePrefixes:", HVValue(prefix));
    q->perform("setIgnoreCase:", HVValue(ignoreCase));
    std::vector<QvSymbolInfo> out;
    // The answer needs a name: array() refers into it, and a temporary in the loop header would be
    // gone before the first round. The named lists in the tests below are there for the same
    // reason.
    auto answer = scope->perform("batchQueryResults:", HVValue(q));
    for (const auto& v : answer.array())
      out.push_back(QvSymbolInfo::fromValue(v));
    return out;
  }
  // A path without a slash comes back whole, since npos + 1 is 0.
  static std::string base(const std::string& p) { return p.substr(p.rfind('/') + 1); }

  std::string root_;
  std::set<pid_t> servers_;
};

// Walks through the project interface on a small C project: load, queries by name and mask, a file
// scope, the symbols around a point, a tag's members and the file list. The mask table is the
// core; later tests rely on the same rules.
TEST_F(QvServerTest, IndexesAProjectAndAnswersQueries) {
  auto d = HVMake<QvTestDelegate>();
  auto server = connect(d.get());
  ASSERT_TRUE(server);
  auto project = indexProject(server.get(), d.get(), root_ + "/projects/CShapes");
  ASSERT_TRUE(project);
  EXPECT_EQ(project->perform("projectName").stringValue(), "CShapes");
  EXPECT_GE(d->willLoad, 2);
  EXPECT_TRUE(d->loaded.count(fs::canonical(root_ + "/projects/CShapes/shapes.h").string()));

  struct Case {
    const char* name;
    std::uint32_t mask;
    bool prefix;
    std::vector<std::string> found;  // "file:line:column kind-and-role" in position order
  };
  // The hex word is role plus scope plus kind: a function definition is 4000000 + 20, a member
  // variable's definition 4000000 + 80000 + 80. By the rule in QvKind::matches a record with a
  // scope bit needs that bit in the mask, which is why "size" is found with Member and not without
  // it.
  const Case cases[] = {
      {"shape_area", Function | Declaration | Definition, false, {"shapes.c:10:8 4000020", "shapes.h:20:8 2000020"}},
      {"shape_area", Function | Definition, false, {"shapes.c:10:8 4000020"}},
      {"shape_area", Function | Reference, false, {"main.c:10:12 8000020"}},
      {"shape_", Function | Declaration, true, {"shapes.h:20:8 2000020", "shapes.h:21:6 2000020"}},
      {"SHAPE_", EnumConstant | Definition, true, {"shapes.h:6:19 4000040", "shapes.h:6:33 4000040"}},
      {"MAX_SHAPES", Macro | Definition, false, {"shapes.h:4:9 4000200"}},
      // members need the member bit; locals are not found without a position
      {"size", Variable | Definition, false, {}},
      {"size", Variable | Member | Definition, false, {"shapes.h:16:12 4080080"}},
      {"side", Variable | Local | Definition, false, {"shapes.c:12:12 4200080"}},
      {"point", Tag | Definition, false, {"shapes.h:8:8 4000100"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    // Always is added to the mask and taken out of each answer, so the expected words hold just
    // the bits that the table is about. The vectors are compared in order, so a change in sorting
    // fails as well.
    for (const auto& s : query(server.get(), project.get(), c.name, c.mask | Always, c.prefix))
      got.push_back(base(s.file) + ":" + std::to_string(s.startLine) + ":" + std::to_string(s.startColumn) + " " +
                    [&] { char b[16]; std::snprintf(b, sizeof b, "%x", s.type & ~Always); return std::string(b); }());
    EXPECT_EQ(got, c.found) << c.name << " mask " << std::hex << c.mask;
  }
  // Case is ignored when asked.
  EXPECT_EQ(query(server.get(), project.get(), "shape_AREA", Function | Definition, false, true).size(), 1u);
  EXPECT_EQ(query(server.get(), project.get(), "shape_AREA", Function | Definition, false, false).size(), 0u);

  // A file scope, the symbols enclosing a point, members of a tag.
  HVRef<HVObject> source =
      server->perform("openSourceFor:inProject:", HVValue::makeArray({root_ + "/projects/CShapes/shapes.c", HVValue(project)}))
          .object();
  ASSERT_TRUE(source);
  EXPECT_EQ(source->perform("baseFileName").stringValue(), "shapes.c");
  EXPECT_GT(source->perform("lastKnownModifiedTime").integerValue(), 0);
  HVRef<HVObject> scope = source->perform("strictFileScope").object();
  // The same query on the project gives two records, one in shapes.c and one in shapes.h; the file
  // scope keeps the first alone.
  EXPECT_EQ(query(server.get(), scope.get(), "shape_area", Function | Declaration | Definition).size(), 1u);
  auto enclosing = source->perform("symbolsEnclosingPoint::", HVValue::makeArray({13, 9})).array();
  ASSERT_FALSE(enclosing.empty());
  EXPECT_EQ(QvSymbolInfo::fromValue(enclosing[0]).name, "shape_area");
  auto tag = query(server.get(), project.get(), "shape", Tag | Definition);
  ASSERT_EQ(tag.size(), 1u);
  std::vector<std::string> members;
  // A relation starts from a record's id, which comes from an earlier answer of this same index.
  // The members are compared as a vector, so their order counts: kind, origin, size.
  const HVValue list1 = project->perform("traverse:relation:", HVValue::makeArray({tag[0].id, Members}));
  for (const auto& m : list1.array())
    members.push_back(QvSymbolInfo::fromValue(m).name);
  EXPECT_EQ(members, (std::vector<std::string>{"kind", "origin", "size"}));
  // The file list holds the sources and the headers they read.
  std::set<std::string> names;
  const HVValue list2 = project->perform("fileNameList");
  for (const auto& f : list2.array()) names.insert(base(f.stringValue()));
  EXPECT_TRUE(names.count("main.c") && names.count("shapes.c") && names.count("shapes.h"));
  EXPECT_GT(project->perform("fileNameListChangeCount").integerValue(), 0);
}

// Checks how Objective-C records hang together: a class has separate declaration and definition
// records, a category has a name that includes its class, and relations lead from a method up to
// the class.
TEST_F(QvServerTest, ObjectiveCClassesCategoriesAndProtocols) {
  auto d = HVMake<QvTestDelegate>();
  auto server = connect(d.get());
  ASSERT_TRUE(server);
  auto project = indexProject(server.get(), d.get(), root_ + "/projects/ObjcZoo");
  ASSERT_TRUE(project);
  auto cls = query(server.get(), project.get(), "Animal", Class | Definition);
  ASSERT_EQ(cls.size(), 1u);
  EXPECT_EQ(base(cls[0].file), "Animal.m");
  auto decl = query(server.get(), project.get(), "Animal", Class | Declaration);
  ASSERT_EQ(decl.size(), 1u);
  std::set<std::string> methods;
  // Starts from the declaration because the methods and variables in the header have that record
  // as their parent. The display strings are collected rather than the names: the method "- legs"
  // and the variable "legs" share a name and would merge in the set.
  const HVValue list3 = project->perform("traverse:relation:", HVValue::makeArray({decl[0].id, Members}));
  for (const auto& m : list3.array())
    methods.insert(QvSymbolInfo::fromValue(m).display);
  EXPECT_EQ(methods, (std::set<std::string>{"+ animalWithLegs:", "- legs", "- setLegs:", "isa", "legs"}));
  EXPECT_EQ(query(server.get(), project.get(), "Animal(Sound)", Category | Definition | Declaration).size(), 2u);
  EXPECT_EQ(query(server.get(), project.get(), "Speaking", Protocol | Definition).size(), 1u);
  // Every definition and declaration of one selector, and its uses.
  EXPECT_EQ(query(server.get(), project.get(), "sound", InstanceMethod | Definition | Declaration).size(), 3u);
  EXPECT_EQ(query(server.get(), project.get(), "speakTimes:loudly:", InstanceMethod | Reference).size(), 1u);
  // A method's enclosing class, a category's class through the superclass relation.
  auto sound = query(server.get(), project.get(), "sound", InstanceMethod | Definition);
  ASSERT_EQ(sound.size(), 1u);
  // Two steps up: the method's encloser is the category Animal(Sound), and the category's
  // superclass relation gives the class it extends, Animal. The second step uses the id from the
  // first answer.
  auto up = project->perform("traverse:relation:", HVValue::makeArray({sound[0].id, EnclosingClass})).array();
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(QvSymbolInfo::fromValue(up[0]).name, "Animal(Sound)");
  auto cat = QvSymbolInfo::fromValue(up[0]);
  auto super = project->perform("traverse:relation:", HVValue::makeArray({cat.id, Superclass})).array();
  ASSERT_EQ(super.size(), 1u);
  EXPECT_EQ(QvSymbolInfo::fromValue(super[0]).name, "Animal");
  // Forward declarations only when asked for.
  EXPECT_EQ(query(server.get(), project.get(), "Keeper", Class | Declaration).size(), 0u);
  // Keeper's record has both the forward declaration and the declaration bit. Asking for
  // declarations alone is not enough, because a forward declaration has to be named in the mask;
  // otherwise every @class line would appear beside the real declaration.
  EXPECT_EQ(query(server.get(), project.get(), "Keeper", Class | Declaration | ForwardDeclaration).size(), 1u);
}

// Indexes the shipped examples one after another with a single server and delegate. They add what
// the fixtures lack: symbols from the C library's headers and a project that holds a subproject.
TEST_F(QvServerTest, TheSampleProjectsAndTheirLibraryHeaders) {
  auto d = HVMake<QvTestDelegate>();
  auto server = connect(d.get());
  ASSERT_TRUE(server);
  auto hello = indexProject(server.get(), d.get(), root_ + "/examples/HelloC");
  ASSERT_TRUE(hello);
  EXPECT_EQ(query(server.get(), hello.get(), "greeting", Function | Definition).size(), 1u);
  // printf as the C library declares it: the line found in the header itself.
  auto printf = query(server.get(), hello.get(), "printf", Function | Declaration);
  ASSERT_EQ(printf.size(), 1u);
  std::ifstream in(printf[0].file);
  std::string line;
  int n = 0, want = 0;
  // Takes the expected line from the header the record names, so the test follows whatever C
  // library is installed. want is both the result and the signal to stop; it stays 0 when no line
  // matches, which no record's line equals, since lines count from 1.
  while (std::getline(in, line) && !want)
    if (++n && line.find("printf (") != std::string::npos && line.find("extern int printf") != std::string::npos) want = n;
  EXPECT_EQ(printf[0].startLine, want);
  auto objc = indexProject(server.get(), d.get(), root_ + "/examples/HelloObjC");
  ASSERT_TRUE(objc);
  EXPECT_EQ(query(server.get(), objc.get(), "initWithName:", InstanceMethod | Definition).size(), 1u);
  auto calc = indexProject(server.get(), d.get(), root_ + "/examples/CalcCxx");
  ASSERT_TRUE(calc);
  // The subproject's sources are indexed with the project that holds it.
  std::set<std::string> files;
  const HVValue list4 = calc->perform("fileNameList");
  for (const auto& f : list4.array()) files.insert(f.stringValue());
  bool sub = false;
  // Looks for the subproject's directory anywhere in a path, since its sources must be in the file
  // list of the project that contains it.
  for (const auto& f : files) sub = sub || f.find("/MathLib/") != std::string::npos;
  EXPECT_TRUE(sub);
}

// Four steps that build on each other's files: an unchanged project, an edited source, an edited
// header, and one source loaded alone. willLoad tells how many units were read, loaded tells which
// files were reported.
TEST_F(QvServerTest, AnEditOnDiskIsIndexedAgainAndOnlyWhatChanged) {
  auto d = HVMake<QvTestDelegate>();
  auto server = connect(d.get());
  ASSERT_TRUE(server);
  const std::string dir = root_ + "/projects/CShapes";
  auto project = indexProject(server.get(), d.get(), dir);
  ASSERT_TRUE(project);
  // Nothing changed: nothing is read again.
  d->loaded.clear();
  int will = d->willLoad;
  indexProject(server.get(), d.get(), dir);
  EXPECT_EQ(d->willLoad, will);
  EXPECT_TRUE(d->loaded.empty());

  // One file changes on disk: its old records go, the new ones come.
  {
    std::ofstream out(dir + "/main.c");
    // The new text keeps the include but no longer calls shape_move, and adds a function. One
    // query can then show that new records arrived and another that the old ones went.
    out << "#include \"shapes.h\"\n\nint main(void)\n{\n    return renamed_helper();\n}\n\nint renamed_helper(void) { return 0; }\n";
  }
  // Sets both file times to the present; with UTIME_NOW the seconds field is ignored.
  struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  ::utimensat(AT_FDCWD, (dir + "/main.c").c_str(), times, 0);
  d->loaded.clear();
  will = d->willLoad;
  indexProject(server.get(), d.get(), dir);
  // Exactly one unit is read. The set below holds main.c alone: shapes.h is read again on the way
  // but has not changed, so it is not reported.
  EXPECT_EQ(d->willLoad, will + 1);
  EXPECT_EQ(d->loaded, (std::set<std::string>{fs::canonical(dir + "/main.c").string()}));
  EXPECT_EQ(query(server.get(), project.get(), "renamed_helper", Function | Definition).size(), 1u);
  EXPECT_EQ(query(server.get(), project.get(), "shape_move", Function | Reference).size(), 0u);

  // A header that changes brings back the units that read it.
  {
    std::ofstream out(dir + "/shapes.h", std::ios::app);
    out << "int added_later;\n";
  }
  ::utimensat(AT_FDCWD, (dir + "/shapes.h").c_str(), times, 0);
  will = d->willLoad;
  indexProject(server.get(), d.get(), dir);
  // main.c and shapes.c both include the header, so at least two units must come back although
  // neither was edited itself. The new variable is still found once, not once for each unit that
  // read it.
  EXPECT_GE(d->willLoad, will + 2);
  EXPECT_EQ(query(server.get(), project.get(), "added_later", Variable | Definition).size(), 1u);

  // One source asked for alone is the first file of its report, before a
  // header whose name comes first (a client indexing one file takes the
  // first one reported as it).
  {
    std::ofstream out(dir + "/zz.c");
    out << "#include \"shapes.h\"\nint zz;\n";
  }
  HVRef<HVObject> source =
      server->perform("openSourceFor:inProject:", HVValue::makeArray({dir + "/zz.c", HVValue(project)})).object();
  // Taken before the request, so that the wait ends with a batch that belongs to this load and not
  // with an earlier one.
  const int batches = d->batches;
  d->loaded.clear();
  source->perform("loadInBackground:", HVValue(true));
  EXPECT_TRUE(runUntil([&] { return d->batches > batches; }));
  EXPECT_TRUE(d->loaded.count(fs::canonical(dir + "/shapes.h").string()));
  // "shapes.h" sorts before "zz.c", so a report in name order would put the header first and fail
  // here. The header is reported too, although it did not change, as the check before shows.
  EXPECT_EQ(d->firstLoaded.back(), fs::canonical(dir + "/zz.c").string());
}

TEST_F(QvServerTest, ChangedProjectFlagsIndexEveryUnitAgain) {
  auto d = HVMake<QvTestDelegate>();
  auto server = connect(d.get());
  ASSERT_TRUE(server);
  const std::string dir = root_ + "/projects/CShapes";
  {
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the project is opened. Without the macro the variable does not exist for the parser.
    std::ofstream(dir + "/main.c", std::ios::app) << "#ifdef EXTRA\nint only_with_extra;\n#endif\n";
  }
  auto project = indexProject(server.get(), d.get(), dir);
  ASSERT_TRUE(project);
  EXPECT_EQ(query(server.get(), project.get(), "only_with_extra", Variable | Definition).size(), 0u);
  // The same files with other flags: read again, and the macro counts.
  std::string text;
  {
    std::ifstream in(dir + "/BW.project");
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Goes in before the last brace, which closes the project's dictionary; text after it would lie
  // outside.
  text.insert(text.rfind('}'), "    HALVANE_COMPILEROPTIONS = \"-DEXTRA=1\";\n");
  std::ofstream(dir + "/BW.project") << text;
  // Tells the server to take in the new project file before the flags are asked for. The check
  // that follows shows that the option has reached them, so a failure further down points to the
  // indexing.
  project->perform("projectFileHasChanged");
  EXPECT_NE(project->perform("computeProjectFlags").stringValue().find("-DEXTRA=1"), std::string::npos);
  const int will = d->willLoad;
  indexProject(server.get(), d.get(), dir);
  // No source has changed, so two or more units being read again can only come from the new flags.
  EXPECT_GE(d->willLoad, will + 2);
  EXPECT_EQ(query(server.get(), project.get(), "only_with_extra", Variable | Definition).size(), 1u);
}

// Follows one error along both ways to a client: in the report to the delegate as it happens, and
// from the index afterwards.
TEST_F(QvServerTest, ErrorsComeBackWithTheirPlace) {
  auto d = HVMake<QvTestDelegate>();
  auto server = connect(d.get());
  ASSERT_TRUE(server);
  const std::string dir = root_ + "/projects/CShapes";
  {
    std::ofstream out(dir + "/main.c");
    out << "#include \"shapes.h\"\n#include \"missing.h\"\nint main(void) { return 0; }\n";
  }
  auto project = indexProject(server.get(), d.get(), dir);
  ASSERT_TRUE(project);
  bool seen = false;
  for (const auto& e : d->errors)
    if (base(e.file) == "main.c" && e.startLine == 2 && e.severity == 2 && e.startColumn == 1) seen = true;
  EXPECT_TRUE(seen);
  auto stored = project->perform("errorsInFile:", HVValue(dir + "/main.c")).array();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(QvIndexError::fromValue(stored[0]).message.find("missing.h"), std::string::npos);
}

// Kills the server in the middle of a first load, then looks at the database from this process,
// and at last lets a new server complete it. The order matters: the partial state must be examined
// before the next connect.
TEST_F(QvServerTest, AKilledServerLeavesAUsableIndexAndIsStartedAgain) {
  // A project big enough to be killed in the middle: units that each read
  // the C library's larger headers.
  const std::string dir = root_ + "/big";
  fs::create_directories(dir);
  std::string list;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "unit" + std::to_string(i) + ".c";
    std::ofstream(dir + "/" + name) << "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n#include <wchar.h>\n"
                                    << "int function_" << i << "(void) { return " << i << "; }\n";
    // Joins the names as "unit0.c, unit1.c, ...", with no comma before the first.
    list += (i ? ", " : "") + name;
  }
  std::ofstream(dir + "/BW.project") << "{ FILESTABLE = { OTHER_SOURCES = (" << list
                                     << "); }; PROJECTNAME = Big; PROJECTTYPE = Tool; }\n";
  auto d = HVMake<QvTestDelegate>();
  auto server = connect(d.get());
  ASSERT_TRUE(server);
  const pid_t first = pid_t(server->perform("processIdentifier").integerValue());
  HVRef<HVObject> project = server->perform("openProject:", HVValue(dir)).object();
  ASSERT_TRUE(project);
  project->perform("loadProjectDataInBackground::", HVValue::makeArray({true, true}));
  // Three batches mean that some units have been handed over while most of the forty are still to
  // come. The check after the kill confirms that the project had not completed; if it had, the
  // rest of the test would prove nothing.
  ASSERT_TRUE(runUntil([&] { return d->batches >= 3; }));
  ::kill(first, SIGKILL);
  ASSERT_TRUE(runUntil([&] { return d->deaths == 1; }, 10));
  EXPECT_LT(d->projectsDone, 1);

  // What was written is whole and can be read.
  {
    // The database is found by the resolved path of the project file, so the path is made
    // canonical here. The block closes this store before the same file is opened directly through
    // SQLite.
    QvIndexStore store(QvIndexStore::databasePathForProject(fs::canonical(dir + "/BW.project").string()));
    ASSERT_TRUE(store.isOpen());
    const auto files = store.fileNames();
    EXPECT_GE(files.size(), 3u);
    QvIndexStore::Query q;
    q.name = "function_";
    q.prefix = true;
    q.mask = Function | Definition;
    // At least one function and fewer than forty: the index holds part of the project, so it was
    // neither lost nor completed.
    const size_t some = store.find(q).size();
    EXPECT_GE(some, 1u);
    EXPECT_LT(some, 40u);
  }
  {
    // The first load left the name indices to its end; opening the store
    // brought them back, and the database is whole.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QvIndexStore::databasePathForProject(fs::canonical(dir + "/BW.project").string()).c_str(), &db),
              SQLITE_OK);
    // Gives the first column of the first row as text. A statement that fails or has no row gives
    // an empty string, which equals none of the expected answers. Finalizing a null statement does
    // nothing, so the failed case needs no branch.
    auto one = [&](const char* sql) {
      sqlite3_stmt* st = nullptr;
      std::string out;
      if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sqlite3_finalize(st);
      return out;
    };
    // SQLite answers this with the single row "ok" when it finds no damage; otherwise the rows
    // describe what is wrong.
    EXPECT_EQ(one("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(one("SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'symbols_name'"), "symbols_name");
    sqlite3_close(db);
  }

  // The next connection starts a new server, which finishes the work.
  auto again = connect(d.get());
  ASSERT_TRUE(again);
  // A different process id shows that this is a new server and not the old one still answering.
  EXPECT_NE(pid_t(again->perform("processIdentifier").integerValue()), first);
  auto project2 = indexProject(again.get(), d.get(), dir);
  ASSERT_TRUE(project2);
  // All forty functions, each once: the units stored before the kill were neither lost nor entered
  // a second time.
  EXPECT_EQ(query(again.get(), project2.get(), "function_", Function | Definition, true).size(), 40u);
}

// The first client alone asks for the load. The second must hear of it all the same and can query
// the project without loading it, because both talk to one process.
TEST_F(QvServerTest, TwoClientsAtOnce) {
  auto a = HVMake<QvTestDelegate>();
  auto b = HVMake<QvTestDelegate>();
  auto first = connect(a.get());
  auto second = connect(b.get());
  ASSERT_TRUE(first && second);
  // One server for the user.
  EXPECT_EQ(first->perform("processIdentifier").integerValue(), second->perform("processIdentifier").integerValue());
  auto project = indexProject(first.get(), a.get(), root_ + "/projects/CShapes");
  ASSERT_TRUE(project);
  // Both heard the progress; the second reaches the same project.
  EXPECT_TRUE(runUntil([&] { return b->projectsDone == 1; }, 10));
  auto same = second->perform("openProject:", HVValue(root_ + "/projects/CShapes")).object();
  EXPECT_EQ(query(second.get(), same.get(), "shape_area", Function | Definition).size(), 1u);
  // The delegate answers the server only its own protocol.
  EXPECT_EQ(a->secrets + b->secrets, 0);
}

// Shutting down is heard as a connection death, just like a kill. The next connect then gets a
// server again, which is used to show that a failed request leaves it working.
TEST_F(QvServerTest, ShutdownEndsTheServerAndTheDeathIsHeard) {
  auto d = HVMake<QvTestDelegate>();
  auto server = connect(d.get());
  ASSERT_TRUE(server);
  server->perform("shutdown:", HVValue(HVRef<HVObject>(d)));
  EXPECT_TRUE(runUntil([&] { return d->deaths == 1; }, 10));
  // A bad project is an exception, and the server goes on.
  auto again = connect(d.get());
  ASSERT_TRUE(again);
  // The error is raised in the server and thrown here, across the connection. The query object
  // made next needs a server that still answers.
  EXPECT_THROW(again->perform("openProject:", HVValue(root_ + "/nowhere")), HVException);
  EXPECT_TRUE(again->perform("newSymbolQuery").isObject());
}

// Two clients leave one after the other. The server must outlive the first, even though that one
// started it, and end after the second.
TEST_F(QvServerTest, TheServerEndsWhenItsLastClientHasGone) {
  auto starter = HVMake<QvTestDelegate>(), other = HVMake<QvTestDelegate>();
  auto first = connect(starter.get());
  auto second = connect(other.get());
  ASSERT_TRUE(first && second);
  const auto pid = first->perform("processIdentifier").integerValue();
  // The client that started it goes (as a killed program's connection does):
  // the other still has the server.
  first->connectionForProxy()->invalidate();
  // A wait that should run out: the server looks for remaining clients one second after a
  // connection dies, so three seconds leave time for a wrong exit to show.
  EXPECT_FALSE(runUntil([&] { return other->deaths > 0; }, 3)) << "the server left a client behind";
  EXPECT_EQ(second->perform("processIdentifier").integerValue(), pid);
  // The last one goes: the server ends, and the next client starts another.
  second->connectionForProxy()->invalidate();
  auto look = HVTimer::scheduledTimer(0.05, true, [](HVTimer&) {});  // looks again every 50 ms
  // Signal 0 sends nothing and just asks whether the process exists. An ended process that its
  // parent has not collected still exists in that sense, hence the second test. Ten seconds leave
  // ample room beyond the server's one-second wait.
  EXPECT_TRUE(runUntil([&] { return ::kill(pid_t(pid), 0) != 0 || zombie(pid_t(pid)); }, 10)) << "still running";
  look->invalidate();
  auto again = connect(other.get());
  ASSERT_TRUE(again);
  // The connect before this would also succeed with the old server, so the process ids are
  // compared.
  EXPECT_NE(again->perform("processIdentifier").integerValue(), pid);
}

// Its starter may end before connecting (a program killed as it opened a
// project): no connection ever closes, and the server still goes.
TEST_F(QvServerTest, AServerNoClientEverReachedEnds) {
  // Starts the server directly instead of through connect(), so no client ever reaches it. If the
  // program cannot be run, the child ends with 127, which the exit status check at the end
  // reports.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(BW_BIN_DIR "/toolvane-server", "toolvane-server", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  // Listed so that TearDown ends it should it outlive the wait below.
  servers_.insert(pid);
  int status = -1;
  bool ended = false;
  // 300 rounds of 0.1 seconds make about 30, enough for the server's ten-second check to come
  // round more than once. WNOHANG makes waitpid return 0 while the child runs, so the loop keeps
  // its limit instead of blocking.
  for (int i = 0; i < 300 && !ended; ++i) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) ::usleep(100000);
  }
  ASSERT_TRUE(ended) << "the server is still waiting for a client";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(QvServerTest, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  auto d = HVMake<QvTestDelegate>();
  auto server = connect(d.get());
  ASSERT_TRUE(server);
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first: once the user id is no longer root's, the process may not change its
    // group. Status 3 keeps a failed switch apart from 1, a connection that was accepted, and 0,
    // the expected refusal.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::setenv("TOOLVANE_SERVER", "/nonexistent", 1);  // and no server of its own
    // Asks by registered name for the running server's root object; getting one means that the
    // peer was let in. The child leaves with _exit so that it does not run the test program's own
    // exit handlers.
    auto proxy = HVConnection::rootProxyForConnectionWithRegisteredName(QvServerName, "", 1.0);
    ::_exit(proxy ? 1 : 0);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Real code: headers of the kernel's user interface (Debian's
// linux-libc-dev), each file a unit, spot-checked against the headers'
// own text so that a newer package moves the expectations with it.
TEST_F(QvServerTest, RealHeadersSpotChecked) {
  const std::string inc = "/usr/include";
  if (!fs::exists(inc + "/linux/if_ether.h")) GTEST_SKIP() << "linux-libc-dev is not installed";
  const std::string dir = root_ + "/linux";
  fs::create_directories(dir);
  // These come first so that the limit of 120 cannot push out a header that the checks below need.
  std::vector<std::string> picked = {"if_ether.h", "ip.h", "tcp.h", "in.h", "input.h", "fs.h", "sysinfo.h"};
  std::vector<std::string> all;
  for (const auto& e : fs::directory_iterator(inc + "/linux"))
    if (e.is_regular_file() && e.path().extension() == ".h") all.push_back(e.path().filename().string());
  // A directory is listed in no fixed order; sorting makes the choice the same on each run with
  // the same headers. Up to 113 names then fill the list from 7 to 120.
  std::sort(all.begin(), all.end());
  for (const auto& n : all)
    if (picked.size() < 120 && std::find(picked.begin(), picked.end(), n) == picked.end()) picked.push_back(n);
  std::string list;
  for (const auto& n : picked) {
    // The project holds links, while records carry resolved paths. That is why the comparison at
    // the end uses the canonical path under the include directory and not the one in the project.
    fs::create_symlink(inc + "/linux/" + n, dir + "/" + n);
    list += (list.empty() ? "" : ", ") + std::string("\"") + n + "\"";
  }
  std::ofstream(dir + "/BW.project") << "{ FILESTABLE = { H_FILES = (" << list
                                     << "); }; PROJECTNAME = Linux; PROJECTTYPE = Tool; }\n";
  auto d = HVMake<QvTestDelegate>();
  auto server = connect(d.get());
  ASSERT_TRUE(server);
  auto project = indexProject(server.get(), d.get(), dir);
  ASSERT_TRUE(project);
  EXPECT_GE(project->perform("fileNameList").array().size(), 120u);

  // The text picks the line, the name gives the column on it. The text has to be specific enough
  // that its first match is the definition: "IPPROTO_TCP = " finds the enum line and passes over a
  // macro of the same name.
  struct Spot {
    const char* name;
    std::uint32_t mask;
    const char* header;   // under /usr/include
    const char* text;     // what the line holds
  };
  const Spot spots[] = {
      {"ethhdr", Tag | Definition, "linux/if_ether.h", "struct ethhdr {"},
      {"ETH_ALEN", Macro | Definition, "linux/if_ether.h", "ETH_ALEN\t"},
      {"h_proto", Variable | Member | Definition, "linux/if_ether.h", "h_proto;"},
      {"iphdr", Tag | Definition, "linux/ip.h", "struct iphdr {"},
      {"tcphdr", Tag | Definition, "linux/tcp.h", "struct tcphdr {"},
      {"IPPROTO_TCP", EnumConstant | Definition, "linux/in.h", "IPPROTO_TCP = "},
      {"sockaddr_in", Tag | Definition, "linux/in.h", "struct sockaddr_in {"},
      {"input_event", Tag | Definition, "linux/input.h", "struct input_event {"},
      {"sysinfo", Tag | Definition, "linux/sysinfo.h", "struct sysinfo {"},
      {"__kernel_pid_t", Typedef | Definition, "asm-generic/posix_types.h", "__kernel_pid_t;"},
  };
  for (const Spot& s : spots) {
    // The line and column from the header itself.
    std::ifstream in(inc + "/" + s.header);
    std::string line;
    int n = 0, wantLine = 0, wantColumn = 0;
    while (std::getline(in, line)) {
      ++n;
      const size_t at = line.find(s.text);
      if (at != std::string::npos) {
        wantLine = n;
        // Searches for the name from where the text begins and counts from 1: "struct ethhdr {" at
        // the start of a line gives 7 + 1 = 8. A tab counts as one column. If the name already
        // occurs further left on the line, the next statement takes that place.
        wantColumn = int(line.find(s.name, at == 0 ? 0 : at)) + 1;
        if (line.find(s.name) < at) wantColumn = int(line.find(s.name)) + 1;
        break;
      }
    }
    // Without this a header that has changed its wording would look like an indexing error: the
    // expected place would stay 0:0 and match no record.
    ASSERT_GT(wantLine, 0) << s.header << " has no " << s.text;
    const auto found = query(server.get(), project.get(), s.name, s.mask | Always);
    bool hit = false;
    // One match is enough. The same name can have records in other headers, so their number is
    // shown in the message but not checked.
    for (const auto& f : found)
      hit = hit || (f.file == fs::canonical(inc + "/" + s.header).string() && f.startLine == wantLine &&
                    f.startColumn == wantColumn);
    EXPECT_TRUE(hit) << s.name << " expected at " << s.header << ":" << wantLine << ":" << wantColumn << ", found "
                     << found.size();
  }
}
