/*
 * Exercises the layered defaults store against real files in a temporary home directory. Values
 * are looked up in the arguments first, then in the persistent domain, then among the registered
 * defaults; changes stay in memory until synchronize or destruction merges them into the domain's
 * property list. Several tests fork, because sharing between processes, writing at exit and
 * surviving a kill can only be seen from outside the writing process.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "plinthar/HVException.h"
#include "plinthar/HVPropertyList.h"
#include "plinthar/HVUserDefaults.h"
#include "testsupport/HVTestFiles.h"

namespace fs = std::filesystem;

namespace {
class HVUserDefaultsTest : public ::testing::Test {
 protected:
  // HOME must be redirected before a test makes its first HVUserDefaults, or the test would work
  // on the real user's files. mkdtemp fills in the X's in place, which is why tmpl is a writable
  // array.
  void SetUp() override {
    char tmpl[] = "/tmp/hvdefaultsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    if (const char* h = getenv("HOME")) oldHome_ = h;
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    // The reset writes pending changes of the shared object, so it has to run while the temporary
    // home still exists.
    HVUserDefaults::resetStandardUserDefaults();
    // An unset HOME is not the same as an empty one; the optional keeps them apart so that either
    // is restored as it was.
    if (oldHome_)
      setenv("HOME", oldHome_->c_str(), 1);
    else
      unsetenv("HOME");
    fs::remove_all(home_);
  }
  std::string file(const std::string& domain) const { return home_ + "/Library/Defaults/" + domain + ".plist"; }
  // Runs body in a child process; answers its exit status.
  template <class F>
  static int inChild(F body) {
    pid_t pid = fork();
    // _exit skips the exit handlers and stream flushing inherited from the parent, which would
    // otherwise run a second time in the child. A true body gives status 0, a false one 1, and a
    // child ended by a signal is reported as -1.
    if (pid == 0) _exit(body() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string home_;
  std::optional<std::string> oldHome_;
};
}  // namespace

TEST_F(HVUserDefaultsTest, ArgumentsThenPersistentThenRegistration) {
  // Five pairs come out of this list: A, List, B, Offset and Path. "-5" is taken as the value of
  // Offset despite its dash, while "-B" after "-debug" starts a new key; "loose" belongs to no key
  // and is passed over.
  HVUserDefaults d("Brimwork", {"-A", "arg", "-List", "(x, \"y z\")", "-debug", "-B", "argB", "-Offset", "-5",
                                "loose", "-Path", "/tmp//x", "-Last"});
  d.registerDefaults({{"A", "reg"}, {"B", "reg"}, {"C", "reg"}, {"IndentSpacesPerLevel", "4"}, {"Flag", "Yes"}});
  d.setObject("app", "A");
  d.setObject("app", "C");
  // Setting A changed the persistent domain only, so the argument still hides it; C has no
  // argument and shows the value set.
  EXPECT_EQ(d.objectForKey("A"), HVValue("arg"));
  EXPECT_EQ(d.objectForKey("B"), HVValue("argB"));
  EXPECT_EQ(d.objectForKey("C"), HVValue("app"));
  EXPECT_EQ(d.objectForKey("List"), HVValue::makeArray({"x", "y z"}));
  EXPECT_EQ(d.objectForKey("Offset"), HVValue("-5"));
  EXPECT_EQ(d.objectForKey("Path"), HVValue("/tmp//x"));
  EXPECT_TRUE(d.objectForKey("debug").isNone());  // a key without a value
  EXPECT_TRUE(d.objectForKey("Last").isNone());
  EXPECT_EQ(d.argumentDomain().size(), 5u);

  // A user value wins over the registered one; removing it brings that back.
  EXPECT_EQ(d.integerForKey("IndentSpacesPerLevel"), 4);
  d.setInteger(8, "IndentSpacesPerLevel");
  EXPECT_EQ(d.integerForKey("IndentSpacesPerLevel"), 8);
  d.removeObject("IndentSpacesPerLevel");
  EXPECT_EQ(d.integerForKey("IndentSpacesPerLevel"), 4);
  d.removeObject("C");
  EXPECT_EQ(d.objectForKey("C"), HVValue("reg"));
  EXPECT_TRUE(d.objectForKey("Missing").isNone());
  EXPECT_EQ(d.dictionaryRepresentation().at("A"), HVValue("arg"));
}

TEST_F(HVUserDefaultsTest, TypedReadersAndWriters) {
  HVUserDefaults d("Types");
  struct Case {
    HVValue stored;
    bool b;
    long long i;
  };
  // The two readers judge the same text separately: "YES" is true but reads as 0, "2" is true
  // because it is not zero, and " 7" is read past its leading space. "Y" alone does not count as
  // true.
  const Case cases[] = {{"YES", true, 0}, {"yes", true, 0}, {"True", true, 0}, {"1", true, 1},  {"2", true, 2},
                        {"NO", false, 0}, {"0", false, 0},  {"Y", false, 0},   {" 7", true, 7}, {"x", false, 0}};
  for (const auto& c : cases) {
    d.setObject(c.stored, "K");
    EXPECT_EQ(d.boolForKey("K"), c.b) << c.stored.description();
    EXPECT_EQ(d.integerForKey("K"), c.i) << c.stored.description();
  }
  d.setBool(true, "On");
  d.setBool(false, "Off");
  d.setFloat(0.1f, "F");
  d.setDouble(2.5, "D");
  d.setObject(HVValue::makeArray({1, true, HVValue::makeDictionary({{"k", 2.5}})}), "Nested");
  EXPECT_EQ(d.objectForKey("On"), HVValue("YES"));
  EXPECT_EQ(d.objectForKey("Off"), HVValue("NO"));
  // The comparison is exact, so the stored form must carry enough digits to give back the same
  // float.
  EXPECT_EQ(d.floatForKey("F"), 0.1f);
  EXPECT_EQ(d.doubleForKey("D"), 2.5);
  // Scalars come back as strings at every depth of the nested value: 1 as "1", true as "YES" and
  // 2.5 as "2.5".
  EXPECT_EQ(d.objectForKey("Nested"), HVValue::makeArray({"1", "YES", HVValue::makeDictionary({{"k", "2.5"}})}));
  EXPECT_EQ(d.stringForKey("On"), std::optional<std::string>("YES"));
  EXPECT_FALSE(d.stringForKey("Nested").has_value());
  EXPECT_EQ(d.arrayForKey("Nested")->size(), 3u);
  EXPECT_FALSE(d.dictionaryForKey("Nested").has_value());
  d.setObject(HVValue(), "On");  // none removes
  EXPECT_TRUE(d.objectForKey("On").isNone());
  // A plain object has no property list form, so it is refused when it is set and not later during
  // a write.
  EXPECT_THROW(d.setObject(HVValue(HVMake<HVObject>()), "Obj"), HVException);
  // The domain name becomes part of a file path, and both names tried here contain a slash, which
  // could lead out of the defaults directory.
  EXPECT_THROW(HVUserDefaults("../escape"), HVException);
  EXPECT_THROW(d.persistentDomainForName("a/b"), HVException);
}

TEST_F(HVUserDefaultsTest, WritesAnOldStylePropertyListAtomically) {
  {
    HVUserDefaults d("Brimwork");
    d.setBool(true, "AutosaveEnabled");
    d.setInteger(60, "AutosaveDelay");
    d.setObject("0.670 0.670 0.670", "SelColor");
    EXPECT_FALSE(fs::exists(file("Brimwork")));  // nothing on disk before synchronising
    ASSERT_TRUE(d.synchronize());
  }
  // Keys are written in sorted order, not in the order they were set: AutosaveDelay was set second
  // and comes first. The colour is quoted because it contains spaces.
  EXPECT_EQ(HVTestReadFile(file("Brimwork")),
            "{\n    AutosaveDelay = 60;\n    AutosaveEnabled = YES;\n    SelColor = \"0.670 0.670 0.670\";\n}\n");
  for (const auto& entry : fs::directory_iterator(home_ + "/Library/Defaults"))
    EXPECT_EQ(entry.path().filename(), "Brimwork.plist");  // no temporary file left behind
  // Pending changes are written when the object goes away.
  { HVUserDefaults("Brimwork").setObject("Terminal", "Terminal"); }
  HVUserDefaults again("Brimwork");
  EXPECT_EQ(again.objectForKey("AutosaveEnabled"), HVValue("YES"));
  EXPECT_EQ(again.objectForKey("Terminal"), HVValue("Terminal"));
}

TEST_F(HVUserDefaultsTest, TwoProcessesShareTheFileWithoutLosingChanges) {
  HVUserDefaults d("Shared");
  d.setObject("parent", "Parent");
  ASSERT_TRUE(d.synchronize());
  // This leaves the parent with a change the file lacks while the child adds one the parent lacks.
  // The next synchronize must merge the two; writing the parent's whole dictionary over the file
  // would lose Child.
  d.setObject("pending", "Later");  // not yet written when the child writes

  EXPECT_EQ(inChild([] {
              HVUserDefaults c("Shared");
              if (c.objectForKey("Parent") != HVValue("parent")) return false;
              c.setObject("1", "Child");
              return c.synchronize();
            }),
            0);
  EXPECT_TRUE(d.objectForKey("Child").isNone());  // seen only after synchronising
  ASSERT_TRUE(d.synchronize());
  EXPECT_EQ(d.objectForKey("Child"), HVValue("1"));

  // With nothing to write, synchronize re-reads a file changed elsewhere.
  EXPECT_EQ(inChild([] {
              HVUserDefaults c("Shared");
              c.setObject("2", "Child");
              c.removeObject("Parent");
              // Finding Later here proves that the parent's merge reached the disk and not just
              // its own memory.
              return c.synchronize() && c.objectForKey("Later") == HVValue("pending");
            }),
            0);
  ASSERT_TRUE(d.synchronize());
  EXPECT_EQ(d.objectForKey("Child"), HVValue("2"));
  // A removal made elsewhere has to carry over too: the parent once wrote this key itself and must
  // not keep or restore its old copy.
  EXPECT_TRUE(d.objectForKey("Parent").isNone());
}

TEST_F(HVUserDefaultsTest, ConcurrentReadersAndWriters) {
  // Four writers and four readers share one object. Each writer uses keys of its own, so no set
  // can hide another and a lost one shows up in the final count.
  HVUserDefaults d("Threads");
  d.registerDefaults({{"Base", "reg"}});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&d, t] {
      for (int j = 0; j < 200; ++j) {
        d.setInteger(j, "T" + std::to_string(t) + "-" + std::to_string(j));
        // This fires at j = 0, 50, 100 and 150, so file merges overlap with sets and reads on the
        // other threads.
        if (j % 50 == 0) d.synchronize();
      }
    });
    threads.emplace_back([&d] {
      for (int j = 0; j < 400; ++j) {
        EXPECT_EQ(d.objectForKey("Base"), HVValue("reg"));
        (void)d.dictionaryRepresentation();
        (void)d.persistentDomainForName("Threads");
      }
    });
  }
  for (auto& th : threads) th.join();
  // This write comes after the joins, to catch whatever was set since the last synchronize inside
  // the threads.
  ASSERT_TRUE(d.synchronize());
  HVUserDefaults fresh("Threads");
  auto domain = fresh.persistentDomainForName("Threads");
  ASSERT_TRUE(domain.has_value());
  // 4 writers times 200 keys; a set dropped during a merge would make this smaller.
  EXPECT_EQ(domain->size(), 800u);
  EXPECT_EQ(fresh.integerForKey("T3-199"), 199);
}

TEST_F(HVUserDefaultsTest, AnUnreadableFileIsKeptAside) {
  fs::create_directories(home_ + "/Library/Defaults");
  // The missing closing brace makes the text unparsable. The unnamed stream closes at the end of
  // the statement, so the file is complete before the defaults object reads it.
  std::ofstream(file("Broken")) << "{ Hand = edited\n";
  HVUserDefaults d("Broken");
  EXPECT_TRUE(d.objectForKey("Hand").isNone());
  d.setObject("v", "New");
  ASSERT_TRUE(d.synchronize());
  // The damaged text must survive byte for byte under another name, since the write that follows
  // puts a fresh file holding only New in its place.
  EXPECT_EQ(HVTestReadFile(file("Broken") + ".unreadable"), "{ Hand = edited\n");
  EXPECT_EQ(HVPropertyListFromString(HVTestReadFile(file("Broken"))), HVValue::makeDictionary({{"New", "v"}}));
}

TEST_F(HVUserDefaultsTest, PersistentDomainsByName) {
  HVUserDefaults d("Brimwork");
  EXPECT_FALSE(d.persistentDomainForName("Juxtal").has_value());
  ASSERT_TRUE(d.setPersistentDomain({{"fontSize", 12}, {"debold", true}}, "Juxtal"));  // written at once
  // A second object reads the file, so this checks what reached the disk; the number comes back as
  // a string.
  EXPECT_EQ(HVUserDefaults("Juxtal").objectForKey("fontSize"), HVValue("12"));
  EXPECT_EQ(d.persistentDomainForName("Juxtal")->at("debold"), HVValue("YES"));
  ASSERT_TRUE(d.removePersistentDomainForName("Juxtal"));
  EXPECT_FALSE(fs::exists(file("Juxtal")));

  d.setObject("old", "Old");
  ASSERT_TRUE(d.synchronize());
  // Setting a domain replaces it as a whole and does not merge, so Old disappears, and it must
  // stay gone after the next synchronize.
  ASSERT_TRUE(d.setPersistentDomain({{"New", "new"}}, "Brimwork"));
  EXPECT_TRUE(d.objectForKey("Old").isNone());
  ASSERT_TRUE(d.synchronize());
  EXPECT_EQ(HVUserDefaults("Brimwork").persistentDomainForName("Brimwork"), (HVDictionary{{"New", "new"}}));
  // An empty domain is still a domain: the file remains and holds an empty dictionary, whereas
  // removing Juxtal above deleted its file.
  ASSERT_TRUE(d.setPersistentDomain({}, "Brimwork"));
  ASSERT_TRUE(d.synchronize());
  EXPECT_EQ(HVPropertyListFromString(HVTestReadFile(file("Brimwork"))), HVValue(HVDictionary()));
}

TEST_F(HVUserDefaultsTest, StandardDefaultsUseTheProgramNameAndHome) {
  // Holding this reference keeps the first object alive past the reset, so its address cannot be
  // reused and the last comparison really tells two objects apart.
  HVRef<HVUserDefaults> d = HVUserDefaults::standardUserDefaults();
  EXPECT_EQ(d.get(), HVUserDefaults::standardUserDefaults().get());
  // The domain is named after the running program, so this test depends on the name of the test
  // binary.
  EXPECT_EQ(d->domainName(), "plinthar_tests");
  EXPECT_EQ(d->defaultsDirectory(), home_ + "/Library/Defaults");
  d->setObject("x", "StandardKey");
  HVUserDefaults::resetStandardUserDefaults();  // writes what was pending
  EXPECT_TRUE(fs::exists(file("plinthar_tests")));
  EXPECT_NE(HVUserDefaults::standardUserDefaults().get(), d.get());
}

TEST_F(HVUserDefaultsTest, AFailedWriteKeepsTheChanges) {
  fs::create_directories(home_ + "/Library");
  std::ofstream(home_ + "/Library/Defaults") << "in the way";  // no directory can be made there
  HVUserDefaults d("Brimwork");
  d.setObject("kept", "Key");
  EXPECT_FALSE(d.synchronize());
  // The failed write must leave the change pending and readable, so that the same change goes out
  // with the next synchronize once the obstacle is gone.
  EXPECT_EQ(d.objectForKey("Key"), HVValue("kept"));
  fs::remove(home_ + "/Library/Defaults");
  ASSERT_TRUE(d.synchronize());
  EXPECT_EQ(HVUserDefaults("Brimwork").objectForKey("Key"), HVValue("kept"));
}

TEST_F(HVUserDefaultsTest, TheSharedDefaultsAreWrittenAtExit) {
  pid_t pid = fork();
  if (pid == 0) {
    HVUserDefaults::standardUserDefaults()->setObject("at exit", "ExitKey");
    // std::exit is needed here because it runs the exit handlers and static destructors, which
    // _exit would skip. It does not unwind the stack, so the child never runs TearDown and the
    // parent's directory stays.
    std::exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(HVUserDefaults("plinthar_tests").objectForKey("ExitKey"), HVValue("at exit"));
}

TEST_F(HVUserDefaultsTest, KilledWritersLeaveNothingReadableAndTheNextWriteClearsUp) {
  {
    HVUserDefaults d("Private");
    d.setObject("secret", "Token");
    ASSERT_TRUE(d.synchronize());
  }
  // Narrowing the file to its owner sets the mode that later writes must keep, for the temporary
  // files as well as for the final one.
  fs::permissions(file("Private"), fs::perms::owner_read | fs::perms::owner_write);
  const std::string dir = home_ + "/Library/Defaults";
  // A value of 256 KiB makes each write long enough for a kill to land in the middle of it.
  const std::string big(256 * 1024, 'x');
  auto temporaries = [&] {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind(".Private.plist.", 0) == 0) found.push_back(e.path());
    return found;
  };
  size_t left = 0;
  for (int round = 0; round < 40; ++round) {
    pid_t pid = fork();
    if (pid == 0) {
      HVUserDefaults c("Private");
      // The child loops until it is killed, and the counter makes each value differ so that there
      // is something new to write every time.
      for (int i = 0;; ++i) {
        c.setObject(big + std::to_string(i), "Big");
        c.synchronize();
      }
    }
    // The delay runs from 2 ms to just under 32 ms and shifts each round, so kills hit different
    // stages of a write: round 0 waits 2000 microseconds, round 9 waits 2000 + 33300 % 30000 =
    // 5300.
    usleep(useconds_t(2000 + (round * 3700) % 30000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // The child has been reaped by now, so nothing can remove or rename these files between
    // listing them and lstat.
    for (const fs::path& t : temporaries()) {
      struct stat st {};
      ASSERT_EQ(lstat(t.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 077, 0u) << t << " is open to others: " << std::oct << (st.st_mode & 0777);
    }
    left = std::max(left, temporaries().size());
  }
  // Without at least one leftover, the permission checks in the loop would have had nothing to
  // look at and the test would pass emptily.
  EXPECT_GT(left, 0u) << "no writer was killed half-way";
  EXPECT_LE(left, 1u) << "each write clears up what the killed one before it left";

  HVUserDefaults d("Private");
  // Token was written before any writer was killed; reading it now shows that no kill left the
  // real file half-written.
  EXPECT_EQ(d.objectForKey("Token"), HVValue("secret"));
  d.setObject("done", "State");
  ASSERT_TRUE(d.synchronize());
  EXPECT_TRUE(temporaries().empty());
  EXPECT_EQ(fs::status(file("Private")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}
