// The Build and Launch panels in the sample project's window: a build of a
// copy with a broken file lists its error, the error's row opens the file
// at the line the error is on now (after an edit above it), the fixed
// project builds, and the Launch panel runs what it built.
#include <gtest/gtest.h>

#include "buildrun/InjectionMgr.h"
#include "buildrun/Launcher.h"
#include "buildrun/Maker.h"
#include "buildrun/ProjectDefaultsScope.h"
#include "buildrun/tests/QueryViewerResultList.h"
#include "bwproject/BWProjectKeys.h"
#include "core/BWDefaults.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "find/QueryViewer.h"
#include "find/ResultCell.h"
#include "plinthar/HVArchitecture.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVString.h"
#include "plinthar/HVUserDefaults.h"
#include "projects/tests/ProjectTestSupport.h"
#include "testsupport/HVTestLog.h"

namespace {

const char* kBroken =
    "#include <stdio.h>\n"
    "\n"
    "int unused(void) {\n"
    "    return missing_name;\n"
    "}\n";

class BuildPanelTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    // BW_BIN_DIR comes first, so its programs win over others of the same name. The fallback
    // matters because a std::string can't be built from the null pointer getenv gives for an unset
    // PATH.
    std::string path = std::string(BW_BIN_DIR) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    path_ = std::make_unique<ScopedEnv>("PATH", path.c_str());
    // The panel gets its result list through this factory. The plain pointer is noted before
    // ownership passes to the caller, so list_ is the list made last and is valid only as long as
    // its owner keeps it.
    BWSetBuildResultListFactory([this](QueryViewerDelegate& owner) -> std::unique_ptr<BuildResultList> {
      auto l = std::make_unique<QueryViewerResultList>(owner);
      list_ = l.get();
      return l;
    });
  }
  void TearDown() override {
    // The factory holds this fixture's address, so it is taken out before anything is torn down.
    // PATH is put back last, so whatever the base class still runs while closing sees the same
    // value as the test did.
    BWSetBuildResultListFactory(nullptr);
    ProjectTest::TearDown();
    path_.reset();
  }
  // A copy of HelloC that also lists broken.c.
  std::string brokenHello() {
    std::string dir = sample("HelloC");
    std::string text = readFile(dir + "/BW.project");
    // The 7 is the length of greet.c, so the new entry lands right behind that name and its comma
    // separates the two. The sample's project file has to list greet.c for this to work.
    text.insert(text.find("greet.c") + 7, ",\n            broken.c");
    writeFile(dir + "/BW.project", text);
    writeFile(dir + "/broken.c", kBroken);
    return dir;
  }
  // True means that the build started and ended within 120 seconds, not that it succeeded; callers
  // read status() for that. The build reports its end through the run loop, so waiting without
  // running the loop would never finish.
  bool build(Maker* maker) {
    maker->clickBuild();
    // A click that starts nothing, for instance because the command was refused, is told apart
    // here from a build that has already ended.
    if (!maker->isBuilding()) return false;
    return HVRunLoop::currentRunLoop()->runUntil([&] { return !maker->isBuilding(); }, 120);
  }
  std::unique_ptr<ScopedEnv> path_;
  // Not owned; null until a panel has asked the factory for a list.
  QueryViewerResultList* list_ = nullptr;
};

}  // namespace

TEST_F(BuildPanelTest, TheErrorRowOpensTheFileAtTheLineAfterAnEditAboveIt) {
  std::string dir = brokenHello();
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  // The tool is found by name and may be absent or of another type; the cast then gives null and
  // the test stops at the next check.
  auto* maker = dynamic_cast<Maker*>(e->projectEditor()->showToolByName("build"));
  ASSERT_NE(maker, nullptr) << "the build tool is the Build panel";
  ASSERT_NE(list_, nullptr);
  ASSERT_NE(maker->window(), nullptr);
  EXPECT_TRUE(maker->window()->isVisible());
  EXPECT_EQ(maker->settings().buildTool, "make") << "the project's build tool";

  ASSERT_TRUE(build(maker)) << maker->status();
  // The shell text is printed when this fails, since it holds what make and the compiler said.
  EXPECT_EQ(maker->status(), "HelloC - Build failed (1 error)") << HVUTF8FromUTF16(maker->shellText()->text());
  EXPECT_EQ(maker->buildButton()->state(), HVOffState);
  EXPECT_EQ(maker->errorsField()->stringValue(), "1 error");
  // The compiler's note on the same line is listed but not counted.
  ASSERT_EQ(maker->query()->numResults(), 2);
  EXPECT_EQ(maker->query()->resultAt(1)->line(), 4);
  QueryResult* r = maker->query()->resultAt(0);
  EXPECT_EQ(r->file(), dir + "/broken.c");
  EXPECT_EQ(r->line(), 4);
  EXPECT_TRUE(r->isError());

  // Two lines typed above the error before its row is clicked.
  auto* view = dynamic_cast<GenericText*>(e->openFileNamed(dir + "/broken.c"));
  ASSERT_NE(view, nullptr);
  // The empty selection at position 0 makes the insertion go in front of the first line without
  // replacing anything.
  view->setSelectionStart(0, 0);
  view->insertText("/* one */\n/* two */\n");
  QueryMatrix* rows = list_->viewer->resultMatrix();
  ASSERT_EQ(rows->numberOfRows(), 3) << "a header for the file, then the error and its note";
  // Row 0 is the file's header, so the error is one row further down than its index in the query.
  rows->selectCellAtRow(1, 0);
  // Selecting the cell only marks the row; this call makes the viewer act on it and show the place
  // in the editor.
  list_->viewer->selectResultWithFlags(0);
  // The file is already open, so asking for it again gives the view whose selection the click has
  // set.
  auto* shown = dynamic_cast<GenericText*>(e->openFileNamed(dir + "/broken.c"));
  ASSERT_NE(shown, nullptr);
  std::u16string text = shown->string();
  long start = shown->getSelectionStartPos(), end = shown->getSelectionEndPos();
  // The end position lies behind the selection, so end minus start is its length. The line's
  // newline belongs to the selection.
  EXPECT_EQ(HVUTF8FromUTF16(text.substr(start, end - start)), "    return missing_name;\n");
  EXPECT_NE(e->messageText().find("Error: "), std::string::npos) << e->messageText();
}

