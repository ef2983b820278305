// Fix-and-go: finding the method around an edit, the overlay source and its
// names, and end to end a running Objective-C program whose method is
// replaced while it runs, through the injection library it was started with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "buildrun/DebuggerGui.h"
#include "buildrun/InjectionMgr.h"
#include "bwproject/BWProject.h"
#include "bwproject/BWProjectKeys.h"
#include "core/BWDefaults.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPipe.h"
#include "plinthar/HVFileHandle.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVTask.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The class is its own root, so the program needs no more than the Objective-C runtime library;
// that is why it declares isa itself and brings its own alloc, built on class_createInstance from
// the runtime header.
const char kHeader[] = R"(#import <objc/runtime.h>

__attribute__((objc_root_class))
@interface Ticker {
    Class isa;
    int base;
}
+ (id)alloc;
- (int)value;
- (void)setValue:(int)v forKey:(const char *)key;
@end
)";

const char kSource[] = R"(#import "Ticker.h"
#include <stdio.h>
#include <unistd.h>

@implementation Ticker
+ (id)alloc {
    return class_createInstance(self, 0);
}

- (int)value {
    return 1; /* VALUE */
}  /* BETWEEN */

- (void)setValue:(int)v forKey:(const char *)key {
    if (key[0] == '}') base = v; /* SET */
}
@end

int main(void) {
    id t = [Ticker alloc];
    int i;
    for (i = 0; i < 1200; ++i) {
        printf("value %d\n", [t value]);
        fflush(stdout);
        usleep(50000);
    }
    return 0;
}
)";

// Gives the first occurrence, so a marker must not appear earlier in the text than the place
// meant. A missing marker turns npos into -1, which the refusal test below uses to see whether
// "f;" is present.
long at(const std::string& text, const std::string& marker) { return static_cast<long>(text.find(marker)); }

TEST(InjectionMethodTest, TheMethodAroundAPositionItsClassSelectorAndLine) {
  std::string text = kSource;
  struct Case {
    std::string marker;
    std::string error, selector, first;
    int line;
  } cases[] = {
      {"return 1", "", "value", "- (int)value {", 10},
      {"base = v", "", "setValue:forKey:", "- (void)setValue:(int)v forKey:(const char *)key {", 14},
      {"class_createInstance", "", "alloc", "+ (id)alloc {", 6},
      // Between two methods: the one before has ended.
      {"/* BETWEEN */", "Change is not within a method", "", "", 0},
      // Before any method.
      {"#include <unistd.h>", "Change is not within a method.", "", "", 0},
  };
  for (const auto& c : cases) {
    InjectionMethod m;
    EXPECT_EQ(InjectionMgr::methodAtPosition(text, at(text, c.marker), &m), c.error) << c.marker;
    // A refused position is checked for its message alone; the fields of m are not looked at then.
    if (!c.error.empty()) continue;
    EXPECT_EQ(m.className, "Ticker");
    EXPECT_EQ(m.selector, c.selector);
    EXPECT_EQ(m.text.substr(0, m.text.find('\n')), c.first);
    EXPECT_EQ(m.text.back(), '}');
    EXPECT_EQ(m.startLine, c.line) << c.marker;
    // Offsets and text must agree: cutting length characters at start out of the source gives the
    // method from its - or + up to the closing brace, without the comment that may follow on that
    // line.
    EXPECT_EQ(text.substr(static_cast<std::size_t>(m.start), static_cast<std::size_t>(m.length)), m.text);
  }
  // The brace inside the character constant does not end the method.
  InjectionMethod m;
  // The position lies behind the quoted brace, so a scan that counted it would see the method
  // closed before it reached the edit.
  ASSERT_EQ(InjectionMgr::methodAtPosition(text, at(text, "base = v"), &m), "");
  EXPECT_THAT(m.text, HasSubstr("/* SET */\n}"));
}

