/*
 * Runs markhound through runTool in a scratch directory and checks its exit status, its two output
 * streams and the archive it leaves. The fixture lays out a small documentation tree whose files
 * each stand for one rule of the scan, and expectedIndex() gives the index that follows from them.
 * Most tests write an index, then read it back with HVUnarchiver or with a second run of the tool.
 * The expected reports depend on the order in which the tree is walked, so a file added to the
 * fixture can change counts and messages in several tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "plinthar/HVArchiver.h"
#include "plinthar/HVValue.h"
#include "tools/testkit/ToolRun.h"

using toolkit::runTool;
using toolkit::ScratchDir;

namespace {

// Builds text that the tool's pattern matches, with the tag as the part it captures.
std::string marker(const std::string& tag) { return "{\\ZarvoHelpMarker \\markername HV_DEV_DOCFOR:" + tag + ";}"; }

// The text of each usage line, without the system log's prefix.
std::vector<std::string> logMessages(const std::string& err) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < err.size()) {
    // Without a final line feed, end is npos: substr then takes the rest, and the step below moves
    // at to the end of the text.
    std::size_t end = err.find('\n', at);
    std::string line = err.substr(at, end - at);
    std::size_t bracket = line.find("] ");
    // Cuts at the first "] ", which closes the log prefix. The usage line has brackets of its own,
    // but they come later and so survive.
    lines.push_back(bracket == std::string::npos ? line : line.substr(bracket + 2));
    at = end == std::string::npos ? err.size() : end + 1;
  }
  return lines;
}

// Spelled out here on its own, so a change to the tool's usage text has to be made in both places.
// The leading "markhound" is the program's name as taken from argv[0].
const std::vector<std::string> kUsage = {
    "markhound: { (-w -d doc_dir) | -r } [ -f file ] [ -v ] [ -h ] [-P winnt | mach ]",
    "\tCreates and verifies index files used by Brimwork",
    "\t-w -d doc_dir -- write an index file using .rtf files under doc_dir",
    "\t-r            -- read in an index file; print out size info",
    "\t-s            -- work in silence; no messages or warnings are printed",
    "\t-f file       -- name of index file (default is '.BW.index')",
    "\t-v            -- verbose; prints out contents of index",
    "\t-P winnt | mach -- set OS Platform (override autodetection)",
    "\t-T            -- trace; prints out debugging info",
    "\t-h            -- help; prints out this message",
};

class Markhound : public ::testing::Test {
 protected:
  void SetUp() override {
    // The space in the directory name checks that paths are handled whole.
    ref = (dir.path() / "Doc Dir/Reference").string();
    const std::string rtf = "{\\rtf0\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\n\\f0 ";
    // Comes before Classes in the walk, so it claims both markers first. It then loses
    // objc_class:Foo to a Classes document but keeps function:Shared, because Functions has no
    // such priority.
    write("Appendix/Dup.rtf", rtf + marker("objc_class:Foo") + "\n" + marker("function:Shared") + "\n}");
    // Lies inside a rich-text directory, so its markers are filed under Classes/Foo.rtfd and not
    // under TXT.rtf.
    write("Classes/Foo.rtfd/TXT.rtf", rtf + "Foo\n" + marker("objc_class:Foo") + "\\\n" + marker("objc_method:Foo:bar") + "\n}");
    write("Classes/Bar.rtf", rtf + marker("objc_class:Bar") + "\n}");
    // Repeats the marker of Bar.rtf. Both lie under Classes, so the later one takes it.
    write("Classes/Zed.rtf", rtf + marker("objc_class:Bar") + "\n}");
    // Adds no marker but still counts as a processed file.
    write("Empty.rtf", "");
    // Two markers on one line are one match, up to the last ";}".
    write("Functions/Funcs.rtf", rtf + marker("function:Shared") + "\n" + marker("function:One") + " and " +
                                     marker("function:Two") + "\n" + marker("function:Solo") + "\n}");
    // Holds a well-formed marker, but the suffix is not .rtf, so function:Ignored must stay out of
    // the index.
    write("notes.txt", marker("function:Ignored") + "\n");
  }
  void write(const std::string& rel, const std::string& text) { toolkit::writeFile(ref + "/" + rel, text); }

  // function:One is missing because it shares a line with function:Two, and the match keeps only
  // the last name.
  HVDictionary expectedIndex() const {
    return {
        {"objc_class:Foo", HVValue("Classes/Foo.rtfd")},      {"objc_method:Foo:bar", HVValue("Classes/Foo.rtfd")},
        {"function:Shared", HVValue("Appendix/Dup.rtf")},     {"objc_class:Bar", HVValue("Classes/Zed.rtf")},
        {"function:Two", HVValue("Functions/Funcs.rtf")},     {"function:Solo", HVValue("Functions/Funcs.rtf")},
    };
  }

  ScratchDir dir;
  std::string ref;
};

TEST_F(Markhound, WritesTheIndexAsBrimworkRunsIt) {
  const std::string out = (dir.path() / "tmp dir/BW_idx").string();
  std::filesystem::create_directories(dir.path() / "tmp dir");
  // The tree holds three duplicates, so the empty output below also shows that "-s" holds back
  // their reports.
  auto r = runTool("markhound", {"-s", "-w", "-d", ref, "-f", out}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  HVValue index = HVUnarchiver::unarchiveObjectWithFile(out);
  // An assertion that stops the test, since the comparison below needs a dictionary.
  ASSERT_TRUE(index.isDictionary());
  EXPECT_EQ(index.dictionary(), expectedIndex());
}

TEST_F(Markhound, ReportsDuplicatesAndCounts) {
  auto r = runTool("markhound", {"-w", "-d", ref, "-f", "idx"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The third report ends with the same words as the others although function:Shared stays with
  // Appendix/Dup.rtf; the index check below confirms that. The six files are the .rtf ones,
  // Empty.rtf included.
  EXPECT_EQ(r.out,
            "Duplicate tag in file " + ref + "/Classes/Foo.rtfd/TXT.rtf\n"
            "    marker   : objc_class:Foo\n"
            "    old value: Appendix/Dup.rtf\n"
            "    new value: Classes/Foo.rtfd/TXT.rtf\n"
            "    choosing Class definition\n\n"
            "Duplicate tag in file " + ref + "/Classes/Zed.rtf\n"
            "    marker   : objc_class:Bar\n"
            "    old value: Classes/Bar.rtf\n"
            "    new value: Classes/Zed.rtf\n"
            "    choosing Class definition\n\n"
            "Duplicate tag in file " + ref + "/Functions/Funcs.rtf\n"
            "    marker   : function:Shared\n"
            "    old value: Appendix/Dup.rtf\n"
            "    new value: Functions/Funcs.rtf\n"
            "    choosing Class definition\n\n"
            "Created archive 'idx'\n"
            "  Number of markers: 6\n"
            "  Number of files:   6\n");
  EXPECT_EQ(HVUnarchiver::unarchiveObjectWithFile((dir.path() / "idx").string()).dictionary(), expectedIndex());

  // No "-r" is given, which shows that reading is the default.
  r = runTool("markhound", {"-f", "idx"}, dir.path());
  EXPECT_EQ(r.status, 0);
  // Four documents against six files written: Empty.rtf has no marker, and Classes/Bar.rtf lost
  // its only one to Classes/Zed.rtf.
  EXPECT_EQ(r.out, "For archive 'idx'\n  Number of markers: 6\n  Number of files:   4\n");
  r = runTool("markhound", {"-r", "-v", "-f", "idx"}, dir.path());
  EXPECT_EQ(r.status, 0);
  // Documents are listed in path order, so Appendix/Dup.rtf follows directly on the counts.
  EXPECT_NE(r.out.find("  Number of files:   4\n  Appendix/Dup.rtf\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Classes/Foo.rtfd\n"), std::string::npos);
  EXPECT_NE(r.out.find("objc_method:Foo:bar"), std::string::npos);
}

TEST_F(Markhound, TraceAndVerbose) {
  auto r = runTool("markhound", {"-T", "-v", "-w", "-d", ref, "-f", "idx"}, dir.path());
  EXPECT_EQ(r.status, 0);
  // No "-P" is given, so "mach" is the platform chosen for the host. The three lines come from
  // main, the start of write() and the first matching file, in that order.
  EXPECT_TRUE(r.out.starts_with("os_type: mach\nSearching for files in: " + ref + "\nProcessing: " + ref +
                                "/Appendix/Dup.rtf:Appendix/Dup.rtf\n"))
      << r.out;
  // BWPrintf ends "Dictionary = " with a line feed, so the brace opens the next line.
  EXPECT_NE(r.out.find("Dictionary = \n{"), std::string::npos);
}

TEST_F(Markhound, AMissingIndexPrintsNoCountsAndFails) {
  // Expected even with "-s", which holds back the counts but not the error in the log.
  const std::vector<std::string> missing = {"Couldn't read archive '.BW.index': No such file or directory"};
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::vector<std::string> err;
  } cases[] = {
      {{"-s"}, "", missing},
      {{"-r"}, "For archive '.BW.index'\n  Number of markers: 0\n  Number of files:   0\n", missing},
      // Option parsing stops at the first word that is not an option.
      {{"idx", "-w", "-d", "."}, "For archive '.BW.index'\n  Number of markers: 0\n  Number of files:   0\n",
       missing},
      {{"-P", "mach", "-f", "none"}, "For archive 'none'\n  Number of markers: 0\n  Number of files:   0\n",
       {"Couldn't read archive 'none': No such file or directory"}},
  };
  for (const auto& c : cases) {
    auto r = runTool("markhound", c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(logMessages(r.err), c.err) << c.args[0];
  }
  // A failed read must not leave an index file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".BW.index"));
}

TEST_F(Markhound, OutputLostOnAFullDiskFails) {
  // Writes a good index first, so that in the read cases below only the lost output can explain
  // status 1.
  ASSERT_EQ(runTool("markhound", {"-w", "-d", ref, "-f", "idx"}, dir.path()).status, 0);
  toolkit::RunOptions full;
  // Writing to this Linux device fails with "No space left on device".
  full.stdoutPath = "/dev/full";
  // Covers a short report, a longer one and a write run, which has to fail too although its
  // archive goes to a file of its own.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-r", "-f", "idx"}, {"-r", "-v", "-f", "idx"}, {"-w", "-d", ref, "-f", "idx2"}}) {
    auto r = runTool("markhound", args, dir.path(), full);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(logMessages(r.err),
              std::vector<std::string>{"markhound: cannot write standard output: No space left on device"})
        << args[1];
  }
}

TEST_F(Markhound, UsageErrors) {
  // The last two contain "-s", but the mistake comes before it, so parsing ends while the run is
  // still loud.
  const std::vector<std::string> loud[] = {{}, {"-h"}, {"-rv"}, {"-P", "vms"}, {"-P"}, {"-w", "-d"},
                                           {"-f"}, {"-x"}, {"-h", "-s"}, {"-v", "-P", "VMS", "-s"}};
  for (const auto& args : loud) {
    auto r = runTool("markhound", args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(logMessages(r.err), kUsage);
  }
  // Here "-s" comes first, so the same kinds of mistake give status 1 and no text.
  const std::vector<std::string> quiet[] = {{"-s", "-h"}, {"-s", "-P", "vms"}, {"-s", "-rv"}};
  for (const auto& args : quiet) {
    auto r = runTool("markhound", args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out + r.err, "");
  }
}

TEST_F(Markhound, ContextFiles) {
  // Mixes CR LF and plain line ends, a tab, a blank line and an indented entry. The second HV_A
  // must replace 100 with 300.
  write("Win/ContextDoc.h", "#define HV_A 100\r\n#define HV_B\t200 x\r\n\n  #define HV_A 300\n");
  // The scan stops at "int", so HV_C is kept and HV_D is never reached.
  write("Win/BadDoc.h", "#define HV_C 1\nint x;\n#define HV_D 2\n");
  // Does not end in "Doc.h", so it is neither scanned nor counted, which leaves two files.
  write("Win/other.h", "#define HV_E 5\n");
  auto r = runTool("markhound", {"-P", "winnt", "-w", "-d", ref + "/Win", "-f", "idx"}, dir.path());
  // A scan error in one file is logged but does not fail the run.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Duplicate context id in file " + ref + "/Win/ContextDoc.h\n"
            "    context string: HV_A\n"
            "    old id        : 100\n"
            "    new id        : 300\n"
            "    choosing new id\n\n"
            "Created archive 'idx'\n"
            "  Number of markers: 3\n"
            "  Number of files:   2\n");
  // The first line of BadDoc.h has 14 characters and a line feed, so "int" starts at offset 15.
  EXPECT_EQ(logMessages(r.err), (std::vector<std::string>{
                                    "Error scanning context help file " + ref + "/Win/BadDoc.h for #define",
                                    "\tposition in file: 15",
                                }));
  HVDictionary expected = {{"HV_A", HVValue("300")}, {"HV_B", HVValue("200 x")}, {"HV_C", HVValue("1")}};
  EXPECT_EQ(HVUnarchiver::unarchiveObjectWithFile((dir.path() / "idx").string()).dictionary(), expected);
}

TEST_F(Markhound, FailuresAreReported) {
  // The file exists and opens, so this message comes from the exception that read() catches and
  // not from its check for a missing file.
  dir.write("broken", "HVAR\x01");
  auto r = runTool("markhound", {"-f", "broken"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Couldn't read archive 'broken'"), std::string::npos) << r.err;

  // The target directory does not exist. As with reading, "-s" does not hold back the error.
  r = runTool("markhound", {"-s", "-w", "-d", ref, "-f", "no/such/dir/idx"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Couldn't write archive 'no/such/dir/idx'"), std::string::npos) << r.err;
}

}  // namespace