// The project window sends its menu commands by name and asks the panel
// which of them may be chosen.
TEST_F(BuildPanelTest, TheProjectWindowsCommandsBuildStepThroughTheListAndFollowTheState) {
  std::string dir = brokenHello();
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  auto* maker = dynamic_cast<Maker*>(e->projectEditor()->showToolByName("build"));
  ASSERT_NE(maker, nullptr);
  // The question goes through perform, as it does from the window, and the answer depends on the
  // item's action. The reference keeps the item alive while the panel looks at it.
  auto enabled = [&](const char* action) {
    HVRef<HVMenuItem> item = HVMake<HVMenuItem>("item", HVSelector(action), "");
    return maker->perform(HVSelector("validateMenuItem:"), HVValue(static_cast<HVObject*>(item.get()))).boolValue();
  };
  // One expected answer for each of the three states the panel passes through in this test, in the
  // order in which they occur.
  struct Row {
    const char* action;
    bool idleWithoutMessages, building, idleWithMessages;
  };
  // Starting a build and interrupting one exclude each other. Stepping through the list needs
  // messages and also has to wait until the build is over.
  const Row rows[] = {{"build:", true, false, true},           {"buildClean:", true, false, true},
                      {"interrupt:", false, true, false},      {"nextItemCommand:", false, false, true},
                      {"prevItemCommand:", false, false, true}};
  for (const Row& r : rows) EXPECT_EQ(enabled(r.action), r.idleWithoutMessages) << r.action << " before a build";
  ASSERT_TRUE(maker->respondsToSelector(HVSelector("build")));
  // The selector has no colon, so the command is sent without a sender, unlike the menu actions in
  // the table.
  maker->perform(HVSelector("build"));
  ASSERT_TRUE(maker->isBuilding());
  // The run loop hasn't been run since the build began, so the panel can't yet have been told of
  // its end.
  for (const Row& r : rows) EXPECT_EQ(enabled(r.action), r.building) << r.action << " while building";
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return !maker->isBuilding(); }, 120));
  // The broken file leaves an error in the list, which is what turns on the two stepping commands.
  for (const Row& r : rows) EXPECT_EQ(enabled(r.action), r.idleWithMessages) << r.action << " after the build";

  // The next item opens the error's line.
  maker->perform(HVSelector("gotoNextListItem:"), HVValue(true));
  // Nothing was selected in the list before, so the first step leads to the error and not to its
  // note.
  auto* shown = dynamic_cast<GenericText*>(e->openFileNamed(dir + "/broken.c"));
  ASSERT_NE(shown, nullptr);
  long start = shown->getSelectionStartPos(), end = shown->getSelectionEndPos();
  EXPECT_EQ(HVUTF8FromUTF16(shown->string().substr(start, end - start)), "    return missing_name;\n");

  // Stop by name ends a running build.
  maker->perform(HVSelector("build"));
  ASSERT_TRUE(maker->isBuilding());
  maker->perform(HVSelector("interrupt"));
  // The interrupt only asks the build to end. The end is noticed in the run loop, and 30 seconds
  // is far less than a build is allowed elsewhere.
  EXPECT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return !maker->isBuilding(); }, 30));
}

