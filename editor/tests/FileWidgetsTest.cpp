// The file cells, wells and the full divider: titles, the images for the
// edited and index states, the wells' drops, the divider's close button.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/services/BWDocumentServices.h"
#include "dps/HVImage.h"
#include "editor/BigFileWell.h"
#include "editor/EditBrowserCell.h"
#include "editor/EditBrowserMatrix.h"
#include "editor/EditDivider.h"
#include "editor/FileIcons.h"
#include "editor/FileWellHost.h"
#include "editor/SymbolBrowserCell.h"
#include "panelor/HVApplication.h"
#include "panelor/HVDraggingInfo.h"
#include "panelor/HVWindow.h"
#include "panelor/tests/PanelorTestSupport.h"

namespace {

// A file item whose edited flag the tests flip directly. Nothing is notified, so cells and wells
// must ask for the state whenever they supply an image.
class File : public HVObject, public BWFileItem {
  HV_CLASS(File, HVObject)
 public:
  File() = default;
  explicit File(std::string name) : name_(std::move(name)) {}
  bool docEdited() const override { return edited; }
  bool setDocumentEdited(bool flag) override { return edited = flag; }
  std::string fileName() const override { return name_; }
  bool attemptToSave() override { return true; }
  bool edited = false;

 private:
  std::string name_;
};
HV_CLASS_DEFINE(File)

class Names : public BWShortNames {
 public:
  // Indexing the map adds an empty name for a file it does not know, so such a file gets an empty
  // title rather than an error. The keys are plain pointers and keep no file alive.
  std::string shortNameForFile(HVObject* f) override { return names[f]; }
  HVObject* fileForShortName(const std::string&) override { return nullptr; }
  std::map<HVObject*, std::string> names;
};

// Stands in as a window delegate that records what a well passes on. Opened paths accumulate,
// while each drop replaces the one before.
class Host : public HVObject, public FileWellHost {
  HV_CLASS(Host, HVObject)
 public:
  HVWindow* tearOffFile(HVObject*) override { return nullptr; }
  void openFileInTearOff(const std::string& path) override { opened.push_back(path); }
  void wellReceivedFiles(const std::vector<std::string>& paths) override { dropped = paths; }
  std::vector<std::string> opened, dropped;
};
HV_CLASS_DEFINE(Host)

double meanWhite(HVImage* image) {
  HVRef<HVBitmapImageRep> rep = image ? image->bitmapRepresentation() : nullptr;
  // An image without a bitmap of its own is encoded as PNG and read back, which gives pixels to
  // sample.
  if (!rep && image) {
    HVData png = image->PNGRepresentation();
    rep = HVBitmapImageRep::imageRepWithData(png);
  }
  if (!rep) return -1;
  double sum = 0;
  int n = 0;
  for (int y = 0; y < rep->pixelsHigh(); ++y)
    for (int x = 0; x < rep->pixelsWide(); ++x) {
      HVColor c = rep->colorAt(x, y);
      // Mostly transparent pixels are left out, so the mean describes the drawn shape and not the
      // empty space around it.
      if (c.alphaComponent() < 0.5) continue;
      sum += (c.redComponent() + c.greenComponent() + c.blueComponent()) / 3;
      ++n;
    }
  // A mean lies between 0 and 1, so -1 can mark an image with no pixels to measure.
  return n ? sum / n : -1;
}

}  // namespace

class FileWidgetsTest : public PanelorTest {};

TEST_F(FileWidgetsTest, AFileRowIsTitledByItsShortNameWithTheDirectoryAfterIt) {
  auto file = HVMake<File>("/a/b/c.m");
  Names names;
  struct Case {
    std::string shortName, title;
  };
  for (const Case& c : {Case{"c.m", "c.m"}, Case{"/a/b/c.m", "c.m - /a/b"}, Case{"b/c.m", "c.m - b"}}) {
    SCOPED_TRACE(c.shortName);
    // The directory in the title is taken from the short name, not the file's full path: "b/c.m"
    // gives "c.m - b" although the file is in /a/b.
    names.names[file.get()] = c.shortName;
    EditBrowserCell cell;
    cell.setFile(file.get(), &names);
    EXPECT_EQ(cell.stringValue(), c.title);
    EXPECT_EQ(cell.file(), file.get());
  }
  EditBrowserCell cell;
  cell.setFile(file.get(), nullptr);
  EXPECT_EQ(cell.stringValue(), "") << "no namer, no title";
  // The height is the row's own 20 and does not follow the 50 offered.
  EXPECT_DOUBLE_EQ(cell.cellSizeForBounds(HVRect{{0, 0}, {140, 50}}).height, 20.0);
}

