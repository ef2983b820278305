/*
 * Keeps an image as an ordered list of representations, the front one being what gets drawn.
 * Compositing, scaled drawing and PNG output go through rendered(), which turns that
 * representation into a bitmap at the image's size. A referenced file is read on first need, so
 * the accessors and drawing code call load() before they use the size or the list. lockFocus puts
 * a bitmap at the front and makes a context on it current until unlockFocus. Named images sit in
 * one registry behind a mutex.
 */
#include "dps/HVImage.h"

#include <cairo.h>

#include <cmath>
#include <map>
#include <mutex>
#include <sys/stat.h>

#include "plinthar/HVFormat.h"
#include "plinthar/HVScopeExit.h"

HV_CLASS_DEFINE(HVImage)

namespace {

// The lock guards both containers and also the name_ of images, which setName writes and name()
// reads while holding it.
struct Registry {
  std::mutex lock;
  std::map<std::string, HVRef<HVImage>, std::less<>> images;
  std::vector<std::string> directories;
};

// Allocated once and not deleted, so code that runs during static destruction can still use it.
Registry& registry() {
  static auto* r = new Registry;
  return *r;
}

// Rounds up so a fractional size still fits (16.2 gives 17); the slack keeps rounding noise such
// as 16.0000000001 at 16. Sizes of zero or less give 0.
int pixels(double units) { return units > 0 ? static_cast<int>(std::ceil(units - 1e-9)) : 0; }

bool isFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

HVImage::~HVImage() = default;

HVRef<HVImage> HVImage::imageWithContentsOfFile(const std::string& path) {
  HVRef<HVBitmapImageRep> rep = HVBitmapImageRep::imageRepWithContentsOfFile(path);
  if (!rep) return {};
  auto image = HVMake<HVImage>(rep->size());
  image->addRepresentation(rep);
  return image;
}

HVRef<HVImage> HVImage::imageByReferencingFile(const std::string& path) {
  auto image = HVMake<HVImage>();
  image->path_ = path;
  return image;
}

HVRef<HVImage> HVImage::imageWithData(const HVData& png) {
  HVRef<HVBitmapImageRep> rep = HVBitmapImageRep::imageRepWithData(png);
  if (!rep) return {};
  auto image = HVMake<HVImage>(rep->size());
  image->addRepresentation(rep);
  return image;
}

HVRef<HVImage> HVImage::imageNamed(const std::string& name) {
  Registry& r = registry();
  std::vector<std::string> dirs;
  {
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.images.find(name);
    if (it != r.images.end()) return it->second;
    // Copied so the files are read without the lock; setName below takes it itself, and a
    // std::mutex cannot be locked twice by one thread.
    dirs = r.directories;
  }
  // Comes after the registry lookup, so an image registered under a name with a slash is still
  // found; the test restricts just the file search.
  if (name.empty() || name.find('/') != std::string::npos) return {};
  for (const auto& dir : dirs) {
    std::string path = dir + "/" + name + ".png";
    if (!isFile(path)) continue;
    HVRef<HVImage> image = imageWithContentsOfFile(path);
    if (!image) continue;
    if (!image->setName(name)) return imageNamed(name);  // another thread was first
    return image;
  }
  return {};
}

void HVImage::addImageSearchDirectory(const std::string& dir) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.lock);
  for (const auto& d : r.directories)
    if (d == dir) return;
  r.directories.push_back(dir);
}

bool HVImage::setName(const std::string& name) {
  if (name.empty()) return false;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.lock);
  auto it = r.images.find(name);
  // Repeating an image's own name succeeds without change; a name held by another image is refused
  // before the old name is given up.
  if (it != r.images.end()) return it->second.get() == this;
  if (!name_.empty()) r.images.erase(name_);
  name_ = name;
  r.images.emplace(name, HVRef<HVImage>(this));
  return true;
}

std::string HVImage::name() const {
  std::lock_guard<std::mutex> lock(registry().lock);
  return name_;
}

// Empties path_ before reading, so the file is tried once: after a failure the image lacks that
// picture and later calls return at once.
void HVImage::load() const {
  if (path_.empty()) return;
  std::string path = std::move(path_);
  path_.clear();
  if (HVRef<HVBitmapImageRep> rep = HVBitmapImageRep::imageRepWithContentsOfFile(path)) {
    // A size set beforehand wins over the file's; it counts as unset when neither dimension is
    // positive.
    if (size_.width <= 0 && size_.height <= 0) size_ = rep->size();
    reps_.insert(reps_.begin(), rep);
  }
}

HVSize HVImage::size() const {
  load();
  return size_;
}

void HVImage::setSize(const HVSize& s) {
  // Loading first keeps a later load from replacing a zero size set here with the file's.
  load();
  size_ = s;
}

bool HVImage::isValid() const {
  load();
  return !reps_.empty();
}

void HVImage::addRepresentation(HVRef<HVImageRep> rep) {
  if (!rep) return;
  // Puts a referenced file's bitmap ahead of the new representation and lets its size be adopted
  // first.
  load();
  if (size_.width <= 0 && size_.height <= 0) size_ = rep->size();
  reps_.push_back(std::move(rep));
}

void HVImage::removeRepresentation(const HVRef<HVImageRep>& rep) {
  load();
  std::erase(reps_, rep);
}

const std::vector<HVRef<HVImageRep>>& HVImage::representations() const {
  load();
  return reps_;
}

HVRef<HVBitmapImageRep> HVImage::bitmapRepresentation() const {
  load();
  for (const auto& r : reps_)
    if (auto b = HVCast<HVBitmapImageRep>(r)) return b;
  return {};
}

