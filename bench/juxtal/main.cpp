// Juxtal against diff alone: two 50,000-line files with 1,000 changed
// hunks, compared with and without word marks (found in the process, and,
// for contrast, by one diff process a hunk); the file comparison window
// opened on them to its first screen, stepped to the end difference by
// difference and its merge saved (headless window server); then the walk of
// two copies of a 20,000-file tree against diff -rq. Prints the times; never
// run by the tests.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "juxtal/DiffController.h"
#include "juxtal/DiffSet.h"
#include "juxtal/DirectoryDiffContents.h"
#include "juxtal/FileSet.h"
#include "plinthar/HVToolUsage.h"
#include "juxtal/TemporaryFiles.h"
#include "juxtal/ui/DiffAppController.h"
#include "juxtal/ui/FileDiffController.h"
#include "juxtal/ui/MyText.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWindowServer.h"
#include "panelor/backend/headless/HVHeadlessServer.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVUserDefaults.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Reads the steady clock, so a change of the system time during a run does not disturb the
// figures.
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Answers the shortest of the runs. The work is repeated in full each time, so it must bear
// repeating, and what it stores in captured variables is left from the last run, not the fastest.
// The starting value is only a bound above any expected time.
template <class F>
double bestOf(int runs, F&& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto t = Clock::now();
    f();
    best = std::min(best, seconds(t));
  }
  return best;
}

// The stream is a temporary, closed at the end of the statement, so the text is on file before the
// next step reads it. The directory must already exist.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

