// The indexer over the fixture projects: each case names a record that the
// unit must hold (kind and role bits, place) and, for nested ones, what
// encloses it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "toolvane/QvSymbolKind.h"
#include "toolvane/QvTranslationUnit.h"

using namespace QvKind;

namespace {

const std::string Data = BW_TEST_DATA;

// One row of the table: unit is the file that gets indexed, file is where the record must lie.
// They differ for a symbol that the unit takes from a header, as with shape_area declared in
// shapes.h and read through shapes.c.
struct Expect {
  const char* unit;
  const char* name;
  std::uint32_t type;  // without the bit every record carries
  const char* file;
  int line, column;
  const char* parent;  // the enclosing record's name, or nullptr for none
};

// Returns a pointer into files, so the map has to outlive it; a temporary passed here would leave
// it dangling. When nothing matches, parent keeps its old value.
const QvSymbolInfo* findIn(const std::map<std::string, QvFileRecords>& files, const Expect& e, std::string* parent) {
  for (const auto& [file, recs] : files) {
    // The expected file is the tail of the real path: "CShapes/shapes.h" has 16 characters, so a
    // path of 40 is compared from position 24. The size test comes first because a shorter path
    // would make the start position wrap around and compare throw.
    if (file.size() < std::string(e.file).size() || file.compare(file.size() - std::string(e.file).size(),
                                                                  std::string::npos, e.file) != 0)
      continue;
    for (size_t i = 0; i < recs.symbols.size(); ++i) {
      const QvSymbolInfo& s = recs.symbols[i];
      // The type must be equal, not just overlap: Function | Definition is looked for as 4400020
      // in hex, and a record with one more role or scope bit does not count.
      if (s.name == e.name && s.type == (e.type | Always) && s.startLine == e.line && s.startColumn == e.column) {
        *parent = recs.parents[i] >= 0 ? recs.symbols[size_t(recs.parents[i])].name : std::string();
        return &s;
      }
    }
  }
  return nullptr;
}

// A name can have several records, so the place is part of what identifies a row. Keeper shows
// that an @class line carries both the forward declaration and the declaration bit, which the
// exact comparison needs.
const Expect Cases[] = {
    // C: definitions and declarations
    {"CShapes/shapes.c", "shape_area", Function | Declaration, "CShapes/shapes.h", 20, 8, nullptr},
    {"CShapes/shapes.c", "shape_area", Function | Definition, "CShapes/shapes.c", 10, 8, nullptr},
    {"CShapes/shapes.c", "square", Function | Definition, "CShapes/shapes.c", 5, 15, nullptr},
    {"CShapes/shapes.c", "shape_count", Variable | Declaration, "CShapes/shapes.h", 19, 12, nullptr},
    {"CShapes/shapes.c", "shape_count", Variable | Definition, "CShapes/shapes.c", 3, 5, nullptr},
    {"CShapes/shapes.c", "Shape", Typedef | Definition, "CShapes/shapes.h", 17, 3, nullptr},
    {"CShapes/shapes.c", "point", Tag | Definition, "CShapes/shapes.h", 8, 8, nullptr},
    {"CShapes/shapes.c", "x", Variable | Member | Definition, "CShapes/shapes.h", 9, 9, "point"},
    {"CShapes/shapes.c", "size", Variable | Member | Definition, "CShapes/shapes.h", 16, 12, "shape"},
    {"CShapes/shapes.c", "SHAPE_SQUARE", EnumConstant | Definition, "CShapes/shapes.h", 6, 33, nullptr},
    {"CShapes/shapes.c", "MAX_SHAPES", Macro | Definition, "CShapes/shapes.h", 4, 9, nullptr},
    // parameters and locals belong to their function
    {"CShapes/shapes.c", "dx", Variable | Parameter | Definition, "CShapes/shapes.c", 18, 31, "shape_move"},
    {"CShapes/shapes.c", "side", Variable | Local | Definition, "CShapes/shapes.c", 12, 12, "shape_area"},
    // references
    {"CShapes/shapes.c", "square", Function | Reference, "CShapes/shapes.c", 14, 26, "shape_area"},
    {"CShapes/shapes.c", "SHAPE_CIRCLE", EnumConstant | Reference, "CShapes/shapes.c", 13, 20, "shape_area"},
    {"CShapes/shapes.c", "origin", Variable | Member | Reference, "CShapes/shapes.c", 20, 8, "shape_move"},
    {"CShapes/main.c", "shape_move", Function | Reference, "CShapes/main.c", 8, 5, "main"},
    {"CShapes/main.c", "Shape", Typedef | Reference, "CShapes/main.c", 5, 5, "main"},
    // Objective-C
    {"ObjcZoo/Animal.m", "Animal", Class | Declaration, "ObjcZoo/Animal.h", 5, 12, nullptr},
    {"ObjcZoo/Animal.m", "Animal", Class | Definition, "ObjcZoo/Animal.m", 3, 17, nullptr},
    {"ObjcZoo/Animal.m", "Keeper", Class | ForwardDeclaration | Declaration, "ObjcZoo/Animal.h", 3, 8, nullptr},
    {"ObjcZoo/Animal.m", "legs", Variable | Member | Definition, "ObjcZoo/Animal.h", 8, 9, "Animal"},
    {"ObjcZoo/Animal.m", "animalWithLegs:", ClassMethod | Declaration, "ObjcZoo/Animal.h", 10, 7, "Animal"},
    {"ObjcZoo/Animal.m", "setLegs:", InstanceMethod | Definition, "ObjcZoo/Animal.m", 12, 9, "Animal"},
    {"ObjcZoo/Animal.m", "speakTimes:loudly:", InstanceMethod | Definition, "ObjcZoo/Animal.m", 16, 9, "Animal"},
    {"ObjcZoo/Animal.m", "flag", Variable | Parameter | Definition, "ObjcZoo/Animal.m", 16, 39, "speakTimes:loudly:"},
    {"ObjcZoo/Animal.m", "Animal(Sound)", Category | Declaration, "ObjcZoo/Animal.h", 15, 12, nullptr},
    {"ObjcZoo/Animal.m", "Speaking", Protocol | Definition, "ObjcZoo/Speaking.h", 1, 11, nullptr},
    {"ObjcZoo/Animal.m", "speakTimes:loudly:", InstanceMethod | Declaration, "ObjcZoo/Speaking.h", 3, 9, "Speaking"},
    {"ObjcZoo/Animal.m", "sound", InstanceMethod | Reference, "ObjcZoo/Animal.m", 20, 15, "speakTimes:loudly:"},
    {"ObjcZoo/Animal+Sound.m", "sound", InstanceMethod | Definition, "ObjcZoo/Animal+Sound.m", 4, 17, "Animal(Sound)"},
    {"ObjcZoo/main.m", "legs", InstanceMethod | Reference, "ObjcZoo/main.m", 7, 17, "main"},
    {"ObjcZoo/main.m", "animalWithLegs:", ClassMethod | Reference, "ObjcZoo/main.m", 5, 22, "main"},
};

}  // namespace

