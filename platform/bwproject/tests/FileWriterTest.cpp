// FileWriter's command line and exit status, and the makefiles it writes,
// built for real with make: the sample projects, goals, architectures,
// an application wrapper, a bundle, an error in a source, and the choice
// between the suite's compiler driver and plain gcc.

#include "BWTestSupport.h"
#include "bwproject/BWProject.h"
#include "plinthar/HVArchitecture.h"

#include <unistd.h>

using namespace bwtest;

namespace {

// A copy of a sample project in a scratch directory, with its makefiles.
template <class Dir>
std::string copyExample(const Dir& tmp, const std::string& name) {
  // Dir is a template parameter because callers pass both a ScratchDir and the local struct of
  // SampleProjectsBuildAndRun; all it needs is an operator/ that yields a path.
  std::string dest = tmp / name;
  // These checks are EXPECT rather than ASSERT because the function returns a value, and
  // googletest's ASSERT macros work only in functions returning void. After a failed copy the
  // caller still gets dest, and its own checks then fail as well.
  EXPECT_TRUE(HVFileManager::defaultManager().copyPath(HVPathByAppendingComponent(BW_EXAMPLES_DIR, name), dest));
  auto r = run(quote(fileWriter()) + " -project " + quote(dest + "/BW.project") + " -makefile " + quote(dest + "/Makefile"));
  EXPECT_EQ(r.status, 0) << r.output;
  return dest;
}

// The && keeps make from running in the wrong directory when cd fails. With -s make does not echo
// its commands, so tests that look for compiler flags in the output call run() themselves. The
// args reach the shell as they are, so callers must quote any path in them.
RunResult make(const std::string& dir, const std::string& args = "") {
  return run("cd " + quote(dir) + " && make -s " + args);
}

// The tests build object directory names such as obj/MathLib/debug-x86_64 from this, so it has to
// agree with the name the makefiles use. When local() gives null, x86_64 is assumed.
std::string localArch() { return HVArchInfo::local() ? HVArchInfo::local()->name : "x86_64"; }

}  // namespace