TEST(InjectionMethodTest, TextThatIsNoMethodOfAClassIsRefused) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"@interface A\n- (int)f;\n@end\n", "Unable to find method end"},  // a declaration
      {"int x;\n- (int)f {\n  return 1;\n}\n", "Unable to find method's class"},
      {"@implementation A\n- (int)f {\n  return 1;\n", "Unable to find method end"},
      // A class name that is no identifier would reach the file system.
      {"@implementation ../../x\n- (int)f {\n  return 1;\n}\n", "Unable to find method's class"},
      {"@implementation A/B\n- (int)f {\n  return 1;\n}\n", "Unable to find method's class"},
  };
  for (const auto& c : cases) {
    InjectionMethod m;
    // The declaration is asked about at "f;". The other texts do not contain that, at gives -1,
    // and the position falls on the 1 inside the method body instead.
    EXPECT_EQ(InjectionMgr::methodAtPosition(c.text, at(c.text, "f;") >= 0 ? at(c.text, "f;") : at(c.text, "1"), &m),
              c.error)
        << c.text;
  }
}

TEST(InjectionNamesTest, FileCategoryAndServiceNames) {
  // Colons of the selector become underscores: setValue:forKey: turns into setValue_forKey_, and
  // _overlay.m brings its own, hence the two in a row.
  EXPECT_EQ(InjectionMgr::overlayFileName("Thing", "setValue:forKey:"), "_Thing_setValue_forKey__overlay.m");
  EXPECT_EQ(InjectionMgr::overlayFileName("Thing", "value"), "_Thing_value_overlay.m");
  std::string first = InjectionMgr::categoryNameForClass("Thing");
  std::string second = InjectionMgr::categoryNameForClass("Thing");
  // Other tests in the same process may have taken category names already, so the first number is
  // read from the name and not assumed; what counts is that the next name carries one more.
  int n = std::stoi(first.substr(first.rfind('_') + 1));
  EXPECT_EQ(first, "Thing_Injection_" + std::to_string(n));
  EXPECT_EQ(second, "Thing_Injection_" + std::to_string(n + 1));
  EXPECT_EQ(InjectionMgr::connectionNameForExecutable("/home/u/proj/Ticker"), "__injection_connection_for_Ticker");
  // Words starting with -I, -D and -F pass through in their order; -g, -O2 and -Wall are dropped,
  // and the double space yields no empty word.
  EXPECT_THAT(InjectionMgr::compilerOptionsFromString("-g -I/a -O2 -DX=1 -F/f  -Wall -Iinc"),
              ElementsAre("-I/a", "-DX=1", "-F/f", "-Iinc"));
  // The last import has no line end and is absent from the expected result: a line counts here
  // once its newline is there.
  EXPECT_EQ(InjectionMgr::importLines("#import \"a.h\"\nint x;\n#import <b.h>\n#import \"c.h\""),
            "#import \"a.h\"\n#import <b.h>\n");
  // What the file includes, the methods need too (in the file's order).
  EXPECT_EQ(InjectionMgr::importLines("#include <stdio.h>\n#import \"a.h\"\n#include \"b.h\"\nint x;\n"),
            "#include <stdio.h>\n#import \"a.h\"\n#include \"b.h\"\n");
}

TEST(InjectionNamesTest, TheEnvironmentAppendsTheLibraryToAPreloadAlreadyThere) {
  std::string lib = std::string(BW_LIB_DIR) + "/libInjection.so";
  std::map<std::string, std::string> env{{"LD_PRELOAD", "/opt/other.so"}};
  InjectionMgr::addInjectionEnvironment(env, "/p/Ticker", "/p/overlay_obj", lib);
  EXPECT_EQ(env["LD_PRELOAD"], "/opt/other.so:" + lib);
  EXPECT_EQ(env["__BWinjection_connection_name"], "__injection_connection_for_Ticker");
  EXPECT_EQ(env["__BWinjection_directory"], "/p/overlay_obj");
  std::map<std::string, std::string> none;
  // An empty overlay directory sets no directory variable, and a library path that does not exist
  // sets no LD_PRELOAD. The checks use count, because reading with [] would create the entry.
  InjectionMgr::addInjectionEnvironment(none, "/p/Ticker", "", "/no/such/lib.so");
  EXPECT_EQ(none.count("LD_PRELOAD"), 0u);
  EXPECT_EQ(none.count("__BWinjection_directory"), 0u);
}