// What the options panel is given is kept under the project's name and is
// what the next build runs with, also in a panel made afresh.
TEST_F(BuildPanelTest, OptionsAreStoredPerProjectAndTakenByTheNextBuild) {
  std::string dir = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  auto* maker = dynamic_cast<Maker*>(e->projectEditor()->showToolByName("build"));
  ASSERT_NE(maker, nullptr);
  // The options panel is asked for first because the switches and fields used below belong to it.
  maker->options(nullptr);
  ASSERT_NE(maker->optionsPanel(), nullptr);
  EXPECT_TRUE(maker->optionsPanel()->isVisible());
  // The default "0" chooses this machine's architecture; i386 is added.
  const HVArchInfo* local = HVArchInfo::local();
  ASSERT_NE(local, nullptr);
  std::string expectedArchs;
  // The default has to be compared before i386 is switched on in the same pass. The expected value
  // is collected in the order of the switches, each tag followed by a space: tags 3 and 9 would
  // give "3 9 " with the space at the end.
  for (const auto& sw : maker->archSwitches()) {
    EXPECT_EQ(sw->state() == HVOnState, sw->tag() == local->cputype) << sw->title();
    if (sw->tag() == HVCPUTypeX86) sw->setState(HVOnState);
    if (sw->state() == HVOnState) expectedArchs += std::to_string(sw->tag()) + " ";
  }
  maker->argsField()->setStringValue("GREETING='a $b'");
  maker->continueSwitch()->setState(HVOnState);
  // Setting the controls from code stores nothing by itself; this action reads them all and writes
  // them to the defaults.
  maker->optionsChanged(nullptr);
  {
    // The project's name applies to the lookups inside these braces. The two checks after them
    // need the plain store, so the scope must have ended by then.
    ProjectDefaultsScope scope("HelloC");
    EXPECT_EQ(getProjectDefaultValue("Args").value_or(""), "GREETING='a $b'");
    EXPECT_TRUE(isProjectDefaultTrue("ContinueAfterError"));
    EXPECT_EQ(getProjectDefaultValue("Archs").value_or(""), expectedArchs);
  }
  EXPECT_EQ(HVUserDefaults::standardUserDefaults()->stringForKey("HelloC-Args").value_or(""), "GREETING='a $b'")
      << "the key is the project's name, then the option's";
  EXPECT_EQ(HVUserDefaults::standardUserDefaults()->stringForKey("Args").value_or(""), "")
      << "the plain key is left alone";

  // A target added through the add-target panel joins the menu once and is
  // chosen; Cancel chooses the first item.
  auto addTarget = [&](const std::string& typed, bool cancel) {
    // This is queued before the panel is shown because showTargetPanel returns only once the panel
    // has been answered. The answer therefore has to come from the run loop while that call is
    // still waiting. The typed text and the choice are copied into the block.
    HVRunLoop::mainRunLoop()->perform([&, typed, cancel] {
      ASSERT_NE(maker->addTargetPanel(), nullptr);
      EXPECT_TRUE(maker->addTargetPanel()->isVisible());
      maker->addTargetField()->setStringValue(typed);
      if (cancel)
        maker->cancelAddTarget(nullptr);
      else
        maker->addTarget(nullptr);
    });
    maker->showTargetPanel(nullptr);
  };
  // The count is taken before the additions, so the check doesn't depend on how many targets the
  // project brings along.
  int items = maker->targetPopUp()->numberOfItems();
  // The spaces around the name are trimmed, which makes the second addition a duplicate: two calls
  // add one item, and docs is selected both times.
  addTarget(" docs ", false);
  addTarget("docs", false);
  EXPECT_EQ(maker->targetPopUp()->numberOfItems(), items + 1);
  EXPECT_EQ(maker->targetPopUp()->titleOfSelectedItem(), "docs");
  EXPECT_FALSE(maker->addTargetPanel()->isVisible());
  {
    ProjectDefaultsScope scope("HelloC");
    EXPECT_EQ(getProjectDefaultValue("Target").value_or(""), "docs");
  }
  addTarget("never", true);
  // Cancelling drops the typed name and also gives up the docs selection made before.
  EXPECT_EQ(maker->targetPopUp()->indexOfSelectedItem(), 0);
  EXPECT_FALSE(maker->targetPopUp()->itemWithTitle("never"));

  // This panel shares nothing with the first except the project, so whatever it knows must have
  // come from the stored values.
  auto fresh = HVMake<Maker>();
  fresh->setProjectEditor(e->projectEditor());
  fresh->takeSettingsFromProject();
  EXPECT_EQ(fresh->settings().args, "GREETING='a $b'");
  EXPECT_TRUE(fresh->settings().continueAfterError);
  // The stored string holds CPU type numbers, while the settings hold names; both sides go through
  // the same conversion.
  EXPECT_EQ(fresh->settings().archNames, Maker::archNamesFor(expectedArchs));
  fresh->setProjectEditor(nullptr);

  ASSERT_TRUE(build(maker)) << maker->status();
  // The quotes are part of the search because each word of the command is quoted for csh. With
  // them, -k can't be found inside some longer word.
  EXPECT_NE(maker->lastCommand().find("'-k'"), std::string::npos) << maker->lastCommand();
  // The quotes typed around a $b are gone and the whole assignment is quoted instead, so csh
  // leaves $b alone.
  EXPECT_NE(maker->lastCommand().find("'GREETING=a $b'"), std::string::npos) << maker->lastCommand();
  // The names are joined as the command does it, with a space between them and none at the end,
  // for example x86_64 i386.
  std::string names;
  for (const auto& n : Maker::archNamesFor(expectedArchs)) names += (names.empty() ? "" : " ") + n;
  EXPECT_NE(maker->lastCommand().find("'TARGET_ARCHS=" + names + "'"), std::string::npos) << maker->lastCommand();
}