TEST(FileWriter, CommandLineAndExitStatus) {
  ScratchDir tmp;
  writeFile(tmp / "ok/BW.project", "{ PROJECTNAME = ok; PROJECTTYPE = Tool; FILESTABLE = { OTHER_SOURCES = (main.c); }; }");
  writeFile(tmp / "odd/BW.project", "{ PROJECTNAME = odd; PROJECTTYPE = Mystery; }");
  // make would expand $(shell id) and run the command if this file name were copied into a
  // makefile, so the whole project has to be refused.
  writeFile(tmp / "bad/BW.project", "{ PROJECTNAME = bad; PROJECTTYPE = Tool;\n FILESTABLE = { OTHER_SOURCES = (\"$(shell id).c\"); }; }");
  writeFile(tmp / "opts/BW.project", "{ PROJECTNAME = o; PROJECTTYPE = Tool; HALVANE_COMPILEROPTIONS = \"-O1 `id`\"; }");
  writeFile(tmp / "broken/BW.project", "{ PROJECTNAME = b;\n PROJECTTYPE = Tool\n }");
  writeFile(tmp / "long/BW.project", "{ PROJECTNAME = " + std::string(100000, 'n') + "; PROJECTTYPE = Tool; }");
  // The name has 300 letters and ".c", 302 bytes in all, so it is over the limit of 255 although
  // the project's own name is short.
  writeFile(tmp / "longfile/BW.project",
            "{ PROJECTNAME = lf; PROJECTTYPE = Tool; FILESTABLE = { OTHER_SOURCES = (" + std::string(300, 'f') +
                ".c); }; }");
  writeFile(tmp / "loop/BW.project",
            "{ PROJECTNAME = loop; PROJECTTYPE = Aggregate; FILESTABLE = { SUBPROJECTS = (sub); }; }");
  // The link makes loop/sub the same directory as loop, whose project again lists sub. Following
  // subprojects without noticing this would never end.
  ASSERT_EQ(::symlink(".", (tmp / "loop/sub").c_str()), 0);
  std::string fw = quote(fileWriter());
  // Each row is one run of the tool. Status 2 stands for a faulty command line, 1 for a project
  // that is refused or a file that cannot be read or written, and 0 for success. In the rows, /
  // binds tighter than +, so each scratch path is complete before it is joined to the text around
  // it.
  struct Case {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"", 2, "usage: FileWriter -project"},
      {"-project", 2, "missing or repeated value for -project"},
      {"-project a -project b", 2, "repeated"},
      {"-frobnicate x", 2, "unknown argument -frobnicate"},
      {"-project " + tmp / "none/BW.project" + " -makefile " + tmp / "none/Makefile", 1, "Cannot read"},
      {"-project " + tmp / "odd/BW.project" + " -makefile " + tmp / "odd/Makefile", 1, "unknown project type \"Mystery\""},
      {"-project " + tmp / "bad/BW.project" + " -makefile " + tmp / "bad/Makefile", 1, "OTHER_SOURCES"},
      {"-project " + tmp / "opts/BW.project" + " -makefile " + tmp / "opts/Makefile", 1, "compiler option word \"`id`\""},
      {"-project " + tmp / "broken/BW.project" + " -makefile " + tmp / "broken/Makefile", 1, "line 3"},
      {"-project " + tmp / "ok/BW.project" + " -makefile " + tmp / "nodir/x/Makefile", 1, "Cannot write"},
      {"-project " + tmp / "long/BW.project" + " -makefile " + tmp / "long/Makefile", 1,
       "is refused: it is longer than a file name may be (255 bytes)"},
      {"-project " + tmp / "longfile/BW.project" + " -makefile " + tmp / "longfile/Makefile", 1,
       "is refused: it is longer than a file name may be (255 bytes)"},
      {"-project " + tmp / "loop/BW.project" + " -makefile " + tmp / "loop/Makefile", 1,
       "the subproject \"sub\" leads back to the project in " + tmp / "loop"},
      {"-project " + tmp / "ok/BW.project", 0, ""},
      {"-project " + tmp / "ok/BW.project" + " -makefile " + tmp / "ok/Makefile" + " -iconheader " + tmp / "ok/ok.iconheader", 0, ""},
  };
  for (const auto& c : cases) {
    auto r = run(fw + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
  // The directories odd and bad exist, so a makefile could have been written there. That none was
  // shows the refusal leaves no output behind.
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(tmp / "odd/Makefile"));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(tmp / "bad/Makefile"));
  // These two files come from the last row of the table, the only one that names both outputs for
  // the ok project.
  EXPECT_NE(HVTestReadFile(tmp / "ok/Makefile").find("NAME = ok"), std::string::npos);
  EXPECT_NE(HVTestReadFile(tmp / "ok/ok.iconheader").find("BWDocumentIcons"), std::string::npos);
}