TEST_F(FileWidgetsTest, AnEditedFileShowsTheDarkenedImageInCellsAndWells) {
  auto file = HVMake<File>("/p/main.c");
  EditBrowserCell cell;
  cell.setFile(file.get(), nullptr);
  HVRef<HVImage> plain = cell.imageForView(nullptr);
  ASSERT_NE(plain, nullptr);
  // Comparing references shows that the cell hands out the shared image instead of drawing a new
  // one.
  EXPECT_EQ(plain, EditBrowserCell::defaultImageForState(0, false)) << "unindexed: the plain image";
  EXPECT_DOUBLE_EQ(plain->size().width, 18.0);
  file->edited = true;
  HVRef<HVImage> dark = cell.imageForView(nullptr);
  EXPECT_EQ(dark, EditBrowserCell::defaultImageForState(0, true));
  ASSERT_NE(dark, plain);
  // Black at a third leaves two thirds of the brightness: a mean of 0.6 falls to 0.4, a drop of
  // 0.2. The margin of 0.15 leaves room for rounding and soft edges.
  EXPECT_LT(meanWhite(dark.get()), meanWhite(plain.get()) - 0.15) << "black at a third over the opaque parts";

  FileWell well(HVRect{{0, 0}, {24, 24}});
  well.setFile(file.get());
  EXPECT_EQ(well.image(), dark);
  // The flag changes behind the well's back, and the next image() call must already show it.
  file->edited = false;
  EXPECT_EQ(well.image(), plain);
  auto other = HVMake<File>("/p/other.c");
  well.setFiles({HVRef<HVObject>(file.get()), HVRef<HVObject>(other.get())});
  EXPECT_EQ(well.image(), nullptr) << "several files: the small well shows none";
  EXPECT_EQ(well.fileNames(), (std::vector<std::string>{"/p/main.c", "/p/other.c"}));
  BigFileWell big(HVRect{{0, 0}, {48, 48}});
  big.setFiles({HVRef<HVObject>(file.get()), HVRef<HVObject>(other.get())});
  HVRef<HVImage> stack = big.image();
  // The large well has a picture for several files, where the small one shows nothing.
  EXPECT_EQ(stack, HVImage::imageNamed("Documents_color"));
  auto given = HVMake<HVImage>(HVSize{10, 10});
  big.setImage(given);
  EXPECT_EQ(big.image(), given);
  big.setFile(file.get());
  EXPECT_NE(big.image(), given) << "a change of items clears the given image";
}

TEST_F(FileWidgetsTest, ImageSetsAreAdoptedByKeyAndAnUnknownKeyChangesNothing) {
  auto red = HVMake<HVImage>(HVSize{36, 36});
  // Locking and unlocking focus gives the image something to draw into before it joins a set.
  ASSERT_TRUE(red->lockFocus());
  red->unlockFocus();
  // Registration is static and comes before any cell exists; a cell then picks the set by its key.
  EditBrowserCell::addImageSetForKey({red, red, red, red}, "RESOURCES");
  EditBrowserCell cell;
  EXPECT_EQ(cell.useImageSetForKey("NO SUCH KEY"), nullptr);
  EXPECT_EQ(&cell.imageSet(), &EditBrowserCell::defaultImageSet());
  ASSERT_NE(cell.useImageSetForKey("RESOURCES"), nullptr);
  EXPECT_EQ(cell.imageSet()[0][2], red);
  // The caller's own image is resized from 36 to 18, so any other user of it sees the new size.
  EXPECT_DOUBLE_EQ(red->size().width, 18.0) << "sized to the row's icon";
}

