/*
 * Tests folioscan at two levels. The Folioscan fixture writes built Mach-O files into a scratch
 * directory, runs the tool on them and compares exit status, standard output and standard error
 * exactly, except for damaged files, where only the start of the error is fixed. The other tests
 * call MachImage, FatFile and reportPage directly on bytes in memory. Most expectations go back to
 * one sample image and its report, so a change to its sections or symbols must be carried through
 * to the expected texts, the symbol count and the damage offsets.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <span>
#include <string>

#include "FatFile.h"
#include "MachFixture.h"
#include "MachImage.h"
#include "PageReport.h"
#include "plinthar/HVArchitecture.h"
#include "tools/testkit/ToolRun.h"

using toolkit::runTool;
using toolkit::ScratchDir;

namespace {

// Dereferences without a check; SetUp asserts that the host is known before the fixture's tests
// get here.
const HVArchInfo& host() { return *HVArchInfo::local(); }

// Text spans 0x1800 up to 0x3000 and data 0x5000 up to 0x5800, which leaves a gap of two 4096-byte
// pages between them.
fixture::Image sampleImage(std::int32_t cputype, std::int32_t subtype) {
  fixture::Image image{cputype, subtype, {}, true, {}, false};
  // The data segment comes first in the file: sections are sorted by address.
  image.segments = {{{"__data", 0x5000, 0x800}}, {{"__text", 0x1800, 0x1800}}};
  // The symbols are out of address order, so the report comes out right only if reading sorts
  // them. _p1 and _edge sit on the first and last byte of a page. _abs, _undef and _indr must be
  // left out, though _abs and _indr have values inside the text section.
  image.symbols = {
      {"_helper", 0x0f, 0x2010}, {"_abs", 0x03, 0x1850}, {"_start", 0x0f, 0x1800}, {"_undef", 0x01, 0},
      {"_data", 0x0f, 0x5004, 2}, {"_main", 0x0e, 0x1900}, {"_indr", 0x0b, 0x1a00}, {"_edge", 0x0e, 0x2fff},
      {"_p1", 0x0f, 0x2000},
  };
  return image;
}

// The report for pages 0 to 5 at 4096 bytes a page. Page 2 starts at 0x3000, just where text ends,
// so it is already in the gap; page 5 starts at 0x6000, after data ends at 0x5800.
const char* const kSampleReport =
    "Symbols on file page 0, virtual address 0x1000.\n"
    "  0x00001800 _start\n"
    "  0x00001900 _main\n"
    "Symbols on file page 1, virtual address 0x2000.\n"
    "  0x00002000 _p1\n"
    "  0x00002010 _helper\n"
    "  0x00002fff _edge\n"
    "Page 2 was between sections.\n"
    "Page 3 was between sections.\n"
    "Symbols on file page 4, virtual address 0x5000.\n"
    "  0x00005004 _data\n"
    "Page 5 is past the end of known sections.\n";

// The view doesn't own its bytes: the string must outlive it and stay unchanged.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// An image with one section filling page 0 and one symbol on it, so a report shows by the symbol's
// name which slice was read. The architecture name must be a known one, as the lookup result is
// used unchecked.
fixture::Image namedImage(const char* arch, const std::string& symbol, bool big = false) {
  const HVArchInfo* info = HVArchInfo::named(arch);
  fixture::Image image{info->cputype, info->cpusubtype, {{{"__text", 0x1000, 0x1000}}}, true, {}, big};
  image.symbols = {{symbol, 0x0f, 0x1010}};
  return image;
}

class Folioscan : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tool takes its page size from the system, so the fixed reports hold only where that is
    // 4096.
    if (sysconf(_SC_PAGESIZE) != 4096) GTEST_SKIP() << "the expected reports assume 4096-byte pages";
    ASSERT_NE(HVArchInfo::local(), nullptr);
    dir.write("thin", fixture::thin(sampleImage(host().cputype, host().cpusubtype)).bytes);
    auto nosym = sampleImage(host().cputype, host().cpusubtype);
    nosym.withSymtab = false;
    // The fixture writes symbol entries even when the symbol-table command is left out, so the
    // list has to be emptied too.
    nosym.symbols.clear();
    dir.write("nosym", fixture::thin(nosym).bytes);
    // The m68k slice is big-endian beside two little-endian ones, so byte order has to be settled
    // for each slice.
    dir.write("fat", fixture::fat({namedImage(host().name, "_host_main"), namedImage("i386", "_i386_main"),
                                   namedImage("m68k", "_m68k_main", true)}));
    dir.write("empty", "");
  }
  ScratchDir dir;
};

struct Case {
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

// Runs the cases one after another. The checks are EXPECT, not ASSERT, so a failing case doesn't
// hide later ones, and the label shows which arguments it had.
void runCases(const ScratchDir& dir, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string label;
    for (auto& a : c.args) label += a + " ";
    auto r = runTool("folioscan", c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_EQ(r.out, c.out) << label;
    EXPECT_EQ(r.err, c.err) << label;
  }
}

TEST_F(Folioscan, ThinFile) {
  const std::string slice = std::string("Symbols on file page 1, virtual address 0x2000.\n") +
                            "  0x00002000 _p1\n  0x00002010 _helper\n  0x00002fff _edge\n";
  // Pages are reported in the order given, and one asked for twice is printed twice. The last two
  // cases end with status 0 although nothing is printed: an absent or unknown architecture is only
  // a message.
  runCases(dir, {
                    {{"thin", "0", "1", "2", "3", "4", "5"}, 0, kSampleReport, ""},
                    {{"4", "thin", "4"}, 0,
                     "Symbols on file page 4, virtual address 0x5000.\n  0x00005004 _data\n"
                     "Symbols on file page 4, virtual address 0x5000.\n  0x00005004 _data\n",
                     ""},
                    // The last argument that is not a page or -arch is the file.
                    {{"missing", "1x", "thin"}, 0, slice, ""},
                    {{"thin", "99999999999999999999"}, 0,
                     "Page 9223372036854775807 is past the end of known sections.\n", ""},
                    {{"nosym", "0"}, 0, "No symbol table found!\n", ""},
                    {{"-arch", "m68k", "thin", "0"}, 0, "", "Architecture m68k not found in file.\n"},
                    {{"-arch", "vax", "thin", "0"}, 0, "", "Unknown architecture : vax\n"},
                });
}

TEST_F(Folioscan, FatFile) {
  const std::string hostPage = "Symbols on file page 0, virtual address 0x1000.\n  0x00001010 _host_main\n";
  const std::string i386Page = "Symbols on file page 0, virtual address 0x1000.\n  0x00001010 _i386_main\n";
  const std::string m68kPage = "Symbols on file page 0, virtual address 0x1000.\n  0x00001010 _m68k_main\n";
  // The heading appears once two architectures are named, even when only one gives a report. vax
  // and sparc fail differently: the first isn't known at all, the second is known but has no slice
  // here.
  runCases(dir, {
                    {{"fat", "0"}, 0, hostPage, ""},
                    {{"-arch", "i386", "fat", "0"}, 0, i386Page, ""},
                    {{"fat", "-arch", "i386", "-arch", "m68k", "0"}, 0,
                     "\nFor architecture i386:\n" + i386Page + "\nFor architecture m68k:\n" + m68kPage, ""},
                    // A known model finds its family's slice.
                    {{"-arch", "i486", "fat", "0"}, 0, i386Page, ""},
                    {{"-arch", "vax", "-arch", "i386", "fat", "0"}, 0, "\nFor architecture i386:\n" + i386Page,
                     "Unknown architecture : vax\n"},
                    {{"-arch", "sparc", "-arch", "i386", "fat", "0"}, 0, "\nFor architecture i386:\n" + i386Page,
                     "Architecture sparc not found in file.\n"},
                });
}

TEST_F(Folioscan, UsageAndFileErrors) {
  const std::string usage = "usage: folioscan  file [[-arch <arch_flag>] ...] page_list\n";
  std::filesystem::create_directory(dir / "adir");
  // The first four cases stop at the arguments: no file, no page, or -arch without a name. The
  // last two open the file but can't map it, and that message goes to standard output, not
  // standard error.
  runCases(dir, {
                    {{}, 1, "", usage},
                    {{"thin"}, 1, "", usage},
                    {{"0", "1"}, 1, "", usage},
                    {{"thin", "0", "-arch"}, 1, "", usage},
                    {{"nofile", "0"}, 1, "", "nofile: No such file or directory\n"},
                    {{"empty", "0"}, 1, "Could not map file empty.\n", ""},
                    {{"adir", "0"}, 1, "Could not map file adir.\n", ""},
                });
}

TEST_F(Folioscan, FilesThatAreNoImageAreMalformed) {
  dir.write("short", "abc");
  // 20 bytes keep the magic number but cut the 28-byte header, so the file is recognized and then
  // found truncated.
  std::string tiny = fixture::thin(sampleImage(host().cputype, host().cpusubtype)).bytes.substr(0, 20);
  dir.write("tiny", tiny);
  // The explicit length of 27 takes in the literal's closing NUL.
  dir.write("bytes27", std::string("\x13\x37\xc0\xde random bytes, 27 long", 27));
  std::string random;
  std::uint32_t seed = 12345;
  // A fixed seed and unsigned arithmetic, which wraps, give the same bytes on every run. The top
  // byte of each step is kept.
  for (int i = 0; i < 4096; ++i) random += static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  dir.write("random", random);
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x7f
  // escape.
  dir.write("elf", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(200, '\0'));
  auto swapped = sampleImage(host().cputype, host().cpusubtype);
  swapped.bigEndian = true;
  dir.write("swapped", fixture::thin(swapped).bytes);
  const std::string notFound = std::string("Architecture ") + host().name + " not found in file.\n";
  runCases(dir, {
                    {{"short", "0"}, 1, "", "Malformed file short: too short for a Mach-O or fat file.\n"},
                    {{"tiny", "0"}, 1, "", "Malformed file tiny: Mach-O header truncated.\n"},
                    {{"bytes27", "0"}, 1, "", "Malformed file bytes27: not a Mach-O or fat file.\n"},
                    {{"random", "0"}, 1, "", "Malformed file random: not a Mach-O or fat file.\n"},
                    {{"elf", "0"}, 1, "", "Malformed file elf: not a Mach-O or fat file.\n"},
                    // An image in the other byte order is an image, of no architecture here.
                    {{"swapped", "0"}, 0, "", notFound},
                });
}

TEST_F(Folioscan, OutputLostOnAFullDiskFails) {
  toolkit::RunOptions full;
  full.stdoutPath = "/dev/full";
  // Writes to /dev/full fail for lack of space. Three pages that exist make sure there is output
  // to lose.
  auto r = runTool("folioscan", {"thin", "0", "1", "2"}, dir.path(), full);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "folioscan: cannot write standard output: No space left on device\n");
}

// Every damaged size or offset is reported; none loops or reads outside the file.
TEST_F(Folioscan, MalformedFiles) {
  const fixture::Built sample = fixture::thin(sampleImage(host().cputype, host().cpusubtype));
  const std::size_t cmd0 = sample.firstCommand, symtab = sample.symtabCommand;
  // The symbol-table command is the last one and 24 bytes long, so the first symbol entry follows
  // it directly. That entry begins with its index into the string table.
  const std::size_t firstSymbol = symtab + 24;
  // One 32-bit field to overwrite in the sample. In a load command the size is at offset 4; in a
  // segment command the section count is at 8 + 16 + 24 = 48. Offset 16 of the file holds the
  // number of commands. In the symbol-table command, offsets 8, 12, 16 and 20 hold the symbol
  // offset, symbol count, string offset and string size.
  struct Damage {
    const char* label;
    std::size_t at;
    std::uint32_t value;
  } damages[] = {
      {"load command of size 0", cmd0 + 4, 0},
      {"load command of size 4", cmd0 + 4, 4},
      {"load command past the end", cmd0 + 4, 0x7fffffff},
      {"more commands than the file holds", 16, 1000},
      {"segment shorter than its header", cmd0 + 4, 16},
      {"more sections than the segment holds", cmd0 + 48, 1000},
      {"symbol-table command too short", symtab + 4, 8},
      {"symbols past the end", symtab + 8, 0xffffff00},
      {"too many symbols", symtab + 12, 0x20000000},
      {"strings past the end", symtab + 16, 0xfffffff0},
      {"string table too long", symtab + 20, 0x7fffffff},
      {"name past the string table", firstSymbol, 0x1000},
  };
  for (const Damage& d : damages) {
    // Each case starts from a fresh copy, so damages don't add up.
    std::string bytes = sample.bytes;
    fixture::patch32(bytes, d.at, d.value);
    dir.write("bad", bytes);
    auto r = runTool("folioscan", {"bad", "0"}, dir.path());
    EXPECT_EQ(r.status, 1) << d.label;
    EXPECT_EQ(r.out, "") << d.label;
    EXPECT_TRUE(r.err.starts_with("Malformed file bad: ")) << d.label << ": " << r.err;
  }

  const std::string good = fixture::fat({namedImage(host().name, "_a"), namedImage("i386", "_b")});
  // The fat header takes 8 bytes and each table entry 20, with the slice offset at 8 and its size
  // at 12 within an entry. So 8 + 20 + 8 is the second slice's offset and 8 + 12 the first one's
  // size. The patches are big-endian, as the fat table is. The last case wipes the magic number of
  // the first slice, which starts at 4096.
  struct FatDamage {
    const char* label;
    std::string bytes;
  } fats[] = {
      {"fat header cut short", good.substr(0, 6)},
      {"table past the end", [&] { auto b = good; fixture::patch32(b, 4, 0x10000000, true); return b; }()},
      {"slice offset past the end", [&] { auto b = good; fixture::patch32(b, 8 + 20 + 8, 0xfffff000, true); return b; }()},
      {"slice size past the end", [&] { auto b = good; fixture::patch32(b, 8 + 12, 0x7fffffff, true); return b; }()},
      {"slice without a header", [&] { auto b = good; b.replace(4096, 4, 4, '\0'); return b; }()},
  };
  for (const FatDamage& d : fats) {
    dir.write("badfat", d.bytes);
    auto r = runTool("folioscan", {"badfat", "0"}, dir.path());
    EXPECT_EQ(r.status, 1) << d.label;
    EXPECT_TRUE(r.err.starts_with("Malformed file badfat: ")) << d.label << ": " << r.err;
  }
}

// Cuts the image at every length from 0 to one byte short. The string table comes last, so even
// the loss of its final NUL must be noticed. One MachImage is read again each time, after
// successes and failures alike.
TEST(MachImage, EveryTruncationIsMalformed) {
  const std::string bytes = fixture::thin(sampleImage(HVCPUTypeX86, HVCPUSubtypeI386All)).bytes;
  MachImage image;
  std::string error;
  ASSERT_EQ(image.read(bytesOf(bytes), error), MachImage::Result::Ok);
  // Nine symbols go in; _abs, _undef and _indr are dropped.
  EXPECT_EQ(image.symbols().size(), 6u);
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    std::string part = bytes.substr(0, cut);
    EXPECT_EQ(image.read(bytesOf(part), error), MachImage::Result::Malformed) << "cut at " << cut;
  }
}

// Reads a big-endian image in memory, so no architecture lookup or fat file is involved. The
// symbol's address comes out right only if the fields are swapped where needed.
TEST(MachImage, ReadsTheOtherByteOrder) {
  auto big = sampleImage(HVCPUTypeMC680x0, HVCPUSubtypeMC680x0All);
  big.bigEndian = true;
  const std::string bytes = fixture::thin(big).bytes;
  MachImage image;
  std::string error;
  ASSERT_EQ(image.read(bytesOf(bytes), error), MachImage::Result::Ok) << error;
  EXPECT_EQ(reportPage(4, 4096, image), "Symbols on file page 4, virtual address 0x5000.\n  0x00005004 _data\n");
}

TEST(PageReport, PageSizeIsAParameter) {
  const std::string bytes = fixture::thin(sampleImage(HVCPUTypeX86, HVCPUSubtypeI386All)).bytes;
  MachImage image;
  std::string error;
  ASSERT_EQ(image.read(bytesOf(bytes), error), MachImage::Result::Ok);
  // With pages of 0x2000 bytes, page 0 covers 0x2000 up to 0x4000. _start and _main lie below it
  // and are on no page at all.
  EXPECT_EQ(reportPage(0, 0x2000, image),
            "Symbols on file page 0, virtual address 0x2000.\n"
            "  0x00002000 _p1\n  0x00002010 _helper\n  0x00002fff _edge\n");
  EXPECT_EQ(reportPage(1, 0x2000, image), "Symbols on file page 1, virtual address 0x4000.\n  0x00005004 _data\n");
  // Page 2 starts at 3 x 0x2000 = 0x6000, beyond the end of data at 0x5800.
  EXPECT_EQ(reportPage(2, 0x2000, image), "Page 2 is past the end of known sections.\n");
  std::string all;
  for (int page = 0; page <= 5; ++page) all += reportPage(page, 4096, image);
  EXPECT_EQ(all, kSampleReport);
}

// The i386 slice comes first, yet x86_64 must get its own.
TEST(FatFile, PicksTheBestSlice) {
  const std::string bytes = fixture::fat({namedImage("i386", "_a"), namedImage("x86_64", "_b")});
  FatFile fat(bytesOf(bytes));
  std::span<const std::uint8_t> header;
  std::string error;
  ASSERT_EQ(fat.headerFor(*HVArchInfo::named("x86_64"), header, error), FatFile::Result::Found);
  // The first slice is at 4096 and takes less than 4096 bytes, so the second starts at 8192.
  EXPECT_EQ(header.data(), bytesOf(bytes).data() + 8192);
  EXPECT_EQ(fat.headerFor(*HVArchInfo::named("ppc"), header, error), FatFile::Result::NotFound);
}

}  // namespace