TEST(FileWriter, SampleProjectsBuildAndRun) {
  ScratchDir top;
  // A path with a blank in it, as users' folders often have.
  HVFileManager::defaultManager().createDirectoryAtPath(top / "My Projects", false);
  // Gives the directory with the blank the same operator/ that a ScratchDir has, so that
  // copyExample accepts it.
  struct {
    std::string path() const { return base; }
    std::string operator/(const std::string& rel) const { return HVPathByAppendingComponent(base, rel); }
    std::string base;
  } tmpHolder{top / "My Projects"};
  auto& tmp = tmpHolder;
  // The name serves as the sample's directory and also as the file name of its product, which the
  // check after "clean" relies on.
  struct Sample {
    const char* name;
    const char* run;
    const char* prints;
  } samples[] = {
      {"HelloC", "./HelloC tester", "Hello, tester!"},
      {"CalcCxx", "./CalcCxx 2 3", "sum 5 product 6"},
      {"HelloObjC", "./HelloObjC", "Hello from HelloObjC, an instance of Greeter"},
  };
  for (const auto& s : samples) {
    std::string dir = copyExample(tmp, s.name);
    auto built = make(dir);
    // Stops the whole test, since running a program that was not built would only add misleading
    // failures.
    ASSERT_EQ(built.status, 0) << s.name << "\n" << built.output;
    auto ran = run("cd " + quote(dir) + " && " + s.run);
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_NE(ran.output.find(s.prints), std::string::npos) << s.name << ": " << ran.output;
    // Nothing to do the second time.
    auto again = run("cd " + quote(dir) + " && make");
    // make runs without -s here, so any compile or link command would be echoed with its "-o ".
    // Finding none shows that the dependencies settle after one build.
    EXPECT_EQ(again.output.find("-o "), std::string::npos) << again.output;
    auto cleaned = make(dir, "clean");
    EXPECT_EQ(cleaned.status, 0) << cleaned.output;
    EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(HVPathByAppendingComponent(dir, s.name)));
    EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(HVPathByAppendingComponent(dir, "obj")));
  }
}

TEST(FileWriter, BuildCommandLineWithTargetsArchitecturesAndArguments) {
  ScratchDir tmp;
  std::string dir = copyExample(tmp, "CalcCxx");
  std::string arch = localArch();
  // For x86_64 this gives TARGET_ARCHS="x86_64" RC_ARCHS="x86_64" RC_CFLAGS="-arch x86_64"
  // RC_x86_64=YES. The quotes are for the shell and let a value hold several words.
  std::string archString = "TARGET_ARCHS=\"" + arch + "\" RC_ARCHS=\"" + arch + "\" RC_CFLAGS=\"-arch " + arch +
                           "\" RC_" + arch + "=YES";
  // As the build panel composes it: tool, target, architectures, arguments, flag.
  auto r = run("cd " + quote(dir) + "; make debug " + archString + "  OTHER_CXXFLAGS=-DFROM_ARGS -k -f Makefile");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("-O0 -g -DDEBUG"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("-DFROM_ARGS"), std::string::npos);
  EXPECT_EQ(r.output.find("-arch"), std::string::npos) << "gcc does not take -arch";
  // Objects are kept apart by project, goal and architecture, so a debug build does not reuse the
  // objects of a normal one. MathLib is a subproject, so this also shows that the goal was passed
  // down to it.
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/obj/MathLib/debug-" + arch));
  // The default target with no architectures, the blanks left in.
  r = run("cd " + quote(dir) + "; make        -f Makefile");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/obj/CalcCxx/normal-" + arch));
  // A build directory on the command line reaches the subprojects; one in
  // the environment is not taken.
  r = run("cd " + quote(dir) + "; BUILD_DIR=" + quote(tmp / "env") + " make -s BUILD_DIR=" + quote(tmp / "out"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(HVFileManager::defaultManager().isExecutableFileAtPath(tmp / "out/CalcCxx"));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(tmp / "out/libMathLib.a"));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(tmp / "env"));
  // An extra target from the project's TARGETS, defined in the postamble.
  r = make(dir, "check");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("sum 5 product 6"), std::string::npos) << r.output;
  // Another architecture: the build stops before compiling anything.
  std::string other = arch == "m68k" ? "ppc" : "m68k";
  // The builds above left a CalcCxx in the project directory. Unless it is removed first, the
  // later check that no product exists would fail for the wrong reason.
  make(dir, "clean");
  // The list names the foreign architecture along with the local one, so the build must fail as a
  // whole and not quietly make the half it can.
  r = run("cd " + quote(dir) + "; make TARGET_ARCHS=\"" + other + " " + arch + "\" RC_ARCHS=\"" + other + " " + arch +
          "\" -f Makefile");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("CalcCxx: cannot build for " + other + ": the local compiler builds only for " + arch),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/CalcCxx"));
  // Cleaning compiles nothing, so it has to succeed even for an architecture the local compiler
  // cannot build for.
  r = run("cd " + quote(dir) + "; make clean TARGET_ARCHS=" + other);
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST(FileWriter, PreambleIsReadFirstAndProductsGoToTheBuildDirectory) {
  ScratchDir tmp;
  std::string dir = copyExample(tmp, "HelloC");
  writeFile(dir + "/Makefile.preamble", "OTHER_CFLAGS = -DGREETING_FROM_PREAMBLE\n");
  auto p = BWProject::parse(dir);
  ASSERT_TRUE(p);
  // copyExample has already written a makefile without this setting. The change must be saved with
  // unparse and FileWriter run again, because the tool reads the project from disk and not from p.
  p->setBuildDir("out");
  ASSERT_TRUE(p->unparse());
  ASSERT_EQ(run(quote(fileWriter()) + " -project " + quote(dir + "/BW.project") + " -makefile " + quote(dir + "/Makefile")).status, 0);
  // Run without -s, since the checks below look for flags in the echoed compiler commands.
  auto r = run("cd " + quote(dir) + " && make profile");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("-DGREETING_FROM_PREAMBLE"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("-pg"), std::string::npos);
  EXPECT_TRUE(HVFileManager::defaultManager().isExecutableFileAtPath(dir + "/out/HelloC"));
  // The launch panel finds the tool where the makefile put it.
  HVArray found = p->findExecutables();
  ASSERT_EQ(found.size(), 1u);
  // The path is relative to the project directory, as the build directory "out" was given.
  EXPECT_EQ(found[0].get("execPath").stringValue(), "out/HelloC");
}