TEST(Indexer, RecordsEachKindWithItsPlaceAndEncloser) {
  std::map<std::string, std::map<std::string, QvFileRecords>> units;
  for (const Expect& e : Cases) {
    auto& files = units[e.unit];
    // Rows of the same unit share one parse. The answer holds at least the main file's entry, so
    // an indexed unit is not taken for a new one.
    if (files.empty()) files = QvTranslationUnit::index(Data + "/" + e.unit, QvCompileFlags{});
    std::string parent;
    const QvSymbolInfo* s = findIn(files, e, &parent);
    // Stops at the first missing record, since parent means nothing then; a wrong parent below
    // lets the other rows run.
    ASSERT_TRUE(s) << e.unit << ": no " << std::hex << e.type << " " << e.name << " at " << std::dec << e.file << ":"
                   << e.line << ":" << e.column;
    EXPECT_EQ(parent, e.parent ? e.parent : "") << e.name << " in " << e.unit;
  }
}

TEST(Indexer, DefinitionsSpanTheirBodies) {
  auto files = QvTranslationUnit::index(Data + "/CShapes/shapes.c", QvCompileFlags{});
  std::string parent;
  // findIn does not read unit and parent of the row, so they are left blank here.
  const QvSymbolInfo* move =
      findIn(files, {"", "shape_move", Function | Definition, "CShapes/shapes.c", 18, 6, nullptr}, &parent);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->endLine, 22);
  EXPECT_TRUE(move->contains(20, 5));
  EXPECT_FALSE(move->contains(23, 1));
  // A declaration spans only its name.
  const QvSymbolInfo* decl =
      findIn(files, {"", "shape_move", Function | Declaration, "CShapes/shapes.h", 21, 6, nullptr}, &parent);
  ASSERT_TRUE(decl);
  EXPECT_EQ(decl->endLine, 21);
  // The end column is that of the last character: ten letters from column 6 end at 6 + 10 - 1 =
  // 15.
  EXPECT_EQ(decl->endColumn, 6 + int(std::string("shape_move").size()) - 1);
}

