/*
 * Chooses and paints the picture of a file well and passes dropped files to its host. image()
 * prefers a picture set on the well, then the stack for several files, then the single file's
 * icon, and drawRect adds the index tab and fits the result to the bounds. During a drag the set
 * picture is exchanged for its twin with a trailing "H"; leaving or dropping changes it back.
 * Drops are taken only while a picture is set and no file is held.
 */
#include "editor/BigFileWell.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/EditManagerApplication.h"
#include "core/services/BWDocumentServices.h"
#include "dps/HVGraphicsContext.h"
#include "editor/FileIcons.h"
#include "editor/FileWellHost.h"
#include "panelor/HVPasteboard.h"
#include "panelor/controls/HVCell.h"
#include "panelor/HVWorkspace.h"
#include "plinthar/HVPath.h"

HV_CLASS_DEFINE(BigFileWell)

namespace {

// Icons by extension, plain and darkened; they live as long as the process.
std::map<std::string, HVRef<HVImage>>& iconCache(bool modified) {
  // Allocated once and never freed, so no image is released by static destructors at exit.
  static auto* plain = new std::map<std::string, HVRef<HVImage>>;
  static auto* dark = new std::map<std::string, HVRef<HVImage>>;
  return modified ? *dark : *plain;
}

std::string firstPath(const FileWell& well) {
  auto names = well.fileNames();
  return names.empty() ? "" : names.front();
}

}  // namespace

BigFileWell::BigFileWell(const HVRect& frame) : FileWell(frame) { registerForDraggedTypes({HVFilenamesPboardType}); }

std::string BigFileWell::extensionKey(const std::string& path) {
  std::string ext = HVPathExtension(path);
  return ext.empty() ? "__NO EXTENSION__" : ext;
}

HVRef<HVImage> BigFileWell::tabForState(int state) {
  switch (state) {
    case 1: return FileIcons::imageNamed("yellowTab");
    case 2: return FileIcons::imageNamed("redTab");
    case 3: return FileIcons::imageNamed("greenTab");
    default: return {};
  }
}

HVRef<HVImage> BigFileWell::unmodifiedImage() const {
  std::string path = firstPath(*this);
  auto& cache = iconCache(false);
  std::string key = extensionKey(path);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  HVRef<HVImage> icon;
  // The application's own icon goes before the workspace's. A null result is not cached, so the
  // next call tries again.
  if (EditManagerApplication* app = EditManagerApplication::shared()) icon = app->imageForFileName(path);
  if (!icon) icon = HVWorkspace::sharedWorkspace()->iconForFile(path);
  if (icon) cache[key] = icon;
  return icon;
}

HVRef<HVImage> BigFileWell::modifiedImage() const {
  auto& cache = iconCache(true);
  std::string key = extensionKey(firstPath(*this));
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  HVRef<HVImage> plain = unmodifiedImage();
  HVRef<HVImage> dark = plain && plain->isValid() ? FileIcons::darkened(plain.get()) : nullptr;
  if (dark) cache[key] = dark;
  return dark;
}

HVRef<HVImage> BigFileWell::image() const {
  // A picture set on the well hides the file icons, and it is the one the drag methods exchange.
  if (fileImage()) return HVRef<HVImage>(fileImage());
  if (files().empty()) return {};
  if (files().size() > 1) return FileIcons::imageNamed("Documents_color");
  BWFileItem* item = BWAsFileItem(files().front().get());
  return item && item->docEdited() ? modifiedImage() : unmodifiedImage();
}

HVRef<HVImage> BigFileWell::normalImage() const {
  HVRef<HVImage> now = image();
  std::string name = now ? now->name() : "";
  if (name.empty()) return {};
  // "boxH" becomes "box"; the length test keeps a name that is just "H" from becoming empty.
  if (name.size() > 1 && name.back() == 'H') name.pop_back();
  return FileIcons::imageNamed(name);
}