// A debugging run keeps its own variables, its own preload first, and gets
// the project's overlay directory made for it.
TEST(InjectionNamesTest, ADebuggingRunGetsTheVariablesBesideItsOwn) {
  std::string project = std::filesystem::temp_directory_path() / ("inject-launch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(project);
  std::string lib = std::string(BW_LIB_DIR) + "/libInjection.so";
  DebuggerLaunch launch;
  launch.program = project + "/Ticker";
  launch.environment = {{"LD_PRELOAD", "/opt/other.so"}, {"TICKS", "3"}};
  InjectionMgr::addInjectionEnvironment(launch, project, lib);
  std::map<std::string, std::string> env;
  // The launch keeps its environment as a list of pairs, which could hold a name twice. emplace
  // reports false for a repeated name, so the loop shows that the old LD_PRELOAD entry was
  // replaced and not joined by a second one.
  for (const auto& [name, value] : launch.environment) EXPECT_TRUE(env.emplace(name, value).second) << name;
  EXPECT_EQ(env["LD_PRELOAD"], "/opt/other.so:" + lib);
  EXPECT_EQ(env["TICKS"], "3");
  EXPECT_EQ(env["__BWinjection_connection_name"], "__injection_connection_for_Ticker");
  EXPECT_EQ(env["__BWinjection_directory"], project + "/overlay_obj");
  EXPECT_TRUE(std::filesystem::is_directory(project + "/overlay_obj"));
  std::filesystem::remove_all(project);
}

TEST(InjectionSourceTest, EditsInOneMethodGiveOneCategoryAndTheLineDirectivePointsAtTheMethod) {
  std::string text = kSource, name, error;
  std::string one = InjectionMgr::updateCodeForPosition(text, at(text, "return 1"), "/p/Ticker.m", &name, &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(name, "_Ticker_value_overlay.m");
  EXPECT_THAT(one, HasSubstr("#import \"Ticker.h\"\n#include <stdio.h>\n#include <unistd.h>\n\n@interface Ticker(Ticker_Injection_"));
  EXPECT_THAT(one, HasSubstr("\n#10 \"/p/Ticker.m\"\n- (int)value {\n"));
  EXPECT_EQ(one.substr(one.size() - 6), "}\n@end");

  // Two edits in value, one in setValue:forKey:: two categories, the file
  // named after the first method.
  std::vector<std::pair<long, long>> edits = {
      {at(text, "return 1"), 1}, {at(text, "VALUE"), 2}, {at(text, "base = v"), 4}};
  std::string whole = InjectionMgr::updateCodeForFile(text, edits, "/p/Ticker.m", &name, &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(name, "_Ticker_value_overlay.m");
  std::size_t categories = 0;
  for (std::size_t p = whole.find("@implementation Ticker("); p != std::string::npos;
       p = whole.find("@implementation Ticker(", p + 1))
    ++categories;
  EXPECT_EQ(categories, 2u) << whole;
  EXPECT_THAT(whole, HasSubstr("\n#14 \"/p/Ticker.m\"\n- (void)setValue:"));

  // An edit outside any method: no source, the range named.
  std::pair<long, long> bad;
  edits.push_back({at(text, "int main"), 3});
  // One bad edit refuses the whole file, although the three before it are fine, so no overlay with
  // a part of the changes comes out.
  EXPECT_EQ(InjectionMgr::updateCodeForFile(text, edits, "/p/Ticker.m", &name, &error, &bad), "");
  EXPECT_EQ(error, "Change is not within a method");
  EXPECT_EQ(bad.first, at(text, "int main"));
  // Having no edits is not an error: the source is empty and so is the error, which the call must
  // clear, as it still holds the message from the call before. A caller therefore tells failure by
  // the error text, not by an empty source.
  EXPECT_EQ(InjectionMgr::updateCodeForFile(text, {}, "/p/Ticker.m", &name, &error), "");
  EXPECT_EQ(error, "");
}

// A running program, its method edited, compiled and loaded: the next lines
// it prints show the new result.
class FixAndGoTest : public ::testing::Test {
 protected:
  // Builds the program in a directory of its own and makes the overlay directory beside it. The
  // runtime directory is set for this process here and for the program in startProgram, so that
  // both use the same one. After a skip the test body does not run, but TearDown does.
  void SetUp() override {
    // mkdtemp writes the unique name into the template, so this has to be a writable array.
    char tmpl[] = "/tmp/fixandgo-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    { std::ofstream(dir_ + "/Ticker.h") << kHeader; }
    { std::ofstream(dir_ + "/Ticker.m") << kSource; }
    if (::access("/usr/bin/gcc", X_OK) != 0) GTEST_SKIP() << "no gcc";
    // This compile doubles as the check for Objective-C support: a non-zero status skips the test
    // and does not fail it.
    if (task("/usr/bin/gcc", {"-g", "-o", dir_ + "/Ticker", dir_ + "/Ticker.m", "-lobjc"}, {}) != 0)
      GTEST_SKIP() << "no Objective-C compiler and runtime (gobjc)";
    std::string error;
    overlay_ = InjectionMgr::overlayDirectory(dir_, "", &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(overlay_, dir_ + "/overlay_obj");
  }
  void TearDown() override {
    // program_ is still null when SetUp skipped. A running program would go on printing for up to
    // a minute, so it is ended and waited for before its directory is removed.
    if (program_ && program_->isRunning()) {
      program_->terminate();
      program_->waitUntilExit();
    }
    std::error_code ec;
    // The form with an error code does not throw, so trouble while deleting does not fail the
    // test.
    std::filesystem::remove_all(dir_, ec);
  }
  int task(const std::string& path, const std::vector<std::string>& args, HVDictionary env) {
    auto t = HVMake<HVTask>();
    t->setLaunchPath(path);
    t->setArguments(args);
    if (!env.empty()) t->setEnvironment(env);
    t->launch();
    t->waitUntilExit();
    return t->terminationStatus();
  }
  void startProgram() {
    std::map<std::string, std::string> vars;
    InjectionMgr::addInjectionEnvironment(vars, dir_ + "/Ticker", overlay_, std::string(BW_LIB_DIR) + "/libInjection.so");
    // Without the preload the program would still run and print, but nothing could be loaded into
    // it, so a library that was not found shows up here and not as a timeout later.
    ASSERT_EQ(vars.count("LD_PRELOAD"), 1u);
    HVDictionary env{{"XDG_RUNTIME_DIR", HVValue(dir_)}};
    for (auto& [k, v] : vars) env[k] = HVValue(v);
    out_ = HVPipe::pipe();
    program_ = HVMake<HVTask>();
    program_->setLaunchPath(dir_ + "/Ticker");
    program_->setEnvironment(env);
    program_->setStandardOutput(out_);
    program_->launch();
    ::fcntl(out_->fileHandleForReading()->fileDescriptor(), F_SETFL, O_NONBLOCK);
  }
  // The program's output until `seen` holds for it (30 s at most).
  bool readUntil(const std::function<bool(const std::string&)>& seen) {
    // 600 rounds of 50 ms make the 30 seconds. The pipe does not block, so the inner loop ends
    // when read gives 0 or -1, and the condition then sees all output gathered so far. output_
    // carries over between calls: text from an earlier call still matches unless the test clears
    // it.
    for (int i = 0; i < 600; ++i) {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(out_->fileHandleForReading()->fileDescriptor(), buf, sizeof buf)) > 0)
        output_.append(buf, static_cast<std::size_t>(n));
      if (seen(output_)) return true;
      ::usleep(50000);
    }
    return false;
  }
  // Writes the overlay for the method at `marker` of the edited text and
  // compiles it; the shared object's path.
  std::string overlayFor(const std::string& text, const std::string& marker) {
    std::string name, error;
    std::string source = InjectionMgr::updateCodeForPosition(text, at(text, marker), dir_ + "/Ticker.m", &name, &error);
    EXPECT_EQ(error, "");
    std::string path = overlay_ + "/" + name;
    { std::ofstream(path) << source; }
    std::string bundle = InjectionMgr::bundlePathForSource(path);
    std::string diagnostics;
    // The overlay's source lies in the overlay directory but imports Ticker.h, so the program's
    // directory has to be on the include path. EXPECT is used because ASSERT needs a function that
    // returns nothing.
    EXPECT_TRUE(InjectionMgr::compileFile(path, bundle, {"-I" + dir_}, "/usr/bin/gcc", "", dir_, &diagnostics))
        << diagnostics;
    return bundle;
  }

  std::string dir_, overlay_, output_;
  HVRef<HVTask> program_;
  HVRef<HVPipe> out_;
};

TEST_F(FixAndGoTest, AnEditedMethodReplacesTheRunningProgramsOwn) {
  startProgram();
  // Seeing the old value first shows that the program is up and used its own method before the
  // swap. The newline in the searched text makes sure the number is complete.
  ASSERT_TRUE(readUntil([](const std::string& o) { return o.find("value 1\n") != std::string::npos; })) << output_;
  std::string edited = kSource;
  // The change is made in memory; Ticker.m on disk and the built program keep return 1, so a
  // printed 42 has to come from the loaded overlay. 9 is the length of "return 1;".
  edited.replace(edited.find("return 1;"), 9, "return 42;");
  std::string bundle = overlayFor(edited, "return 42");
  bool contacted = false;
  // An empty answer means that no error was reported, which is also the answer for a name no
  // program goes by; contacted tells the two apart.
  EXPECT_EQ(InjectionMgr::loadIntoRunningProgram("__injection_connection_for_Ticker", bundle, &contacted), "");
  EXPECT_TRUE(contacted);
  EXPECT_TRUE(readUntil([](const std::string& o) { return o.find("value 42\n") != std::string::npos; })) << output_;

  // Again: a second category, the later one counts.
  edited.replace(edited.find("return 42;"), 10, "return 7;");
  bundle = overlayFor(edited, "return 7");
  EXPECT_EQ(InjectionMgr::loadIntoRunningProgram("__injection_connection_for_Ticker", bundle, &contacted), "");
  EXPECT_TRUE(readUntil([](const std::string& o) { return o.find("value 7\n") != std::string::npos; })) << output_;
  EXPECT_TRUE(program_->isRunning()) << "the program went on without a restart";
}

TEST_F(FixAndGoTest, TheProgramLoadsOnlySharedObjectsFromItsOverlayDirectory) {
  startProgram();
  ASSERT_TRUE(readUntil([](const std::string& o) { return o.find("value 1\n") != std::string::npos; })) << output_;
  std::string edited = kSource;
  edited.replace(edited.find("return 1;"), 9, "return 42;");
  // The overlay is a working one, so the refusals below come from where the file lies and who may
  // write it, not from its contents.
  std::string bundle = overlayFor(edited, "return 42");
  // The same shared object elsewhere, and a way out of the directory.
  std::filesystem::copy_file(bundle, dir_ + "/elsewhere.overlay");
  bool contacted = false;
  // The second path begins with the overlay directory but leads out of it through "..", to the
  // same copied file. Comparing the start of the path is therefore not enough to decide whether a
  // file lies inside.
  for (const std::string& path : {dir_ + "/elsewhere.overlay", overlay_ + "/../elsewhere.overlay"}) {
    std::string answer = InjectionMgr::loadIntoRunningProgram("__injection_connection_for_Ticker", path, &contacted);
    EXPECT_THAT(answer, HasSubstr("not in the overlay directory")) << path;
  }
  // Inside it but writable by others.
  ::chmod(bundle.c_str(), 0666);
  // Mode 0666 gives group and others write permission. The place is right this time, and the file
  // is refused all the same.
  EXPECT_THAT(InjectionMgr::loadIntoRunningProgram("__injection_connection_for_Ticker", bundle, &contacted),
              HasSubstr("written by others"));
  // With the earlier output dropped, the two lines have to come from later reads: the program
  // survived the refusals and still runs its own method.
  output_.clear();
  EXPECT_TRUE(readUntil([](const std::string& o) { return o.find("value 1\nvalue 1\n") != std::string::npos; }));
  EXPECT_EQ(output_.find("value 42"), std::string::npos) << output_;
  // No program under the name: nothing loaded, nobody contacted.
  EXPECT_EQ(InjectionMgr::loadIntoRunningProgram("__injection_connection_for_Nobody", bundle, &contacted), "");
  EXPECT_FALSE(contacted);
}

TEST_F(FixAndGoTest, AfterABuildOnlyTheOverlayDirectoryMadeHereIsRemoved) {
  // One that was there before (a build's notification may name any path).
  std::filesystem::create_directories(dir_ + "/other/overlay_obj");
  { std::ofstream(dir_ + "/other/overlay_obj/keep.m") << "x"; }
  std::string error;
  // A directory that was already there is returned just like a new one. The difference shows at
  // removal, as it does not count as made here.
  std::string other = InjectionMgr::overlayDirectory(dir_ + "/other", "", &error);
  EXPECT_EQ(other, dir_ + "/other/overlay_obj");
  InjectionMgr::removeOverlayDirectory(other);
  // dir_ is no overlay directory and must be left alone. keep.m lies below it, so the check that
  // follows covers this call and the one before.
  InjectionMgr::removeOverlayDirectory(dir_);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/other/overlay_obj/keep.m"));
  InjectionMgr::removeOverlayDirectory(overlay_);
  EXPECT_FALSE(std::filesystem::exists(overlay_));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/Ticker.m"));
}

// The end of a real build notification: only an overlay directory this
// process made for the project whose build ended goes, and only while
// FixAndGo is on.
TEST(InjectionBuildEndTest, ABuildRemovesOnlyTheOverlayDirectoryMadeForItsProject) {
  namespace fs = std::filesystem;
  // The cases end builds by posting notifications and leave the removal to InjectionMgr, so this
  // comes before the first post. FixAndGo is switched on further down, before the loop runs the
  // cases.
  InjectionMgr::startMarkingEdits();
  auto* center = HVNotificationCenter::defaultCenter();
  auto post = [center](const char* name, HVRef<HVObject> object) { center->post(name, HVValue(object)); };
  struct Case {
    const char* name;
    // Makes what the case needs under the project directory `p` (beside it:
    // `elsewhere`) and ends a build; `kept` is what must still be there.
    std::function<void(const std::string& p, const std::string& elsewhere)> run;
    bool overlayKept;
    // Paths below the project directory, with their leading slash.
    std::vector<std::string> kept;
  } cases[] = {
      {"made here, build failed",
       [&](const std::string& p, const std::string&) {
         std::string error;
         // A failed ASSERT returns from this lambda and not from the test, so the checks after
         // c.run still follow.
         ASSERT_EQ(InjectionMgr::overlayDirectory(p, "", &error), p + "/overlay_obj");
         { std::ofstream(p + "/overlay_obj/_T_v_overlay_1.overlay") << "x"; }
         post(BWProjectBuildDidFailNotification, HVMake<BWProject>(p, HVDictionary{}));
       },
       false, {"/main.m"}},
      {"made here, build succeeded; made again, built again",
       [&](const std::string& p, const std::string&) {
         std::string error;
         auto project = HVMake<BWProject>(p, HVDictionary{});
         ASSERT_EQ(InjectionMgr::overlayDirectory(p, "", &error), p + "/overlay_obj");
         post(BWProjectBuildDidSucceedNotification, project);
         // Looked at between the two builds, since the check at the end sees just the last state.
         // The next call must make the directory and note it as made here once more, or the second
         // build would leave it.
         ASSERT_FALSE(fs::exists(p + "/overlay_obj"));
         ASSERT_EQ(InjectionMgr::overlayDirectory(p, "", &error), p + "/overlay_obj");
         post(BWProjectBuildDidSucceedNotification, project);
       },
       false, {"/main.m"}},
      {"there before",
       [&](const std::string& p, const std::string&) {
         // Made without InjectionMgr, so overlayDirectory finds it in place. The second argument
         // gives the new directory the permissions of p.
         fs::create_directory(p + "/overlay_obj", p);
         { std::ofstream(p + "/overlay_obj/keep.m") << "x"; }
         std::string error;
         ASSERT_EQ(InjectionMgr::overlayDirectory(p, "", &error), p + "/overlay_obj");
         post(BWProjectBuildDidSucceedNotification, HVMake<BWProject>(p, HVDictionary{}));
       },
       true, {"/overlay_obj/keep.m"}},
      {"another project's build",
       [&](const std::string& p, const std::string& elsewhere) {
         std::string error;
         ASSERT_EQ(InjectionMgr::overlayDirectory(p, "", &error), p + "/overlay_obj");
         post(BWProjectBuildDidSucceedNotification, HVMake<BWProject>(elsewhere, HVDictionary{}));
         // The object of a notification need not be a project; a plain object must lead to no
         // removal either.
         post(BWProjectBuildDidFailNotification, HVMake<HVObject>());
       },
       true, {}},
      {"FixAndGo off",
       [&](const std::string& p, const std::string&) {
         std::string error;
         ASSERT_EQ(InjectionMgr::overlayDirectory(p, "", &error), p + "/overlay_obj");
         // Switched off after the directory was made, so the setting alone keeps it, and on again
         // for the case that follows.
         putDefaultBoolValue("FixAndGo", false);
         post(BWProjectBuildDidSucceedNotification, HVMake<BWProject>(p, HVDictionary{}));
         putDefaultBoolValue("FixAndGo", true);
       },
       true, {}},
      {"made here, then a link in its place",
       [&](const std::string& p, const std::string& elsewhere) {
         std::string error;
         ASSERT_EQ(InjectionMgr::overlayDirectory(p, "", &error), p + "/overlay_obj");
         // remove takes a directory away when it is empty, as this one is. The path was made here
         // but now leads into a foreign directory: the build must neither delete the link nor
         // follow it and empty elsewhere.
         fs::remove(p + "/overlay_obj");
         { std::ofstream(elsewhere + "/keep.m") << "x"; }
         fs::create_directory_symlink(elsewhere, p + "/overlay_obj");
         post(BWProjectBuildDidFailNotification, HVMake<BWProject>(p, HVDictionary{}));
         EXPECT_TRUE(fs::exists(elsewhere + "/keep.m"));
       },
       true, {"/overlay_obj/keep.m"}},
  };
  putDefaultBoolValue("FixAndGo", true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char tmpl[] = "/tmp/fixandgo-XXXXXX";
    std::string dir = ::mkdtemp(tmpl), p = dir + "/Ticker", elsewhere = dir + "/Other";
    fs::create_directories(p);
    fs::create_directories(elsewhere);
    { std::ofstream(p + "/main.m") << "int main(void) { return 0; }\n"; }
    c.run(p, elsewhere);
    // symlink_status looks at the entry itself, so a link counts as present whatever it points to.
    EXPECT_EQ(fs::exists(fs::symlink_status(p + "/overlay_obj")), c.overlayKept);
    for (const std::string& path : c.kept) EXPECT_TRUE(fs::exists(p + path)) << path;
    EXPECT_TRUE(fs::exists(p + "/main.m"));
    // Whatever this case left is never removed by a later build.
    InjectionMgr::removeOverlayDirectory(p + "/overlay_obj");
    fs::remove_all(dir);
  }
}

TEST(InjectionCompileTest, TheCompilersErrorsAreKept) {
  char tmpl[] = "/tmp/fixandgo-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  { std::ofstream(dir + "/bad.m") << "int f(void) { return nosuch; }\n"; }
  std::string diagnostics;
  // nosuch is undeclared, so the compile has to fail. The compiler's message naming it must reach
  // diagnostics, and no output may be left that could later be taken for a usable overlay.
  EXPECT_FALSE(InjectionMgr::compileFile(dir + "/bad.m", dir + "/bad.overlay", {}, "/usr/bin/gcc", "", dir, &diagnostics));
  EXPECT_THAT(diagnostics, HasSubstr("nosuch"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/bad.overlay"));
  std::filesystem::remove_all(dir);
}

}  // namespace