TEST(FileWriter, AnErrorInASourceFailsTheBuildWithItsPlace) {
  ScratchDir tmp;
  std::string dir = copyExample(tmp, "HelloC");
  // The missing operand is on the fourth line of the new text, after the include, a blank line and
  // the function's head, hence "greet.c:4:" below.
  writeFile(dir + "/greet.c", "#include \"greet.h\"\n\nconst char *greeting(const char *who) {\n  return who +;\n}\n");
  auto r = make(dir);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("greet.c:4:"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("error"), std::string::npos);
  // A failed compile must also keep the link from running, so no tool may appear.
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/HelloC"));
}

TEST(FileWriter, TheSuitesDriverIsUsedWhenItIsThereElseGcc) {
  ScratchDir tmp;
  std::string dir = copyExample(tmp, "HelloC");
  // A stand-in driver that notes its use and hands over to gcc.
  std::string bin = tmp / "bin";
  // The script appends its arguments to a log and then replaces itself with gcc, so make sees
  // gcc's own output and exit status and the build goes on as usual.
  writeFile(bin + "/hvcc", "#!/bin/sh\necho \"$@\" >> " + quote(tmp / "driver.log") + "\nexec gcc \"$@\"\n");
  // A file written as plain text is not executable, and the driver must be, or it could not be run
  // at all.
  HVFileManager::defaultManager().changePermissions(bin + "/hvcc", 0755);
  auto r = make(dir, "BW_BIN=" + quote(bin));
  ASSERT_EQ(r.status, 0) << r.output;
  // Finding a source name in the log proves that the compile went through the driver; a successful
  // build alone would not, as plain gcc gives the same result.
  EXPECT_NE(HVTestReadFile(tmp / "driver.log").find("main.c"), std::string::npos);
  // Without this the products would be up to date and make would echo no compiler command to look
  // for.
  make(dir, "clean");
  r = run("cd " + quote(dir) + " && make BW_BIN=/nonexistent");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("gcc "), std::string::npos) << r.output;
  // CC on the command line wins over both.
  make(dir, "clean");
  // BW_BIN again names a directory that does not exist, so the driver's path can show up in the
  // output only through CC.
  r = run("cd " + quote(dir) + " && make CC=" + quote(bin + "/hvcc") + " BW_BIN=/nonexistent");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find(bin + "/hvcc"), std::string::npos);
}