// The Launch panel's stored settings: the older chosen-rows value becomes
// the two rows once; one of another form is left alone with a log line; an
// added executable the user removed stays removed.
TEST_F(BuildPanelTest, LaunchSettingsAreReadAndStoredPerProject) {
  std::string dir = sample("HelloC");
  // The two argument rows matter: the older value below chooses row 1, which has to exist for the
  // choice to be kept.
  HVValue added = HVValue::makeDictionary(
      {{"name", HVValue("echo")}, {"execPath", HVValue("/bin/echo")}, {"srcPath", HVValue(".")},
       {"args", HVValue::makeArray({HVValue("a"), HVValue("b")})}});
  {
    // Both values must be stored before the project is opened, since the panel reads them when it
    // is first shown.
    ProjectDefaultsScope scope("HelloC");
    putProjectDefaultObjectValue("LaunchSettings", HVValue::makeDictionary({{"executableRow", HVValue(0)},
                                                                             {"argumentsRow", HVValue(1)}}));
    putProjectDefaultObjectValue("OtherExecutables", HVValue::makeArray({added}));
  }
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  auto* launcher = dynamic_cast<Launcher*>(e->projectEditor()->showToolByName("launcher"));
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(launcher->selectedExecutable(), 0) << "the older value's rows";
  EXPECT_EQ(launcher->selectedArguments(), 1);
  EXPECT_EQ(launcher->executableName(), "echo") << "HelloC is not built: the added executable is the first";
  {
    ProjectDefaultsScope scope("HelloC");
    // Removing the older value keeps it from overriding the two rows again at the next start.
    EXPECT_TRUE(getProjectDefaultObjectValue("LaunchSettings").isNone()) << "turned into the two rows once";
    EXPECT_EQ(getProjectDefaultIntValue("selectedArguments"), 1);
  }

  // This is the panel's own list, not a copy, so clearing it is what removing the last program
  // would do. archiveOptions then writes the empty list out.
  launcher->otherExecutablesForEditing().clear();
  launcher->archiveOptions();
  {
    ProjectDefaultsScope scope("HelloC");
    HVValue stored = getProjectDefaultObjectValue("OtherExecutables");
    // The stored value must be an empty array and not be missing, so that the removal itself is on
    // record.
    ASSERT_TRUE(stored.isArray());
    EXPECT_TRUE(stored.array().empty()) << "a removed executable is not merged back";

    // A string stands where the panel expects a dictionary, so it can't be turned into rows.
    putProjectDefaultObjectValue("LaunchSettings", HVValue("\x04\x0btypedstream"));
  }
  // The capture must be in place before the settings are read, or the log line would be missed.
  HVTestLogCapture logged;
  launcher->unarchiveOptions();
  EXPECT_NE(logged.text().find("ignoring the stored LaunchSettings"), std::string::npos);
  ProjectDefaultsScope scope("HelloC");
  // The value is still there unchanged: what the panel can't read, it doesn't delete.
  EXPECT_EQ(getProjectDefaultObjectValue("LaunchSettings").stringValue(), "\x04\x0btypedstream");
}

