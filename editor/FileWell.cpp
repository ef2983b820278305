/*
 * Shows the files it holds as one small icon and turns mouse events on it into opening, dragging
 * or tearing off. mouseDown settles double clicks first, then waitForDrag tells a click from a
 * drag, and followMouse or BWDragFiles takes over. Index states and tear-off windows come from the
 * FileWellHost, which is looked up at each use and may be null. Replacing the files drops the
 * image, so setImage must come after setFiles or setFile.
 */
#include "editor/FileWell.h"

#include <cmath>

#include "core/BWDefaults.h"
#include "core/EditManagerApplication.h"
#include "core/HVView+CodeEditSpecials.h"
#include "core/services/BWDocumentServices.h"
#include "dps/HVGraphicsContext.h"
#include "editor/EditBrowserCell.h"
#include "editor/FileWellHost.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWindow.h"
#include "panelor/HVWorkspace.h"
#include "panelor/controls/HVCell.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVClock.h"
#include "plinthar/HVRunLoop.h"

HV_CLASS_DEFINE(FileWell)

void FileWell::setFiles(const std::vector<HVRef<HVObject>>& files) {
  files_ = files;
  fileImage_ = nullptr;
  setNeedsDisplay(true);
}

void FileWell::setFile(HVObject* file) {
  files_.clear();
  if (file) files_.emplace_back(file);
  fileImage_ = nullptr;
  setNeedsDisplay(true);
}

void FileWell::setImage(HVRef<HVImage> image) {
  fileImage_ = std::move(image);
  setNeedsDisplay(true);
}

int FileWell::indexStateOf(HVObject* item) const {
  if (!dynamic_cast<BWFileDocument*>(item)) return 0;
  FileWellHost* host = FileWellHost::of(this);
  int state = host ? host->isFileIndexed(item) : 0;
  return state >= 0 && state <= 3 ? state : 0;
}

HVRef<HVImage> FileWell::image() const {
  if (fileImage_) return fileImage_;
  // Several files, or none, have no computed image; without one from setImage, drawRect just fills
  // the well.
  if (files_.size() != 1) return {};
  BWFileItem* item = BWAsFileItem(files_.front().get());
  return EditBrowserCell::defaultImageForState(indexStateOf(files_.front().get()), item && item->docEdited());
}

// Items that are not file items are left out, so the result may be shorter than files_ and its
// indices need not agree.
std::vector<std::string> FileWell::fileNames() const {
  std::vector<std::string> names;
  for (const auto& f : files_)
    if (BWFileItem* item = BWAsFileItem(f.get())) names.push_back(item->fileName());
  return names;
}

void FileWell::drawRect(const HVRect&) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  HVRect b = bounds();
  HVRef<HVImage> picture = image();
  if (!picture) {
    ctx.setColor(HVControlColor());
    ctx.rectFill(b);
    return;
  }
  // Centres a 20 by 20 picture; floor keeps the offset whole, so a width of 45 gives 12 rather
  // than 12.5.
  picture->compositeToPoint({b.origin.x + std::floor((b.size.width - 20) / 2), b.origin.y + std::floor((b.size.height - 20) / 2)},
                            HVCompositingOperation::SourceOver);
}

bool FileWell::isSourcePath(const std::string& path) {
  static const char* const kinds[] = {"c", "h", "m", "M", "mm", "cc", "cpp", "cxx", "C", "hh", "hpp",
                                      "hxx", "y", "l", "s", "java", "psw", "pswm", "ym", "lm"};
  std::string ext = HVPathExtension(path);
  for (const char* k : kinds)
    if (ext == k) return true;
  return false;
}

void FileWell::openFiles() {
  // An unset default counts as this program, so the value dereferenced below exists whenever
  // weAreTheEditor is false.
  bool weAreTheEditor = getDefaultValue("Editor").value_or("Brimwork") == "Brimwork";
  FileWellHost* host = FileWellHost::of(this);
  for (const std::string& path : fileNames()) {
    if (isSourcePath(path)) {
      // Without a host, a source file falls through to the workspace below.
      if (weAreTheEditor && host) {
        host->openFileInTearOff(path);
        continue;
      }
      if (!weAreTheEditor) {
        HVWorkspace::sharedWorkspace()->openFile(path, *getDefaultValue("Editor"));
        continue;
      }
    }
    HVWorkspace* ws = HVWorkspace::sharedWorkspace();
    HVRef<HVImage> icon = ws->iconForFile(path);
    ws->openFile(path, icon.get(), HVPoint{bounds().size.width / 2, bounds().size.height / 2}, this);
  }
}

HVRef<HVEvent> FileWell::waitForDrag(HVEvent* down) {
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  if (!app || !down) return {};
  HVPoint from = down->locationInWindow();
  while (HVRef<HVEvent> e = app->nextEventMatchingMask(HVLeftMouseUpMask | HVLeftMouseDraggedMask, HVDistantFuture,
                                                       HVEventTrackingRunLoopMode, true)) {
    if (e->type() == HVEventType::LeftMouseUp) return {};
    HVPoint at = e->locationInWindow();
    // The distances are added: 1 across and 1 up make exactly 2, still a click, while 1.5 and 1
    // make a drag.
    if (std::fabs(at.x - from.x) + std::fabs(at.y - from.y) > 2.0) return e;
  }
  return {};
}

void FileWell::followMouse(HVWindow* window, HVEvent* first) {
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  if (!window || !app) return;
  auto place = [&](HVEvent* e) {
    HVWindow* from = e->window();
    HVPoint screen = from ? from->convertBaseToScreen(e->locationInWindow()) : e->locationInWindow();
    // With the mouse at (200, 500) and a height of 300 the origin is (170, 210): the mouse stays
    // 30 in from one side and 10 inside the edge opposite the origin.
    window->setFrameOrigin({screen.x - 30.0, screen.y - window->frame().size.height + 10.0});
  };
  // Placed before it is ordered front, so that it first appears under the mouse.
  if (first) place(first);
  window->makeKeyAndOrderFront(nullptr);
  while (HVRef<HVEvent> e = app->nextEventMatchingMask(HVLeftMouseUpMask | HVLeftMouseDraggedMask, HVDistantFuture,
                                                       HVEventTrackingRunLoopMode, true)) {
    place(e.get());
    if (e->type() == HVEventType::LeftMouseUp) break;
  }
}

void FileWell::mouseDown(HVEvent* event) {
  if (!event || files_.empty()) return;
  if (event->clickCount() >= 2) {
    openFiles();
    return;
  }
  HVRef<HVEvent> drag = waitForDrag(event);
  if (!drag) return;
  FileWellHost* host = FileWellHost::of(this);
  // Alternate is read from the mouse-down, so pressing it once the drag has begun changes nothing.
  // If another condition fails, the drag carries paths as usual.
  if ((event->modifierFlags() & HVAlternateKeyMask) && files_.size() == 1 &&
      dynamic_cast<BWFileDocument*>(files_.front().get()) && host) {
    followMouse(host->tearOffFile(files_.front().get()), drag.get());
    return;
  }
  HVRect b = bounds();
  HVRect from{{b.origin.x + (b.size.width - 48) / 2, b.origin.y + (b.size.height - 48) / 2}, {48, 48}};
  BWDragFiles(this, fileNames(), from, true, event, false);
}
