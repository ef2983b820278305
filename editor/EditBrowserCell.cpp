/*
 * Draws a browser row as an icon and a title. setFile works out the title once and stores it as
 * the cell's string, while imageForView looks up the edited and index state at each drawing, so a
 * redraw is enough to show a change in either. The image sets sit in one table for the whole
 * process, and cells keep plain pointers into it.
 */
#include "editor/EditBrowserCell.h"

#include <map>

#include "core/services/BWDocumentServices.h"
#include "dps/HVColor.h"
#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "editor/FileIcons.h"
#include "editor/FileWellHost.h"
#include "panelor/HVView.h"
#include "plinthar/HVPath.h"

HV_CLASS_DEFINE(EditBrowserCell)

namespace {

// The class-wide table of image sets; the sets live as long as the process.
std::map<std::string, EditBrowserCell::ImageSet>& imageSets() {
  // A std::map leaves its elements in place when others are added, and the imageSet_ pointers held
  // by cells depend on that.
  static auto* sets = new std::map<std::string, EditBrowserCell::ImageSet>;
  return *sets;
}

int indexStateOf(HVObject* item, const HVView* view) {
  // Only documents have an index state.
  if (!dynamic_cast<BWFileDocument*>(item)) return 0;
  FileWellHost* host = FileWellHost::of(view);
  int state = host ? host->isFileIndexed(item) : 0;
  // A state outside 0 to 3 is treated as 0, the plain icon.
  return state >= 0 && state <= 3 ? state : 0;
}

}  // namespace

EditBrowserCell::ImageSet EditBrowserCell::makeImageSet(const std::vector<HVRef<HVImage>>& images) {
  ImageSet set;
  for (const auto& image : images) {
    // This resizes the caller's image itself, not a copy. A null image stays null in both rows,
    // which keeps the later images at their own state's position.
    if (image) image->setSize({kImageSize, kImageSize});
    set[0].push_back(image);
    set[1].push_back(FileIcons::darkened(image.get(), {kImageSize, kImageSize}));
  }
  return set;
}

const EditBrowserCell::ImageSet& EditBrowserCell::defaultImageSet() {
  auto& sets = imageSets();
  auto it = sets.find(kDefaultImageSetKey);
  if (it == sets.end()) {
    std::vector<HVRef<HVImage>> images;
    // The order matters: the position of a name here is the index state it stands for.
    for (const char* name : {"smallFileImage", "smallFileImageLoaded", "smallFileImageStale", "smallFileImageLoading"})
      images.push_back(FileIcons::imageNamed(name));
    it = sets.emplace(kDefaultImageSetKey, makeImageSet(images)).first;
  }
  return it->second;
}

HVRef<HVImage> EditBrowserCell::defaultImageForState(int state, bool modified) {
  const auto& row = defaultImageSet()[modified ? 1 : 0];
  return state >= 0 && state < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(state)] : nullptr;
}

void EditBrowserCell::addImageSetForKey(const std::vector<HVRef<HVImage>>& images, const std::string& key) {
  // Registering a key again replaces the set in place, so cells that already adopted it draw the
  // new images from then on.
  imageSets()[key] = makeImageSet(images);
}

const EditBrowserCell::ImageSet* EditBrowserCell::useImageSetForKey(const std::string& key) {
  // The default set is made on demand; without this call its key could be unknown at the first
  // lookup.
  if (key == kDefaultImageSetKey) defaultImageSet();
  auto& sets = imageSets();
  auto it = sets.find(key);
  if (it == sets.end()) return nullptr;
  imageSet_ = &it->second;
  return imageSet_;
}

HVCell& EditBrowserCell::nameCell() {
  // One cell serves all rows, so its string is only right after the caller has set it for the row
  // being drawn.
  static HVCell* cell = [] {
    auto* c = new HVCell("");
    if (auto font = HVFont::fontWithName("Helvetica", 12.0)) c->setFont(font);
    c->setWraps(false);
    return c;
  }();
  return *cell;
}

void EditBrowserCell::setFile(HVObject* item, BWShortNames* namer) {
  file_ = HVRef<HVObject>(item);
  std::string name = namer && item ? namer->shortNameForFile(item) : "";
  // "src/main.c" becomes "main.c - src"; "main.c" stays as it is.
  std::string dir = HVPathByDeletingLastComponent(name);
  if (!dir.empty() && name.find('/') != std::string::npos)
    name = HVLastPathComponent(name) + " - " + dir;
  setStringValue(name);
}

HVRef<HVImage> EditBrowserCell::imageForView(const HVView* view) const {
  BWFileItem* item = BWAsFileItem(file_.get());
  const auto& row = imageSet()[item && item->docEdited() ? 1 : 0];
  int state = indexStateOf(file_.get(), view);
  // A registered set may have fewer than four images. A state beyond its end gives null, and the
  // row is drawn without an icon.
  return state < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(state)] : nullptr;
}

void EditBrowserCell::drawInteriorWithFrame(const HVRect& frame, HVView* view) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  bool lit = isHighlighted() || state() != 0;
  ctx.setColor(lit ? HVColor::colorWithCalibratedWhite(1.0) : HVControlColor());
  ctx.rectFill(frame);
  if (HVRef<HVImage> image = imageForView(view)) {
    bool flipped = view && view->isFlipped();
    // The point is the image's lower left corner, and in a flipped view the bottom edge has the
    // larger y. For a frame at y 40 and 20 high that is 59 when flipped and 41 when not.
    image->compositeToPoint({frame.origin.x + 1, flipped ? frame.origin.y + frame.size.height - 1 : frame.origin.y + 1},
                            HVCompositingOperation::SourceOver);
  }
  HVCell& name = nameCell();
  name.setStringValue(stringValue());
  name.drawInteriorWithFrame(
      HVRect{{frame.origin.x + 20, frame.origin.y + 2}, {frame.size.width - 20, frame.size.height - 4}}, view);
}

void EditBrowserCell::highlight(bool flag, const HVRect& frame, HVView* view) {
  setHighlighted(flag);
  (void)frame;
  // Redraws the whole view and not just the frame; the new ground colour comes from
  // drawInteriorWithFrame.
  if (view) view->setNeedsDisplay(true);
}