// The Launch options' panes: an added program, an argument row, a variable
// switched on by its check column and a source directory are what the
// next run gets, and what is stored for the project.
TEST_F(BuildPanelTest, TheLaunchOptionsPanesEditWhatRuns) {
  std::string dir = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  auto* launcher = dynamic_cast<Launcher*>(e->projectEditor()->showToolByName("launcher"));
  ASSERT_NE(launcher, nullptr);
  launcher->showOptions(nullptr);
  ASSERT_NE(launcher->optionsWindow(), nullptr);
  EXPECT_TRUE(launcher->optionsWindow()->isVisible());
  auto* run = HVRunLoop::currentRunLoop();
  // Each call reads the defaults anew in its own scope, so the waits below see what was really
  // stored and not what the panes hold in memory.
  auto storedOthers = [] {
    ProjectDefaultsScope scope("HelloC");
    return getProjectDefaultObjectValue("OtherExecutables");
  };

  // Executables: HelloC is not built, so the added program is the only row.
  ExecPathOptions* execs = launcher->execPathOptions();
  std::string echo = std::string(BW_BIN_DIR) + "/buildrun_echo";
  // The chooser stands in for the file dialog. Its argument says whether directories are wanted,
  // and a program must be asked for as a file.
  execs->setChooser([&](bool directories) {
    EXPECT_FALSE(directories);
    return std::vector<std::string>{echo};
  });
  execs->addTarget(nullptr);
  // The pane stores its changes later, from the run loop, so the test waits for the value instead
  // of reading it at once.
  ASSERT_TRUE(run->runUntil([&] { return storedOthers().isArray() && storedOthers().array().size() == 1; }, 5));
  ASSERT_EQ(execs->tableView()->numberOfRows(), 1);
  execs->tableView()->selectRow(0, false);
  EXPECT_EQ(execs->pathField()->stringValue(), echo);
  // The panel takes over the pane's choice with a delay as well; running before that would use no
  // program or another one.
  ASSERT_TRUE(run->runUntil([&] { return launcher->executableName() == "buildrun_echo"; }, 5));

  // Arguments and environment: rows added, typed and switched on.
  EnvironmentOptions* env = launcher->environmentOptions();
  env->addArgumentsRow(nullptr);
  // This is the call the table makes when an edit ends. The quotes stay in the row's text and are
  // read only when the row is split into words.
  env->tableViewSetObjectValue(env->tableView(EnvironmentOptions::Arguments), HVValue("'two words' x"), nullptr, 0);
  env->popUp()->selectItemAtIndex(EnvironmentOptions::Environment);
  // The item was selected from code, so the pop-up's action is called by hand to switch the shown
  // table.
  env->popupDidChange(nullptr);
  EXPECT_EQ(env->shownTable(), EnvironmentOptions::Environment);
  env->addEnvVar(nullptr);
  HVTableView* vars = env->tableView(EnvironmentOptions::Environment);
  env->tableViewSetObjectValue(vars, HVValue("ECHO_BACK_VALUE"), vars->tableColumnWithIdentifier("var"), 0);
  env->tableViewSetObjectValue(vars, HVValue("from the pane"), vars->tableColumnWithIdentifier("value"), 0);
  EXPECT_TRUE(env->selectedEnvironment().empty()) << "a new row is not used until switched on";
  // The check column is toggled by a click, so it must refuse text editing.
  EXPECT_FALSE(env->tableViewShouldEditTableColumn(vars, vars->tableColumnWithIdentifier("UseThisRow"), 0));
  env->toggleUseThisRow(EnvironmentOptions::Environment, 0);
  EXPECT_EQ(env->selectedEnvironment(), (std::map<std::string, std::string>{{"ECHO_BACK_VALUE", "from the pane"}}));
  // The row 'two words' x is split as a shell would do it: the quoted part is one word, which
  // makes two in all.
  EXPECT_EQ(env->selectedArgumentsArray(), (std::vector<std::string>{"two words", "x"}));
  // Typing is stored once it pauses.
  ASSERT_TRUE(run->runUntil(
      [&] {
        // Each condition guards the next, so element 0 is never read from an empty or missing
        // list. The check column was changed last; once its YES is stored, the argument row and
        // the variable typed earlier are stored too.
        HVValue o = storedOthers();
        return o.isArray() && !o.array().empty() && o.array()[0].get("env").isArray() &&
               !o.array()[0].get("env").array().empty() &&
               o.array()[0].get("env").array()[0].get("UseThisRow").stringValue() == "YES";
      },
      5));
  EXPECT_EQ(storedOthers().array()[0].get("args").array().at(0).stringValue(), "'two words' x");

  // Source directories: one added, a project row (none here) cannot go.
  DirectoryOptions* dirs = launcher->directoryOptions();
  // The pane is reloaded first, so its main directory field shows the project's directory.
  dirs->revert();
  EXPECT_EQ(dirs->mainDirectoryField()->stringValue(), dir);
  dirs->setChooser([&](bool directories) {
    EXPECT_TRUE(directories);
    // The path is only listed; nothing here creates the src directory.
    return std::vector<std::string>{dir + "/src"};
  });
  dirs->addDirectory(nullptr);
  ASSERT_EQ(dirs->tableView()->numberOfRows(), 1);
  ASSERT_TRUE(run->runUntil(
      [&] { return storedOthers().array()[0].get("asrcDirs").isArray() && storedOthers().array()[0].get("asrcDirs").array().size() == 1; },
      5));

  // The run gets the row's words and the variable.
  launcher->runButton()->performClick(nullptr);
  auto* console = launcher->console();
  // The program's question must have arrived before anything is typed, which also shows that its
  // output reaches the console while it is still running.
  ASSERT_TRUE(run->runUntil([&] { return console->string().find(u"name?\n") != std::u16string::npos; }, 30))
      << HVUTF8FromUTF16(console->string());
  console->insertText("Ada");
  // The newline sends the typed line to the program, which is waiting for it.
  console->insertNewline();
  // lastStatus is negative until the run has ended, so any value from 0 up means that the program
  // is done.
  ASSERT_TRUE(run->runUntil([&] { return launcher->lastStatus() >= 0; }, 30));
  std::string out = HVUTF8FromUTF16(console->string());
  // args=2 shows that the quoted words arrived as one argument. The next check finds the variable
  // from the pane and tty=1, the sign that the program ran on a terminal.
  EXPECT_NE(out.find("args=2 first=two words\n"), std::string::npos) << out;
  EXPECT_NE(out.find("value=from the pane tty=1\n"), std::string::npos) << out;

  // Removing the added program takes it out of the stored list too.
  execs->tableView()->selectRow(0, false);
  // The removal works on the selected row, so the selection before it is needed.
  execs->removeTarget(nullptr);
  ASSERT_TRUE(run->runUntil([&] { return storedOthers().isArray() && storedOthers().array().empty(); }, 5));
  EXPECT_EQ(execs->tableView()->numberOfRows(), 0);
}