HVRef<HVBitmapImageRep> HVImage::rendered() {
  load();
  int w = pixels(size_.width), h = pixels(size_.height);
  if (reps_.empty() || w == 0 || h == 0) return {};
  // A front bitmap that already matches the size pixel for pixel is returned itself, not a copy,
  // so callers share its pixels. A size of 16.5 by 16 fails this test and is drawn into a new 17
  // by 16 bitmap.
  if (auto b = HVCast<HVBitmapImageRep>(reps_.front()); b && b->pixelsWide() == w && b->pixelsHigh() == h &&
                                                         size_.width == w && size_.height == h)
    return b;
  auto out = HVMake<HVBitmapImageRep>(w, h);
  auto ctx = HVMake<HVGraphicsContext>(out->surface(), static_cast<double>(h), flipped_);
  HVFocusGuard focus(ctx);
  HVImageRep& rep = *reps_.front();
  HVSize repSize = rep.size();
  rep.setSize(size_);  // representations draw scaled to the image
  {
    // Runs when the block ends, even by an exception, so rendering does not change the
    // representation's own size.
    HVScopeExit restore([&] { rep.setSize(repSize); });
    rep.draw();
  }
  ctx->flush();
  return out;
}

bool HVImage::lockFocus() {
  load();
  int w = pixels(size_.width), h = pixels(size_.height);
  if (w == 0 || h == 0) return false;
  HVRef<HVBitmapImageRep> bitmap = bitmapRepresentation();
  if (!bitmap) {
    // With representations but no bitmap, rendered() has to draw a new one, so what the image
    // showed becomes the background for the coming drawing.
    bitmap = reps_.empty() ? HVMake<HVBitmapImageRep>(w, h) : rendered();
    bitmap->setSize(size_);
    reps_.insert(reps_.begin(), bitmap);
  } else if (reps_.front() != bitmap) {
    // What is drawn now must be what the image shows.
    std::erase(reps_, HVRef<HVImageRep>(bitmap));
    reps_.insert(reps_.begin(), bitmap);
  }
  // Takes the height in pixels because the y-up origin is placed on the surface before the scale
  // below applies.
  focus_ = HVMake<HVGraphicsContext>(bitmap->surface(), static_cast<double>(bitmap->pixelsHigh()), flipped_);
  // Drawing is in the image's units, whatever its bitmap's resolution.
  double sx = bitmap->pixelsWide() / size_.width, sy = bitmap->pixelsHigh() / size_.height;
  // A 32-pixel bitmap in a 16-unit image gives a scale of 2, so one unit covers two pixels.
  if (sx != 1 || sy != 1) focus_->scale(sx, sy);
  HVGraphicsContext::push(focus_);
  return true;
}

void HVImage::unlockFocus() {
  if (!focus_) return;
  focus_->flush();
  // Pops just when this image's context is on top, so a context pushed later is not removed in its
  // place.
  if (HVGraphicsContext::current() == focus_.get()) HVGraphicsContext::pop();
  focus_.reset();
}

void HVImage::compositeToPoint(const HVPoint& p, HVCompositingOperation op, double fraction) {
  HVSize s = size();
  compositeToPoint(p, HVMakeRect(0, 0, s.width, s.height), op, fraction);
}

void HVImage::compositeToPoint(const HVPoint& p, const HVRect& fromRect, HVCompositingOperation op,
                               double fraction) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  // Must precede the use of size_.height below, since it may load the file that sets the size. Its
  // own push and pop are balanced, so ctx is still the current context afterwards.
  HVRef<HVBitmapImageRep> bits = rendered();
  if (!bits) return;
  // fromRect in image units to pixels counted from the top.
  double top = flipped_ ? fromRect.origin.y : size_.height - HVMaxY(fromRect);
  // With height 16 and a fromRect at y 2 of height 4, the y-up case gives 16 - 6 = 10 rows from
  // the top.
  ctx.compositeSurface(bits->surface(), HVMakeRect(fromRect.origin.x, top, fromRect.size.width, fromRect.size.height),
                       p, op, fraction);
}

void HVImage::dissolveToPoint(const HVPoint& p, double fraction) {
  compositeToPoint(p, HVCompositingOperation::Dissolve, fraction);
}

void HVImage::drawInRect(const HVRect& rect, const HVRect& fromRect, HVCompositingOperation op, double fraction) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  HVRef<HVBitmapImageRep> bits = rendered();
  if (!bits) return;
  double top = flipped_ ? fromRect.origin.y : size_.height - HVMaxY(fromRect);
  ctx.drawSurface(bits->surface(), HVMakeRect(fromRect.origin.x, top, fromRect.size.width, fromRect.size.height), rect,
                  op, fraction);
}

void HVImage::drawInRect(const HVRect& rect, HVCompositingOperation op, double fraction) {
  HVSize s = size();
  drawInRect(rect, HVMakeRect(0, 0, s.width, s.height), op, fraction);
}

HVData HVImage::PNGRepresentation() {
  HVRef<HVBitmapImageRep> bits = rendered();
  return bits ? bits->PNGRepresentation() : HVData();
}

bool HVImage::writeToFile(const std::string& path) {
  HVRef<HVBitmapImageRep> bits = rendered();
  return bits && bits->writeToFile(path);
}

std::string HVImage::description() const {
  // Prints the size without loading, so a referenced file not read yet can show as 0x0.
  return HVFormat("<HVImage %s %gx%g>", name_, size_.width, size_.height);
}
