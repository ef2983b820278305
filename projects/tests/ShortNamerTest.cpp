/*
 * Checks how File records get short names that still tell them apart, how two paths are ordered,
 * and how a record is renamed on disk. The naming tests turn plain paths into records, hand the
 * list to recomputeShortNames and then look names up in both directions, so that call has to come
 * before the lookups. The rename test works on real files in a temporary directory, with an alert
 * handler in place that answers at once.
 */
#include <gtest/gtest.h>

#include "core/File.h"
#include "core/ShortNamer.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVFileManager.h"

namespace {
std::vector<HVRef<HVObject>> records(const std::vector<std::string>& paths) {
  std::vector<HVRef<HVObject>> out;
  for (const auto& p : paths) {
    auto f = HVMake<File>();
    f->setFileName(p);
    out.push_back(f);
  }
  return out;
}
}  // namespace

TEST(ShortNamer, NamesTellTheItemsApart) {
  struct Case {
    std::vector<std::string> paths, names;
  };
  // A name grows leftwards to the first folder that differs: /u/a/x/f.m and /u/b/x/f.m share f.m
  // and x, so they need a and b, and "..." replaces the dropped /u. When that folder is the first
  // of the path nothing is dropped, and a lone file keeps its whole path.
  const Case cases[] = {
      {{"/u/a/x/f.m", "/u/b/x/f.m"}, {".../a/x/f.m", ".../b/x/f.m"}},
      {{"/u/a/f.m", "/u/b/g.m"}, {"f.m", "g.m"}},
      {{"/a/x/f.m", "/b/x/f.m"}, {"/a/x/f.m", "/b/x/f.m"}},
      {{"/u/v/only.c"}, {"/u/v/only.c"}},
      {{"/p/q/one/main.c", "/p/q/two/main.c", "/p/q/two/util.c"}, {".../one/main.c", ".../two/main.c", "util.c"}},
      {{"/src/A/f.c", "/src/a/f.c"}, {".../A/f.c", ".../a/f.c"}},
  };
  for (const Case& c : cases) {
    auto items = records(c.paths);
    ShortNamer namer;
    namer.recomputeShortNames(items);
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(namer.shortNameForFile(items[i].get()), c.names[i]) << c.paths[i];
      EXPECT_EQ(namer.fileForShortName(c.names[i]), items[i].get());
    }
  }
}

TEST(ShortNamer, EmptyListsAndStrangersFallBackToTheWholePath) {
  ShortNamer namer;
  namer.recomputeShortNames({});
  EXPECT_EQ(namer.count(), 0u);
  auto stranger = records({"/not/listed.c"});
  EXPECT_EQ(namer.shortNameForFile(stranger[0].get()), "/not/listed.c");
  EXPECT_EQ(namer.shortNameForFile(nullptr), "");
  EXPECT_EQ(namer.fileForShortName("listed.c"), nullptr);
  // A new list replaces the old names.
  auto items = records({"/a/x/f.c", "/a/y/f.c"});
  namer.recomputeShortNames(items);
  namer.recomputeShortNames({items[0]});
  EXPECT_EQ(namer.shortNameForFile(items[1].get()), "/a/y/f.c");
}

TEST(ShortNamer, FileOrderIsByNameThenByEnclosingFolders) {
  struct Case {
    const char *a, *b;
    int sign;
  };
  // The file name decides first, ignoring case, then the folders from the innermost outwards: for
  // /x/b/f.c and /y/a/f.c, b against a gives 1 before x and y are looked at. A path without
  // folders sorts after one that has them.
  for (const Case& c : {Case{"/z/a.c", "/a/b.c", -1}, Case{"/z/A.c", "/a/a.c", 1}, Case{"/x/b/f.c", "/y/a/f.c", 1},
                        Case{"/p/f.c", "/p/f.c", 0}, Case{"f.c", "/q/f.c", 1}, Case{"/A/f.c", "/a/f.c", 0}}) {
    int r = fullPathCompare(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(alphaFileCompare(c.a, c.b), -r);
  }
}

TEST(FileRecord, RenamingOntoAnExistingNameChangesNothing) {
  char tmpl[] = "/tmp/bw-file-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  for (const char* n : {"a.c", "b.c"}) std::fclose(std::fopen((dir + "/" + n).c_str(), "w"));
  HVSetAlertHandler([](const HVAlertRequest&) { return HVAlertDefaultReturn; });
  auto f = HVMake<File>();
  f->setFileName(dir + "/a.c");
  EXPECT_FALSE(f->renameTo("b.c", false));
  EXPECT_EQ(f->fileName(), dir + "/a.c");
  EXPECT_TRUE(f->renameTo("c.c", false));
  EXPECT_EQ(f->fileName(), dir + "/c.c");
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/c.c"));
  // An editor that is gone: the save is reported and the file stops counting.
  f->setDocumentEdited(true);
  EXPECT_FALSE(f->attemptToSave());
  EXPECT_FALSE(f->docEdited());
  HVSetAlertHandler({});
  HVFileManager::defaultManager().removePath(dir);
}