// A build that makes the project's program lists it (with empty settings)
// before the added ones; the executable chosen before stays chosen.
TEST_F(BuildPanelTest, AfterABuildTheNewProgramIsListedAndTheChosenOneStays) {
  std::string dir = brokenHello();
  // The file is replaced by one that compiles, because only a successful build adds the program to
  // the list.
  writeFile(dir + "/broken.c", "int unused(void) { return 0; }\n");
  {
    ProjectDefaultsScope scope("HelloC");
    putProjectDefaultObjectValue(
        "OtherExecutables",
        HVValue::makeArray({HVValue::makeDictionary({{"name", HVValue("echo")}, {"execPath", HVValue("/bin/echo")},
                                                     {"srcPath", HVValue(".")}})}));
  }
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  auto* launcher = dynamic_cast<Launcher*>(e->projectEditor()->showToolByName("launcher"));
  ASSERT_NE(launcher, nullptr);
  launcher->showOptions(nullptr);
  ASSERT_EQ(launcher->executableName(), "echo");
  // Another project's build changes nothing here, even with a program in place.
  HVFileManager::defaultManager().copyPath("/bin/true", dir + "/HelloC");
  auto other = HVMake<HVObject>();
  // The notification carries the project that was built; this plain object can't be equal to the
  // panel's project.
  HVNotificationCenter::defaultCenter()->post(BWProjectBuildDidSucceedNotification, HVValue(HVRef<HVObject>(other)));
  EXPECT_TRUE(launcher->projectExecutables().empty());
  // The copy is removed so that the program found after the build is the one that make produced.
  HVFileManager::defaultManager().removePath(dir + "/HelloC");
  auto* maker = dynamic_cast<Maker*>(e->projectEditor()->showToolByName("build"));
  ASSERT_NE(maker, nullptr);
  ASSERT_TRUE(build(maker));
  ASSERT_EQ(launcher->projectExecutables().size(), 1u);
  EXPECT_EQ(launcher->projectExecutables()[0].get("name").stringValue(), "HelloC");
  EXPECT_TRUE(launcher->projectExecutables()[0].get("args").array().empty());
  EXPECT_EQ(launcher->executableName(), "echo") << "the chosen executable, now on the second row";
  // echo was on row 0. The project's program is put in front of it, so the same choice is now row
  // 1; keeping the number 0 would have switched to HelloC.
  EXPECT_EQ(launcher->selectedExecutable(), 1);
  EXPECT_EQ(launcher->execPathOptions()->tableView()->selectedRow(), 1);
  ProjectDefaultsScope scope("HelloC");
  // The stored row has to move along with the list, or the next start would choose the wrong
  // program.
  EXPECT_EQ(getProjectDefaultIntValue("selectedExecutable"), 1);
}

TEST_F(BuildPanelTest, TheFixedProjectBuildsAndTheLaunchPanelRunsIt) {
  std::string dir = brokenHello();
  writeFile(dir + "/broken.c", "int unused(void) { return 0; }\n");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  auto* maker = dynamic_cast<Maker*>(e->projectEditor()->showToolByName("build"));
  ASSERT_NE(maker, nullptr);
  ASSERT_TRUE(build(maker));
  EXPECT_EQ(maker->status(), "HelloC - Build succeeded");
  EXPECT_EQ(maker->query()->numResults(), 0);

  auto* launcher = dynamic_cast<Launcher*>(e->projectEditor()->showToolByName("launcher"));
  ASSERT_NE(launcher, nullptr) << "the launch tool is the Launch panel";
  // The Launch panel is first shown after the build, so it found the program by looking for it and
  // not through the build's notification.
  ASSERT_EQ(launcher->projectExecutables().size(), 1u);
  EXPECT_EQ(launcher->executableName(), "HelloC");
  HVRef<HVMenuItem> runItem = HVMake<HVMenuItem>("Run", HVSelector("run:"), "");
  EXPECT_TRUE(launcher->validateMenuItem(runItem.get())) << "the built program can run";
  // The argument row typed in the panel is stored for the next start.
  launcher->argumentsField()->setStringValue("'Ada Lovelace'");
  // The field was set from code, so the action that follows typing is called directly.
  launcher->argumentsChanged(nullptr);
  // The Task Inspector has nothing to inspect for a plain run, and says why.
  launcher->showInspectorsPanel(nullptr);
  ASSERT_NE(launcher->inspectorsWindow(), nullptr);
  EXPECT_EQ(launcher->inspectorsWindow()->title(), "Task Inspector");
  EXPECT_EQ(launcher->inspectorMessageField()->stringValue(), "No Active Task");
  // From here on a task is active, so the inspector's message changes from having no task to
  // having no inspector for it.
  launcher->runButton()->performClick(nullptr);
  EXPECT_EQ(launcher->inspectorMessageField()->stringValue(), "No Available Inspector");
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return launcher->lastStatus() >= 0; }, 30));
  // The message is updated separately from the exit status, so it needs a wait of its own.
  EXPECT_TRUE(HVRunLoop::currentRunLoop()->runUntil(
      [&] { return launcher->inspectorMessageField()->stringValue() == "No Active Task"; }, 30));
  EXPECT_EQ(launcher->lastStatus(), 0);
  std::string console = HVUTF8FromUTF16(launcher->console()->string());
  EXPECT_NE(console.find("-- Task 'HelloC' started on "), std::string::npos) << console;
  // The greeting holds the full name, so the quoted row reached the program as one argument
  // without its quotes.
  EXPECT_NE(console.find("Hello, Ada Lovelace!\n"), std::string::npos) << console;
  EXPECT_NE(console.find("-- Task 'HelloC' finished on "), std::string::npos) << console;
  ASSERT_NE(launcher->runButton(), nullptr);
  EXPECT_EQ(launcher->toolImageName(launcher->runButton()), "run") << "the stop sign is Run again";
  EXPECT_TRUE(launcher->runButton()->isEnabled());
  EXPECT_TRUE(launcher->validateMenuItem(runItem.get())) << "and run again once it ended";
  ProjectDefaultsScope scope("HelloC");
  HVValue stored = getProjectDefaultObjectValue("ProjectExecutables");
  ASSERT_TRUE(stored.isArray());
  ASSERT_EQ(stored.array().size(), 1u);
  // The row is stored as it was typed, quotes included; without them it would be read as two words
  // the next time.
  EXPECT_EQ(stored.array()[0].get("args").array().at(0).stringValue(), "'Ada Lovelace'");
}