TEST(Indexer, ProjectFlagsReachThePreprocessor) {
  // The macro decides which of two definitions the unit holds.
  char tmpl[] = "/tmp/qv-flags-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so tmpl has to be a writable array.
  const std::string dir = ::mkdtemp(tmpl);
  const std::string file = dir + "/pick.c";
  FILE* f = std::fopen(file.c_str(), "w");
  std::fputs("#include \"pick.h\"\n#ifdef BIG\nint big_one;\n#else\nint small_one;\n#endif\n", f);
  std::fclose(f);
  ::mkdir((dir + "/inc").c_str(), 0700);
  f = std::fopen((dir + "/inc/pick.h").c_str(), "w");
  std::fputs("int from_header;\n", f);
  std::fclose(f);
  // Indexes the same file afresh with the given flags and pools the names of the unit and its
  // headers, so one set answers for both.
  auto names = [&](const std::string& flags) {
    std::set<std::string> out;
    for (const auto& [path, recs] : QvTranslationUnit::index(file, QvCompileFlags::parse(flags)))
      for (const auto& s : recs.symbols) out.insert(s.name);
    return out;
  };
  // The two runs also cover both spellings, the directory as a word of its own and joined to -I.
  auto plain = names("-I " + dir + "/inc");
  EXPECT_TRUE(plain.count("small_one") && plain.count("from_header") && !plain.count("big_one"));
  auto big = names("-I" + dir + "/inc -DBIG");
  EXPECT_TRUE(big.count("big_one") && !big.count("small_one"));
  // Without the directory the header is missing, which is an error of the unit.
  auto files = QvTranslationUnit::index(file, QvCompileFlags{});
  // The answer is keyed by resolved path, so this lookup relies on the temporary directory's path
  // having no symbolic link in it. operator[] would otherwise add an empty entry and the assertion
  // would fail.
  ASSERT_FALSE(files[file].errors.empty());
  EXPECT_EQ(files[file].errors.front().severity, 2);
  EXPECT_EQ(files[file].errors.front().startLine, 1);
  std::system(("rm -rf " + dir).c_str());
}

// The path cannot be resolved and so serves as the key unchanged; index() returns before any
// parsing, which is why there is one entry with one error.
TEST(Indexer, AMissingFileIsAnErrorRecord) {
  auto files = QvTranslationUnit::index("/nonexistent/dir/x.c", QvCompileFlags{});
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(files.begin()->second.errors.size(), 1u);
  EXPECT_NE(files.begin()->second.errors[0].message.find("cannot read"), std::string::npos);
}

// Covers joined and separate arguments and a quoted directory with a blank. -O2 and -Wall match
// none of the three prefixes and leave no trace.
TEST(CompileFlags, Words) {
  auto f = QvCompileFlags::parse("-I/a -I \"/b c\" -DX=1 -D Y -UZ -O2 -Wall");
  EXPECT_EQ(f.includeDirs, (std::vector<std::string>{"/a", "/b c"}));
  EXPECT_EQ(f.defines, (std::vector<std::string>{"X=1", "Y"}));
  EXPECT_EQ(f.undefines, (std::vector<std::string>{"Z"}));
}