TEST(FileWriter, ApplicationWrapperWithResourcesAndIconHeader) {
  ScratchDir tmp;
  auto app = BWProjectType::projectTypeNamed("Application")->instantiateProjectNamed("Viewer", tmp.path(), false);
  ASSERT_TRUE(app);
  std::string dir = app->projectDir();
  // The program prints a macro from the generated icon header. Running it later shows that the
  // header was found, compiled and holds the right icon name.
  writeFile(dir + "/main.c", "#include <stdio.h>\n#include \"Viewer.iconheader\"\nint main(void) { puts(BW_APP_ICON); return 0; }\n");
  writeFile(dir + "/icon.png", "png");
  writeFile(dir + "/English.lproj/Main.gxf", "{}");
  app->addFile("main.c", BW_OtherSourcesKey);
  app->addFile("icon.png", BW_ImagesKey);
  app->addFile("Main.gxf", BW_InterfacesKey);
  app->makeFileLocalizable("Main.gxf", true);
  int os = BWProject::halvaneOSType();
  app->setAppIconFile("icon.png", os);
  // The image name holds a double quote on purpose. In the header it must come out as doc\"1.png,
  // or the C string would end early and main.c would not compile.
  app->docExtensionsForOSType(os).push_back(HVValue::makeDictionary({{"Extension", "view"}, {"Image", "doc\"1.png"}}));
  // The project so far exists in memory with its files and icons added; FileWriter reads
  // BW.project, so it has to be saved before the tool runs.
  ASSERT_TRUE(app->unparse()) << app->errorMessage();
  auto w = run(quote(fileWriter()) + " -project " + quote(dir + "/BW.project") + " -makefile " + quote(dir + "/Makefile") +
               " -iconheader " + quote(dir + "/Viewer.iconheader"));
  ASSERT_EQ(w.status, 0) << w.output;
  EXPECT_NE(HVTestReadFile(dir + "/Viewer.iconheader").find("{\"view\", \"doc\\\"1.png\"}"), std::string::npos);
  EXPECT_EQ(app->findExecutables().size(), 0u) << "nothing built yet";
  auto r = make(dir, "debug");
  ASSERT_EQ(r.status, 0) << r.output;
  // The debug goal makes a wrapper of its own, Viewer.debug, and a localized file keeps its
  // English.lproj directory inside Resources.
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/Viewer.debug/Resources/icon.png"));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/Viewer.debug/Resources/English.lproj/Main.gxf"));
  auto ran = run(quote(dir + "/Viewer.debug/Viewer"));
  EXPECT_NE(ran.output.find("icon.png"), std::string::npos) << ran.output;
  HVArray found = app->findExecutables();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].get("name").stringValue(), "Viewer.debug");
  EXPECT_EQ(found[0].get("execPath").stringValue(), "./Viewer.debug/Viewer");
  EXPECT_EQ(found[0].get("srcPath").stringValue(), ".");
  r = make(dir);  // the default goal of an application is "app"
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(HVFileManager::defaultManager().isExecutableFileAtPath(dir + "/Viewer.app/Viewer"));
  // Viewer.debug from the earlier build is still there beside the new Viewer.app, so both are
  // found.
  EXPECT_EQ(app->findExecutables().size(), 2u);
  r = make(dir, "install INSTALLDIR=" + quote(tmp / "Apps"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(HVFileManager::defaultManager().isExecutableFileAtPath(tmp / "Apps/Viewer.app/Viewer"));
}

TEST(FileWriter, AggregateOfAToolAndABundleWithASubproject) {
  ScratchDir tmp;
  // Only the aggregate names a build directory. The products of both children are expected in
  // all/build, so the setting has to travel down to them.
  writeFile(tmp / "all/BW.project",
            "{ PROJECTNAME = all; PROJECTTYPE = Aggregate; HALVANE_BUILDDIR = build; FILESTABLE = { SUBPROJECTS = (greet, Plug.bproj); }; }");
  writeFile(tmp / "all/greet/BW.project",
            "{ PROJECTNAME = greet; PROJECTTYPE = Tool; FILESTABLE = { OTHER_SOURCES = (main.c); SUBPROJECTS = (parts); }; }");
  // part() is defined in a subproject of greet, so the program links only if the nested project is
  // built first and joined to the tool. The 42 it prints comes from there.
  writeFile(tmp / "all/greet/main.c", "#include <stdio.h>\nint part(void);\nint main(void) { printf(\"%d\\n\", part()); return 0; }\n");
  writeFile(tmp / "all/greet/parts/BW.project",
            "{ PROJECTNAME = parts; PROJECTTYPE = Subproject; FILESTABLE = { OTHER_SOURCES = (part.c); }; }");
  writeFile(tmp / "all/greet/parts/part.c", "int part(void) { return 42; }\n");
  writeFile(tmp / "all/Plug.bproj/BW.project",
            "{ PROJECTNAME = Plug; PROJECTTYPE = \"Loadable Bundle\"; PRINCIPAL_CLASS = PlugMain;"
            " FILESTABLE = { CLASSES = (plug.cc); }; }");
  writeFile(tmp / "all/Plug.bproj/plug.cc", "extern \"C\" int plugValue() { return 7; }\n");
  // One run on the top project has to write the makefiles of the whole tree.
  auto w = run(quote(fileWriter()) + " -project " + quote(tmp / "all/BW.project") + " -makefile " + quote(tmp / "all/Makefile"));
  ASSERT_EQ(w.status, 0) << w.output;
  // Subprojects get their makefiles too.
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(tmp / "all/greet/parts/Makefile"));
  auto r = make(tmp / "all");
  ASSERT_EQ(r.status, 0) << r.output;
  auto ran = run(quote(tmp / "all/build/greet"));
  EXPECT_EQ(ran.output, "42\n");
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(tmp / "all/build/Plug.bundle/Plug.so"));
  EXPECT_NE(HVTestReadFile(tmp / "all/build/Plug.bundle/Resources/Info.plist").find("HVPrincipalClass = PlugMain;"), std::string::npos);
  auto agg = BWProject::parse(tmp / "all");
  HVArray found = agg->findExecutables();
  // The build made a tool and a bundle, but only the tool can be launched, so the bundle is not
  // listed.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].get("name").stringValue(), "greet");
  EXPECT_EQ(found[0].get("srcPath").stringValue(), "greet");
  // Cleaning at the top must reach the products of the children too.
  r = make(tmp / "all", "clean");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(tmp / "all/build/greet"));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(tmp / "all/build/Plug.bundle"));
}