HVRef<HVImage> BigFileWell::openImage() const {
  HVRef<HVImage> now = image();
  std::string name = now ? now->name() : "";
  if (name.empty()) return {};
  // draggingUpdated can run many times in one drag, when image() is already the open picture.
  // Testing the last letter keeps "boxH" from growing to "boxHH".
  if (name.back() != 'H') name += 'H';
  return FileIcons::imageNamed(name);
}

void BigFileWell::drawRect(const HVRect&) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  HVRect b = bounds();
  ctx.setColor(HVControlColor());
  ctx.rectFill(b);
  HVRef<HVImage> picture = image();
  if (!picture) return;
  HVSize s = picture->size();
  // One document: its index state as a tab in the icon's top right corner.
  if (!fileImage() && files().size() == 1 && dynamic_cast<BWFileDocument*>(files().front().get()))
    if (HVRef<HVImage> tab = tabForState(indexStateOf(files().front().get())); tab && s.width > 13 && s.height > 13) {
      // The tab is drawn on a new image because picture may be the cached icon, and marking that
      // would show the tab on other files with the same extension. If the focus cannot be locked,
      // the plain icon is drawn.
      auto marked = HVMake<HVImage>(s);
      if (marked->lockFocus()) {
        picture->compositeToPoint({0, 0}, HVCompositingOperation::Copy);
        tab->compositeToPoint({s.width - 13.0, s.height - 13.0}, HVCompositingOperation::SourceOver);
        marked->unlockFocus();
        picture = marked;
      }
    }
  // Centred; scaled down to fit a well smaller than the icon.
  double scale = std::min({1.0, b.size.width / s.width, b.size.height / s.height});
  // The 1.0 in the scale prevents enlarging. A 64 by 64 icon in a 32 by 48 well gets scale 0.5, is
  // drawn 32 by 32, and starts 0 across and 8 up from the origin of the bounds.
  HVSize fit{std::floor(s.width * scale), std::floor(s.height * scale)};
  picture->drawInRect(HVRect{{b.origin.x + std::floor((b.size.width - fit.width) / 2),
                              b.origin.y + std::floor((b.size.height - fit.height) / 2)},
                             fit},
                      HVCompositingOperation::SourceOver);
}

void BigFileWell::mouseDown(HVEvent* event) {
  FileWell::mouseDown(event);
  if (event && files().empty() && event->clickCount() >= 2)
    if (FileWellHost* host = FileWellHost::of(this)) host->suitcaseWantsToOpen();
}

HVDragOperation BigFileWell::draggingUpdated(HVObject*) {
  if (!takesDrops()) return HVDragOperationNone;
  if (HVRef<HVImage> open = openImage()) setImage(open);
  return HVDragOperationCopy;
}

void BigFileWell::draggingExited(HVObject*) {
  if (!takesDrops()) return;
  if (HVRef<HVImage> normal = normalImage()) setImage(normal);
}

void BigFileWell::concludeDragOperation(HVObject* sender) {
  auto* info = dynamic_cast<HVDraggingInfo*>(sender);
  std::vector<std::string> paths;
  if (HVPasteboard* pb = info ? info->draggingPasteboard() : nullptr) {
    // The list may be an array, of which only the strings are kept, or one string for a single
    // file.
    if (auto list = pb->propertyListForType(HVFilenamesPboardType)) {
      if (list->isArray()) {
        for (const HVValue& v : list->array())
          if (v.isString()) paths.push_back(v.stringValue());
      } else if (list->isString()) {
        paths.push_back(list->stringValue());
      }
    }
  }
  // Done before the return for an empty list, so a drop without usable paths also puts the normal
  // picture back.
  if (HVRef<HVImage> normal = normalImage()) setImage(normal);
  if (paths.empty()) return;
  if (FileWellHost* host = FileWellHost::of(this)) host->wellReceivedFiles(paths);
}
