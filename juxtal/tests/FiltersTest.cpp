/*
 * Covers the table that maps file extensions to filter programs, and the way a comparison set
 * passes through those filters. A template is looked up by extension, its variables are expanded,
 * and convertFile runs the program into a private temporary file owned by a TemporaryFileList.
 * applyFilters then points the set at the filtered files, and either shows the sources or forbids
 * merging, depending on the entry's Display flag. The fixture writes small shell scripts to act as
 * filters, so most results can be traced by hand. The last test edits the table row by row.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.h"
#include "juxtal/DiffController.h"
#include "juxtal/FileSet.h"
#include "juxtal/TemporaryFiles.h"

using namespace juxtal;
using jxtest::AlertRecorder;
using jxtest::readAll;
using jxtest::TempDir;

namespace {

// Flags are the strings "1" and "0". Display "1" shows the source text while comparing filtered
// text, and Apply "1" lets the filter run in directory comparisons.
HVValue entry(const char* ext, const std::string& filter, const char* display, const char* apply) {
  return HVValue::makeDictionary({{"Extension", ext}, {"Filter", filter}, {"Display", display}, {"Apply", apply}});
}

class FiltersTest : public ::testing::Test {
 protected:
  FiltersTest() {
    // $(APP) in a template resolves to this directory, which is how the default rtf entry finds
    // proseflat.
    controller.setApplicationDirectory(BW_BIN_DIR);
    // upper: keeps lines; joiner: breaks them; args: shows how it was called.
    upper = dir.script("bin/upper", "tr '[:lower:]' '[:upper:]' < \"$1\"\n");
    // Turns "one\ntwo\n" into "onetwo", so the newline count drops from 2 to 0.
    joiner = dir.script("bin/joiner", "tr -d '\\n' < \"$1\"\n");
    // Prints the argument count first and then one argument per line, which exposes a file name
    // that was split. The blank in its directory name is deliberate.
    args = dir.script("bin dir/args", "printf '%s\\n' \"$#\" \"$@\"\n");
  }
  DiffController controller;
  TempDir dir;
  std::string upper, joiner, args;
};

}  // namespace

TEST_F(FiltersTest, DefaultTableAndLookup) {
  // Start values are the opposite of the expected ones, so the checks prove that the lookup wrote
  // through the pointers.
  bool display = false, apply = true;
  int position = -1;
  EXPECT_EQ(controller.conversionProgramForExtension("rtf", &display, &apply, &position), "$(APP)/proseflat $(FILE)");
  EXPECT_TRUE(display);
  EXPECT_FALSE(apply);
  EXPECT_EQ(position, 1);
  display = false;
  EXPECT_FALSE(controller.conversionProgramForExtension("c", &display));
  EXPECT_FALSE(display);  // untouched
  EXPECT_FALSE(controller.conversionProgramForExtension(""));
  // The extension comes from the path, and the template is returned with its variables unexpanded.
  EXPECT_EQ(controller.conversionProgramForFile("/x/y.o"), "$(ZARVO_ROOT)/bin/nm $(FILE)");
}

TEST_F(FiltersTest, VariableExpansionDoesNotRescanInsertedText) {
  // Each of the two occurrences is replaced once. Scanning the inserted text again would find $(A)
  // in it and keep growing the result.
  EXPECT_EQ(DiffController::expandProgram("$(A)x$(A)", "$(A)", "$(A)$(A)"), "$(A)$(A)x$(A)$(A)");
  controller.setApplicationDirectory("/opt/$(HOME)");
  EXPECT_EQ(controller.expandProgramString("$(APP)/p"), "/opt/$(HOME)/p");
}

TEST_F(FiltersTest, FileNamesStayOneArgument) {
  // A path with blanks, and a name that looks like options.
  const std::string odd = dir.write("a b -v $(HOME).txt", "x\n");
  // The template is split at blanks before the file name goes in, so the name's own blanks and its
  // $(HOME) survive. The double blank after the program adds no empty argument.
  const auto argv = controller.filterArguments("/bin/prog  -a $(FILE)", odd);
  EXPECT_EQ(argv, (std::vector<std::string>{"/bin/prog", "-a", odd}));
  TemporaryFileList files;
  // Templates cannot hold blanks inside a program path; a variable can.
  controller.setApplicationDirectory(dir.path("bin dir"));
  const auto c = controller.convertFile(odd, std::string("$(APP)/args -a $(FILE)"), false, files);
  ASSERT_TRUE(c.converted);
  // Two arguments arrived, -a and the whole path, although both the program's directory and the
  // file name contain blanks.
  EXPECT_EQ(readAll(c.path), "2\n-a\n" + odd + "\n");
}

TEST_F(FiltersTest, ConvertFileTellsWhetherAFilterRan) {
  const std::string f = dir.write("f.up", "abc\ndef\n");
  TemporaryFileList files;
  const auto ran = controller.convertFile(f, upper + " $(FILE)", false, files);
  EXPECT_TRUE(ran.converted);
  EXPECT_EQ(readAll(ran.path), "ABC\nDEF\n");
  const std::string& priv = privateTemporaryDirectory();
  // rfind with position 0 can match only at the start, making this a prefix test: the output sits
  // in the private directory and is named after its source.
  EXPECT_EQ(ran.path.rfind(priv + "/f.up.", 0), 0u) << ran.path;
  struct stat st;
  ASSERT_EQ(stat(priv.c_str(), &st), 0);
  // The mask drops the file type bits; what remains gives access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const auto none = controller.convertFile(f, std::nullopt, false, files);
  EXPECT_FALSE(none.converted);
  EXPECT_EQ(none.path, f);
  const auto missing = controller.convertFile(f, dir.path("no-such-filter") + " $(FILE)", false, files);
  EXPECT_FALSE(missing.converted);  // logged, file left as it is
  // Of the three conversions only the first produced a file, so only that one is listed for
  // deletion.
  EXPECT_EQ(files.paths().size(), 1u);
}

TEST_F(FiltersTest, TemporaryFilesBelongToTheirComparison) {
  const std::string f = dir.write("f.up", "abc\n");
  // Held by reference so that the test can end the second list's life early with reset().
  auto first = HVMake<TemporaryFileList>();
  auto second = HVMake<TemporaryFileList>();
  const auto a = controller.convertFile(f, upper + " $(FILE)", false, *first);
  const auto b = controller.convertFile(f, upper + " $(FILE)", false, *second);
  // Same source and same filter, yet the outputs must be separate files, or deleting the first
  // list's file would take the second's with it.
  first->processFilesToDelete();
  EXPECT_FALSE(std::filesystem::exists(a.path));
  EXPECT_TRUE(std::filesystem::exists(b.path));  // the other comparison still uses it
  // Dropping the last reference deletes the files too, without an explicit processFilesToDelete().
  second.reset();
  EXPECT_FALSE(std::filesystem::exists(b.path));
}

TEST_F(FiltersTest, FilterStepShowsSourcesWhenLinesAreKept) {
  controller.setConversionPrograms(HVValue::makeArray({entry("up", upper + " $(FILE)", "1", "0")}));
  const auto a = dir.write("a.up", "one\ntwo\n"), b = dir.write("b.up", "one\nTwo\n");
  const auto set = controller.applyFilters(DiffController::dictionaryForFileA(a, b, std::nullopt, std::nullopt, ""));
  ASSERT_TRUE(set);
  // The path under fileA now leads to the filtered output, while displayName and initName keep the
  // source for showing. Line numbers still correspond because the filter preserves newlines, so
  // allowMerge stays unset.
  EXPECT_EQ(set->get("fileA").get("displayName").stringValue(), a);
  EXPECT_EQ(set->get("fileA").get("initName").stringValue(), a);
  EXPECT_EQ(readAll(entryName(*set, "fileA")), "ONE\nTWO\n");
  EXPECT_FALSE(hasKey(*set, "allowMerge"));
}

TEST_F(FiltersTest, FilterThatBreaksLinesIsRefused) {
  AlertRecorder alerts;
  controller.setConversionPrograms(HVValue::makeArray({entry("j", joiner + " $(FILE)", "1", "0")}));
  const auto a = dir.write("a.j", "one\ntwo\n"), b = dir.write("b.j", "one\n");
  // a.j goes from two newlines to none, so its source lines can no longer be matched with filtered
  // ones and the whole step yields no set.
  EXPECT_FALSE(controller.applyFilters(DiffController::dictionaryForFileA(a, b, std::nullopt, std::nullopt, "")));
  // Both files would lose newlines, but the user is told once.
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].message, "Filter " + joiner +
                                          " $(FILE) is not working properly.  The number of newlines cannot change "
                                          "as a result of filtering.");
  // Shown filtered, the same filter is fine and merging is refused.
  controller.setConversionPrograms(HVValue::makeArray({entry("j", joiner + " $(FILE)", "0", "0")}));
  const auto set = controller.applyFilters(DiffController::dictionaryForFileA(a, b, std::nullopt, std::nullopt, ""));
  ASSERT_TRUE(set);
  // The window holds filtered text here, so merging is switched off and there is no initName
  // pointing back to a source.
  EXPECT_EQ(set->get("allowMerge").stringValue(), "no");
  EXPECT_FALSE(set->get("fileA").find("initName"));
}

TEST_F(FiltersTest, NoFilterStepForDifferentExtensions) {
  controller.setConversionPrograms(HVValue::makeArray({entry("c", upper + " $(FILE)", "1", "0")}));
  const auto a = dir.write("a.c", "x\n"), b = dir.write("b.h", "x\n");
  const HVValue given = DiffController::dictionaryForFileA(a, b, std::nullopt, std::nullopt, "");
  // Equality with the given set shows that the entry for c was not run on a.c alone: no path was
  // replaced and no display name added.
  EXPECT_EQ(*controller.applyFilters(given), given);
}

TEST_F(FiltersTest, BuiltinFiltersRunWithoutATableEntry) {
  // The default table has no txt entry, so any change to these files comes from the preferences.
  JuxtalPreferences p;
  p.compressWhitespace = true;
  p.ignoreCase = true;
  controller.setPreferences(p);
  const auto a = dir.write("a.txt", "Hello   World\n"), b = dir.write("b.txt", "hello world\n");
  const auto set = controller.applyFilters(DiffController::dictionaryForFileA(a, b, std::nullopt, std::nullopt, ""));
  ASSERT_TRUE(set);
  // Three blanks shrink to one and the capitals are lowered, which makes both sides equal.
  EXPECT_EQ(readAll(entryName(*set, "fileA")), "hello world\n");
  EXPECT_EQ(set->get("fileA").get("initName").stringValue(), a);
}

TEST_F(FiltersTest, RichTextFilesCompareThroughProseflat) {
  // The extension is txt, so the rich text has to be recognised from its opening characters. The
  // font table vanishes and \par becomes a newline.
  const auto a = dir.write("a.txt", "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Hello\\par World}");
  const auto b = dir.write("b.txt", "{\\rtf1\\ansi \\b Hello\\b0\\par there}");
  const auto set = controller.applyFilters(DiffController::dictionaryForFileA(a, b, std::nullopt, std::nullopt, ""));
  ASSERT_TRUE(set);
  EXPECT_EQ(readAll(entryName(*set, "fileA")), "Hello\nWorld");
  EXPECT_EQ(readAll(entryName(*set, "fileB")), "Hello\nthere");
  // The newline count goes from 0 to 1, yet this conversion is neither refused nor does it block
  // merging.
  EXPECT_FALSE(hasKey(*set, "allowMerge"));
  EXPECT_EQ(controller.linesInFile(a), 1);
}

TEST_F(FiltersTest, ContentsReplaceFilesWhenFiltersAreOff) {
  // Neither path has to exist, because the contents entries stand in for the files.
  HVValue set = DiffController::dictionaryForFileA("/x/left link", "/y/right link", std::nullopt, std::nullopt, "");
  set["fileA"].set("contents", "target-a");
  set["fileB"].set("contents", "target-b");
  set.set("DoNotApplyFilters", "no");  // the value is never read
  const auto out = controller.applyFilters(set);
  ASSERT_TRUE(out);
  // The contents were written to a file whose path replaced the original one; displayName still
  // gives the original.
  EXPECT_EQ(readAll(entryName(*out, "fileA")), "target-a");
  EXPECT_EQ(out->get("fileB").get("displayName").stringValue(), "/y/right link");
}

TEST_F(FiltersTest, FilteredContentsForADirectoryComparison) {
  controller.setConversionPrograms(HVValue::makeArray(
      {entry("up", upper + " $(FILE)", "1", "1"), entry("no", upper + " $(FILE)", "1", "0")}));
  const auto up = dir.write("x.up", "abc\n"), no = dir.write("x.no", "abc\n");
  TemporaryFileList files;
  // With true the entry's Apply flag decides, so x.up is filtered and x.no comes back raw; with
  // false the flag is ignored and x.no is filtered too.
  EXPECT_EQ(controller.filteredFileContents(up, true, files), "ABC\n");
  EXPECT_EQ(controller.filteredFileContents(no, true, files), "abc\n");
  EXPECT_EQ(controller.filteredFileContents(no, false, files), "ABC\n");
  // An unreadable file gives no value at all, which keeps it distinct from an empty file.
  EXPECT_FALSE(controller.filteredFileContents(dir.path("gone.up"), true, files));
}

TEST_F(FiltersTest, TableEditor) {
  AlertRecorder alerts;
  std::vector<HVValue> saved;
  controller.setFiltersChangedHandler([&](const HVValue& t) { saved.push_back(t); });
  // Three default entries plus one blank row at the end, index 3, which serves for adding new
  // ones.
  EXPECT_EQ(controller.numberOfFilterRows(), 4);
  EXPECT_EQ(controller.filterValue("Extension", 2), "o");
  EXPECT_EQ(controller.filterValue("Extension", 3), "");
  EXPECT_EQ(controller.filterSwitchTitle("Display", 0, true), "Original");
  EXPECT_EQ(controller.filterSwitchTitle("Apply", 0, false), "No");
  EXPECT_EQ(controller.filterSwitchTitle("Apply", 3, true), "");

  // A second entry for an extension is refused.
  EXPECT_FALSE(controller.setFilterValue("Extension", 3, "rtf"));
  // Renaming an existing row to a taken extension is refused just like typing one into the blank
  // row.
  EXPECT_FALSE(controller.setFilterValue("Extension", 0, "o"));
  ASSERT_EQ(alerts.alerts.size(), 2u);
  EXPECT_EQ(alerts.alerts[0].message, "A filter for this extension already exists ($(APP)/proseflat $(FILE)).");
  EXPECT_TRUE(saved.empty());

  // Typing an extension into the blank row turns it into a real entry with default flags, and a
  // new blank row appears at index 4.
  ASSERT_TRUE(controller.setFilterValue("Extension", 3, "pdf"));
  EXPECT_EQ(controller.numberOfFilterRows(), 5);
  EXPECT_EQ(controller.conversionPrograms().at(3),
            HVValue::makeDictionary({{"Extension", "pdf"}, {"Filter", ""}, {"Display", "0"}, {"Apply", "1"}}));
  ASSERT_TRUE(controller.setFilterValue("Filter", 3, "/usr/bin/pdftotext $(FILE) -"));
  EXPECT_EQ(controller.conversionProgramForExtension("pdf"), "/usr/bin/pdftotext $(FILE) -");
  EXPECT_FALSE(controller.setFilterValue("Extension", 4, ""));  // nothing typed into the last row
  EXPECT_FALSE(controller.deleteFilterRow(4));                  // the last row stays
  ASSERT_TRUE(controller.deleteFilterRow(0));
  EXPECT_FALSE(controller.conversionProgramForExtension("gxf"));
  // One save each for the extension, the filter and the deletion; the refused edits never reach
  // the handler.
  EXPECT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved.back(), controller.conversionPrograms());
}