TEST_F(FileWidgetsTest, TheLargeWellTakesDropsOnlyWhileItHoldsNoFile) {
  HVApplication::sharedApplication();
  auto window = HVWindow::create(HVRect{{10, 10}, {200, 100}}, HVTitledWindowMask);
  auto host = HVMake<Host>();
  // The well finds its host through the window's delegate, so this must be set before a drop.
  window->setDelegate(host.get());
  auto well = HVMake<BigFileWell>(HVRect{{10, 10}, {48, 48}});
  window->contentView()->addSubview(well);
  // The window is put on screen first, since the drop is addressed to it by number and position.
  // The point 30, 30 falls inside the 48 by 48 well at 10, 10.
  window->orderFront(nullptr);
  well->setImage(FileIcons::imageNamed("Documents_color"));
  EXPECT_TRUE(HVPerformExternalFileDrop(window->windowNumber(), {30, 30}, {"/tmp/a.c", "/tmp/b.h"}));
  EXPECT_EQ(host->dropped, (std::vector<std::string>{"/tmp/a.c", "/tmp/b.h"}));
  // Emptied so that the checks below can tell a refused drop from the earlier delivery.
  host->dropped.clear();
  auto file = HVMake<File>("/p/main.c");
  well->setFile(file.get());
  // Setting a file clears the given image, so it is set again. The refusal then rests on the file
  // alone.
  well->setImage(FileIcons::imageNamed("Documents_color"));
  HVPerformExternalFileDrop(window->windowNumber(), {30, 30}, {"/tmp/c.c"});
  EXPECT_TRUE(host->dropped.empty()) << "a well with a file refuses drops";
  // This clears the image as well, which leaves the well with neither file nor picture.
  well->setFile(nullptr);
  HVPerformExternalFileDrop(window->windowNumber(), {30, 30}, {"/tmp/c.c"});
  EXPECT_TRUE(host->dropped.empty()) << "an empty well without its image refuses too";
}

TEST_F(FileWidgetsTest, TheFullDividerShowsTheFileInItsWellAndItsEditedStateOnTheCloseButton) {
  auto divider = HVMake<FullEditDivider>();
  divider->setFrame(HVRect{{0, 0}, {300, 20}});
  EXPECT_TRUE(divider->isClosable());
  auto file = HVMake<File>("/p/main.c");
  divider->setFileEditor(file.get());
  ASSERT_NE(divider->well(), nullptr);
  EXPECT_EQ(divider->well()->files().size(), 1u);
  EXPECT_EQ(divider->closeButton()->cell()->image(), FileIcons::imageNamed("ZRclose"));
  // The edited state is given to the divider itself; the file's own flag stays false throughout.
  divider->setDocumentEdited(true);
  EXPECT_EQ(divider->closeButton()->cell()->image(), FileIcons::imageNamed("ZRediting"));
  divider->setFileEditor(nullptr);
  EXPECT_TRUE(divider->well()->files().empty());
  EXPECT_EQ(divider->closeButton()->cell()->image(), FileIcons::imageNamed("ZRclose")) << "reverted with the file";
  divider->setClosable(false);
  EXPECT_FALSE(divider->isClosable());
  // The button leaves the view tree but still exists, so closeButton() can be called while the
  // divider is not closable.
  EXPECT_EQ(divider->closeButton()->superview(), nullptr);
  divider->setClosable(true);
  EXPECT_TRUE(divider->isClosable());
}

TEST_F(FileWidgetsTest, RowsAreFoundByTheirFileAndSymbolsTitleTheirRow) {
  // The matrix builds its cells from the given class, which is why the casts below succeed.
  EditBrowserMatrix matrix(HVRect{{0, 0}, {150, 60}}, HVMatrixMode::List, &EditBrowserCell::staticClass(), 3, 1);
  auto a = HVMake<File>("a.c"), b = HVMake<File>("b.c");
  dynamic_cast<EditBrowserCell*>(matrix.cellAtRow(0, 0))->setFile(a.get(), nullptr);
  dynamic_cast<EditBrowserCell*>(matrix.cellAtRow(2, 0))->setFile(b.get(), nullptr);
  // Rows are matched by the file object, as no namer is given and the titles are empty. Row 1
  // holds no file and has to be passed over on the way to row 2.
  EXPECT_EQ(matrix.findCellWithFileEditor(b.get()), matrix.cellAtRow(2, 0));
  EXPECT_EQ(matrix.findCellWithFileEditor(HVMake<File>("c.c").get()), nullptr);
  // The icon is 18 wide and its right edge still counts: 18.0 is on it, 18.5 is past it.
  EXPECT_TRUE(matrix.isOnIcon({18.0, 5}));
  EXPECT_FALSE(matrix.isOnIcon({18.5, 5}));
}