int main(int argc, char** argv) {
  // Takes no arguments: any is refused, so that "--help" does not start a long run.
  if (argc > 1) {
    const HVToolUsage usage("bench_juxtal", "usage: bench_juxtal (no arguments)\n", 2);
    return HVToolUsage::isHelp(argv[1]) && argc == 2 ? usage.help() : usage.error();
  }
  std::string base = (fs::temp_directory_path() / "bench-juxtal-XXXXXX").string();
  // Replaces the X characters in base itself, so from here on base names the new directory.
  if (!mkdtemp(base.data())) return 1;

  // Two files of 50,000 lines; every 50th line changed on the right.
  std::mt19937 rng(1);
  // The generator has a fixed seed, so every run compares the same two texts.
  std::string left, right;
  for (int i = 0; i < 50000; ++i) {
    std::string line = "line " + std::to_string(i) + " of the sample text, with some words (x = " +
                       std::to_string(rng() % 1000) + ");\n";
    left += line;
    if (i % 50 == 25)
      right += "line " + std::to_string(i) + " of the changed text, with other words (y = 7);\n";
    else
      right += line;
  }
  const std::string a = base + "/left.txt", b = base + "/right.txt";
  writeFile(a, left);
  writeFile(b, right);

  juxtal::DiffController controller;
  const std::string diff = controller.diffUtilityPath(false);
  std::size_t hunks = 0;
  // This includes starting the diff process, the yardstick for the ratios printed below.
  const double diffAlone = bestOf(5, [&] { juxtal::ProgramRunner::system().run({diff, "-ea", a, b}, {}); });
  // A new set each run, so no run profits from the one before. The file set's flag turns the word
  // marks off, which leaves the comparison itself. Inside the lambda, fs is this value and hides
  // the namespace alias.
  const double engine = bestOf(5, [&] {
    juxtal::DiffSet set(controller);
    HVValue fs = juxtal::DiffController::dictionaryForFileA(a, b, std::nullopt, std::nullopt, "");
    fs.set(juxtal::keys::kNoMiniDiffs, "TRUE");
    set.initFromFileSet(fs);
    hunks = set.count();
  });
  // Differs from the measurement above only in leaving the flag out, so the difference between the
  // two times is the cost of the marks.
  const double withMarks = bestOf(1, [&] {
    juxtal::DiffSet set(controller);
    set.initFromFileSet(juxtal::DiffController::dictionaryForFileA(a, b, std::nullopt, std::nullopt, ""));
  });
  double merge = 0;
  {
    juxtal::DiffSet set(controller);
    HVValue fs = juxtal::DiffController::dictionaryForFileA(a, b, std::nullopt, std::nullopt, "");
    fs.set(juxtal::keys::kNoMiniDiffs, "TRUE");
    set.initFromFileSet(fs);
    // Each hunk is set to give both sides, left first. This and the comparison are done before the
    // clock starts, so only the building of the merged text is timed.
    for (std::size_t i = 0; i < set.count(); ++i) set.diffAt(i).setMergeState(juxtal::kMergeBothLeftFirst);
    merge = bestOf(3, [&] { set.mergeString(); });
  }
  std::printf("two files of 50000 lines, %zu hunks\n", hunks);
  std::printf("  diff -ea alone:              %8.4f s\n", diffAlone);
  std::printf("  initFromFileSet, no marks:   %8.4f s  (%.2fx diff alone)\n", engine, engine / diffAlone);
  // The time for marks is spread over the hunks: 0.30 s with them and 0.10 s without give 0.2 ms
  // each for 1000 hunks. The test avoids a division by zero when there are none.
  std::printf("  initFromFileSet, word marks: %8.4f s  (%.3f ms a hunk for the marks)\n", withMarks,
              hunks ? (withMarks - engine) * 1000.0 / static_cast<double>(hunks) : 0.0);

  std::printf("  mergeString, both sides:     %8.4f s\n", merge);

  // The marks alone, for all hunks: in the process, and one diff a hunk.
  {
    juxtal::DiffSet set(controller);
    HVValue fs = juxtal::DiffController::dictionaryForFileA(a, b, std::nullopt, std::nullopt, "");
    fs.set(juxtal::keys::kNoMiniDiffs, "TRUE");
    set.initFromFileSet(fs);
    // Finds the marks again on the same set, whose hunks are already known, so the comparison is
    // not in this time.
    const double inProcess = bestOf(5, [&] { set.initMiniDiff(a, b); });
    set.mergeString();  // takes each hunk's two texts
    // Run only once, as each pass starts a process for every hunk that has both texts.
    const double perHunk = bestOf(1, [&] {
      for (std::size_t i = 0; i < set.count(); ++i) {
        juxtal::DiffItem& d = set.diffAt(i);
        // A hunk without the text of one side has nothing to compare word by word and is passed
        // over.
        if (d.leftStream && d.riteStream) d.initMiniDiff(*d.leftStream, *d.riteStream, diff, juxtal::ProgramRunner::system(),
                                                         juxtal::privateTemporaryDirectory());
      }
    });
    std::printf("  word marks of all hunks:     %8.4f s  (%.2fx diff -ea alone)\n", inProcess, inProcess / diffAlone);
    std::printf("  (one diff process a hunk:    %8.4f s  for %zu hunks)\n", perHunk, set.count());
  }

  // The window, on the headless window server.
  {
    // The headless server is put in place before the application object is made, so that no
    // display is needed.
    HVSetWindowServer(std::make_unique<HVHeadlessServer>());
    // Answers each alert with its default button, as nobody is there to press one.
    HVSetAlertHandler([](const HVAlertRequest&) { return HVAlertDefaultReturn; });
    HVApplication::sharedApplication();
    HVBundle::setMainBundlePath(JX_APP_DIR);
    auto app = HVMake<juxtal::ui::DiffAppController>();
    juxtal::ui::setDiffController(app.get());
    const std::string out = base + "/merged.txt";
    // Stands in for the save panel and always answers the same path, so saveMerge needs no user.
    app->setSavePanelRunner([&]() -> std::optional<std::string> { return out; });
    HVRef<juxtal::ui::FileDiffController> w;
    // From the second run on, the time includes closing the window of the run before. The last
    // window stays open for the stepping and the merge below.
    const double open = bestOf(3, [&] {
      if (w) w->close();
      w = HVCast<juxtal::ui::FileDiffController>(
          app->engine().doDiffForFileSet(juxtal::DiffController::dictionaryForFileA(a, b, std::nullopt, std::nullopt, "")));
      w->window()->display();
    });
    int steps = 0;
    const auto t = Clock::now();
    // The number counts from zero, so with 1000 differences the loop ends at number 999. Drawing
    // after each step is part of the time, as it would be for a user.
    while (w->currentDiffNumber() + 1 < w->diffCount()) {
      w->nextDiff(nullptr);
      w->window()->displayIfNeeded();
      ++steps;
    }
    const double scroll = seconds(t);
    // Choosing the left side for all differences makes the expected result known: the merge must
    // equal the left text byte for byte, which the printed line checks.
    w->selectAll(nullptr);
    w->mergeDiffDirection(juxtal::kMergeLeft);
    const auto s0 = Clock::now();
    w->saveMerge(nullptr);
    const double save = seconds(s0);
    std::ifstream check(out, std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function.
    const std::string saved((std::istreambuf_iterator<char>(check)), std::istreambuf_iterator<char>());
    std::printf("window (word marks on), %d hunks:\n", w->diffCount());
    std::printf("  open to the first screen:    %8.4f s\n", open);
    std::printf("  to the end, %4d steps:      %8.4f s  (%.3f ms a step)\n", steps, scroll, steps ? scroll * 1000 / steps : 0.0);
    std::printf("  save the merge:              %8.4f s  (%s)\n", save, saved == left ? "the left file, as chosen" : "WRONG");
    w->window()->setDocumentEdited(false);
    w->close();
    // The registered controller is a plain pointer, so it is cleared before the last reference
    // here is dropped; the application goes after both.
    juxtal::ui::setDiffController(nullptr);
    app = nullptr;
    HVApplication::releaseSharedApplication();
  }

  // Two copies of a tree of 20,000 files in 200 directories.
  for (const char* side : {"L", "R"}) {
    for (int d = 0; d < 200; ++d) {
      const std::string dir = base + "/" + side + "/d" + std::to_string(d);
      fs::create_directories(dir);
      // 200 directories of 100 files make 20000 on each side. The number in the text is unique
      // within a side and equal across the two: d7/f7.c holds 707 in both.
      for (int f = 0; f < 100; ++f)
        writeFile(dir + "/f" + std::to_string(f) + ".c", "file " + std::to_string(d * 100 + f) + "\n");
    }
  }
  // The only difference between the trees, so both tools must look through all the rest to report
  // one file.
  writeFile(base + "/R/d7/f7.c", "changed\n");
  int state = 0;
  const double walk = bestOf(3, [&] {
    auto contents = HVMake<juxtal::DirectoryDiffContents>(controller);
    contents->initFromFileSet(juxtal::DiffController::dictionaryForFileA(base + "/L", base + "/R", std::string(),
                                                                          std::string(), ""),
                              nullptr, juxtal::WalkSettings::from(controller.preferences()));
    // The state of the root from the last run, printed below so that the result can be seen beside
    // the time.
    state = contents->fdv()->fileState();
  });
  const std::string dashR = "diff -rq '" + base + "/L' '" + base + "/R' > /dev/null";
  // diff exits with 1 when it finds differences, which is expected here, so only a negative
  // answer, a failure to run the command at all, is reported.
  const double rq = bestOf(3, [&] { if (std::system(dashR.c_str()) < 0) std::perror("diff"); });
  std::printf("walk of two 20000-file trees:  %8.4f s  (root state %d; diff -rq %.4f s, %.2fx)\n", walk, state, rq,
              walk / rq);

  fs::remove_all(base);
  return 0;
}