namespace {

// A runner that reports the builds it is told of.
class BuildNoticeRunner : public Runner {
  HV_CLASS(BuildNoticeRunner, Runner)
 public:
  void buildWillBegin() override { heard.push_back("begin"); }
  void buildDidFinishSuccessfully() override { heard.push_back("succeeded"); }
  // A list keeps the order and any repeats, so a notice sent twice would be seen.
  std::vector<std::string> heard;
};
HV_CLASS_DEFINE(BuildNoticeRunner)

}  // namespace

// The running program hears when a build of its own project begins and when
// it succeeds; a stopped one, and another project's builds, tell it nothing.
TEST_F(BuildPanelTest, TheRunningClientHearsOfItsOwnProjectsBuilds) {
  std::string dir = brokenHello();
  writeFile(dir + "/broken.c", "int unused(void) { return 0; }\n");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  auto* launcher = dynamic_cast<Launcher*>(e->projectEditor()->showToolByName("launcher"));
  auto* maker = dynamic_cast<Maker*>(e->projectEditor()->showToolByName("build"));
  ASSERT_NE(launcher, nullptr);
  ASSERT_NE(maker, nullptr);
  auto runner = HVMake<BuildNoticeRunner>();
  // The runner is put in place before the program starts, since it is the one that hears of the
  // builds during the run.
  launcher->setRunner(runner);
  auto* center = HVNotificationCenter::defaultCenter();
  // This is the project that the panel compares with the one in each notification.
  HVValue root(HVRef<HVObject>(e->projectEditor()->rootProject()));
  auto other = HVMake<HVObject>();

  // Nothing runs yet.
  center->post(BWProjectBuildWillBeginNotification, root);
  center->post(BWProjectBuildDidSucceedNotification, root);
  // Both notices named the right project, so it is the missing run alone that kept them from the
  // runner.
  EXPECT_TRUE(runner->heard.empty());

  // cat without arguments waits for input, so it is still running when the build ends.
  launcher->settings().executablePath = "/bin/cat";
  ASSERT_TRUE(launcher->run());
  center->post(BWProjectBuildWillBeginNotification, HVValue(HVRef<HVObject>(other)));
  center->post(BWProjectBuildDidSucceedNotification, HVValue(HVRef<HVObject>(other)));
  EXPECT_TRUE(runner->heard.empty()) << "another project's build";
  ASSERT_TRUE(build(maker));
  // Exactly these two, in this order: the real build posts its own notices, and the other
  // project's left nothing behind.
  EXPECT_EQ(runner->heard, (std::vector<std::string>{"begin", "succeeded"}));
  EXPECT_TRUE(launcher->isRunning()) << "the build leaves the program running";

  launcher->stop();
  // The runner and the panel learn of the end separately, so both have to be idle before the next
  // notice is posted.
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return !runner->isActive() && !launcher->isRunning(); }, 30));
  // The earlier entries are cleared, so anything found below was heard after the stop.
  runner->heard.clear();
  center->post(BWProjectBuildWillBeginNotification, root);
  EXPECT_TRUE(runner->heard.empty()) << "a stopped program";
}