TEST(FileWriter, AToolNamedLikeItsDirectoryNeedsABuildDirectory) {
  ScratchDir tmp;
  // With no build directory the tool t would be written to all/t, which is the directory holding
  // its own sources.
  writeFile(tmp / "all/BW.project", "{ PROJECTNAME = all; PROJECTTYPE = Aggregate; FILESTABLE = { SUBPROJECTS = (t); }; }");
  writeFile(tmp / "all/t/BW.project", "{ PROJECTNAME = t; PROJECTTYPE = Tool; FILESTABLE = { OTHER_SOURCES = (t.c); }; }");
  writeFile(tmp / "all/t/t.c", "int main(void) { return 0; }\n");
  ASSERT_EQ(run(quote(fileWriter()) + " -project " + quote(tmp / "all/BW.project") + " -makefile " + quote(tmp / "all/Makefile")).status, 0);
  auto r = make(tmp / "all");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("would replace the directory of that name"), std::string::npos) << r.output;
  // The source must survive the refused build.
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(tmp / "all/t/t.c"));
  // A new aggregate gets a build directory of its own.
  auto agg = BWProjectType::projectTypeNamed("Aggregate")->instantiateProjectNamed("New", tmp.path(), false);
  EXPECT_EQ(agg->buildDir(), tmp / "New/build");
}