// The Launch panel's tool bar comes from its file; Run and Debug need a
// program that can run, Run shows the stop sign while the program runs, and
// the stop sign asks first; a program stopped from the console is not asked
// about.
TEST_F(BuildPanelTest, TheToolBarFollowsTheRunAndAsksBeforeStoppingIt) {
  Editor* e = openProject(sample("HelloC"));
  ASSERT_NE(e, nullptr);
  auto* launcher = dynamic_cast<Launcher*>(e->projectEditor()->showToolByName("launcher"));
  ASSERT_NE(launcher, nullptr);
  ASSERT_NE(launcher->toolBar(), nullptr);
  std::vector<std::string> alerts;
  // The handler reads this variable by reference, so changing it later changes the answer to the
  // next question. It begins with Cancel.
  int answer = HVAlertAlternateReturn;
  HVAlertHandler old = HVSetAlertHandler([&](const HVAlertRequest& r) {
    alerts.push_back(r.message);
    return answer;
  });
  struct Row {
    const char* image;
    bool enabled;
  };
  // An ASSERT in here leaves only this function, so a missing button ends the current group of
  // checks and the test goes on. Buttons are looked up by image name, which changes while a
  // program runs.
  auto expectBar = [&](const char* when, std::initializer_list<Row> rows) {
    for (const Row& r : rows) {
      HVButton* b = launcher->toolButtonNamed(r.image);
      ASSERT_NE(b, nullptr) << when << ": " << r.image;
      EXPECT_EQ(b->isEnabled(), r.enabled) << when << ": " << r.image;
    }
  };
  launcher->updateButtons();
  expectBar("nothing built", {{"run", false}, {"debug", false}, {"processes", false}, {"options", true},
                              {"runDebug", false}, {"continue", false}, {"stepOver", false}, {"print", false}});

  // The list is changed behind the panel's back, so updateButtons has to be called before the bar
  // shows it.
  launcher->otherExecutablesForEditing().push_back(HVValue::makeDictionary(
      {{"name", HVValue("cat")}, {"execPath", HVValue("/bin/cat")}, {"srcPath", HVValue(".")}}));
  launcher->updateButtons();
  expectBar("a program to run", {{"run", true}, {"debug", true}, {"processes", false}, {"options", true}});

  auto* loop = HVRunLoop::currentRunLoop();
  launcher->runButton()->performClick(nullptr);
  ASSERT_TRUE(launcher->isRunning());
  expectBar("running", {{"stopSign", true}, {"debug", false}, {"processes", true}, {"stepInto", false}});
  // Run and stop are one button with two images, so while one name is found the other isn't.
  EXPECT_EQ(launcher->toolButtonNamed("run"), nullptr);

  launcher->toolButtonNamed("stopSign")->performClick(nullptr);
  // The stop sign asks exactly once, and nothing happens to the program until the answer is in.
  EXPECT_EQ(alerts, (std::vector<std::string>{"Really quit the running program?"}));
  EXPECT_TRUE(launcher->isRunning()) << "Cancel keeps it running";
  answer = HVAlertDefaultReturn;
  launcher->toolButtonNamed("stopSign")->performClick(nullptr);
  // Agreeing only starts the stop, so the bar is checked once neither the panel nor the runner is
  // active.
  ASSERT_TRUE(loop->runUntil([&] { return !launcher->isRunning() && !launcher->runner()->isActive(); }, 30));
  expectBar("stopped", {{"run", true}, {"debug", true}, {"processes", false}});
  EXPECT_EQ(launcher->toolButtonNamed("stopSign"), nullptr);

  // The question from the stop sign is cleared away, so the list stays empty unless the interrupt
  // asks one.
  alerts.clear();
  launcher->runButton()->performClick(nullptr);
  ASSERT_TRUE(launcher->isRunning());
  launcher->console()->interrupt(nullptr);
  ASSERT_TRUE(loop->runUntil([&] { return !launcher->runner()->isActive(); }, 30));
  EXPECT_TRUE(alerts.empty()) << "the interrupt key stops it without asking";
  expectBar("interrupted", {{"run", true}});
  // The handler refers to variables of this test, so the old one must be back before they go out
  // of scope.
  HVSetAlertHandler(old);
}

// Fix-and-go's overlay directory, made for the project window, goes when a
// real build of that project ends, failed or succeeded.
TEST_F(BuildPanelTest, AFinishedBuildRemovesTheOverlayDirectoryMadeForTheProject) {
  // Marking edits and the FixAndGo default are both set up before the project is opened, so that
  // they hold for its whole life.
  InjectionMgr::startMarkingEdits();
  putDefaultBoolValue("FixAndGo", true);
  std::string dir = brokenHello();
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  auto* maker = dynamic_cast<Maker*>(e->projectEditor()->showToolByName("build"));
  ASSERT_NE(maker, nullptr);
  auto& files = HVFileManager::defaultManager();
  std::string error;
  // The directory is asked for by the project's own path, the same one under which the build will
  // look for it.
  std::string overlay = InjectionMgr::overlayDirectory(e->projectEditor()->rootProject()->projectDir(), "", &error);
  ASSERT_EQ(error, "");
  ASSERT_TRUE(files.fileExistsAtPath(overlay));
  ASSERT_TRUE(build(maker));
  // This build ends with an error, so the removal doesn't depend on success.
  EXPECT_EQ(maker->status(), "HelloC - Build failed (1 error)");
  EXPECT_FALSE(files.fileExistsAtPath(overlay)) << overlay;

  writeFile(dir + "/broken.c", "int unused(void) { return 0; }\n");
  // Asking again makes the directory anew at the same path, so the check after the second build
  // concerns the same place.
  ASSERT_EQ(InjectionMgr::overlayDirectory(dir, "", &error), overlay);
  ASSERT_TRUE(build(maker));
  EXPECT_EQ(maker->status(), "HelloC - Build succeeded");
  EXPECT_FALSE(files.fileExistsAtPath(overlay)) << overlay;
  // The removal stops at the overlay; the project's own sources are still there.
  EXPECT_TRUE(files.fileExistsAtPath(dir + "/greet.c"));
}
