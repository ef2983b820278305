// HVImage: a picture of a given size drawn from its representations (PNG
// bitmaps, custom drawing), with the process-wide registry of named images,
// lock focus for drawing into it, and compositing into the current context.
// Icons, cell images, annotation marks and drag feedback are HVImages.
#pragma once

#include <string>
#include <vector>

#include "dps/HVGraphicsContext.h"
#include "dps/HVImageRep.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVObject.h"

class HVImage : public HVObject {
  HV_CLASS(HVImage, HVObject)
 public:
  HVImage() = default;
  // An image of that size without representations; lock focus gives it a
  // transparent bitmap to draw into.
  explicit HVImage(const HVSize& size) : size_(size) {}
  ~HVImage() override;

  // The PNG file's picture; null when it cannot be read.
  static HVRef<HVImage> imageWithContentsOfFile(const std::string& path);
  // An image that reads the file when it is first needed (size, drawing);
  // isValid() answers whether that worked.
  static HVRef<HVImage> imageByReferencingFile(const std::string& path);
  static HVRef<HVImage> imageWithData(const HVData& png);

  // Named images. The registry keeps each image for the life of the process.
  // imageNamed looks in the registry, then for name.png in the search
  // directories (in the order added), registering what it loads.
  static HVRef<HVImage> imageNamed(const std::string& name);
  static void addImageSearchDirectory(const std::string& dir);
  // Registers the image under the name; false when another image has it
  // already or the name is empty. A second name replaces the first.
  bool setName(const std::string& name);
  std::string name() const;

  // Size in user-space units; drawing scales the representations to it.
  HVSize size() const;
  void setSize(const HVSize& s);
  // Whether lock focus and custom drawing see a y-down space.
  bool isFlipped() const { return flipped_; }
  void setFlipped(bool f) { flipped_ = f; }
  // True when the image has something to draw (a referenced file is read).
  bool isValid() const;

  void addRepresentation(HVRef<HVImageRep> rep);
  void removeRepresentation(const HVRef<HVImageRep>& rep);
  const std::vector<HVRef<HVImageRep>>& representations() const;
  // The first bitmap representation, or null.
  HVRef<HVBitmapImageRep> bitmapRepresentation() const;

  // Makes a context drawing into the image current (in the image's own
  // coordinates and size); the first bitmap representation receives the
  // drawing, made first from what the image shows when there is none.
  // Answers false when the image has no size. Every lockFocus needs an
  // unlockFocus.
  bool lockFocus();
  void unlockFocus();

  // Composites into the current context with the image's bottom-left corner
  // at the point, device pixels unscaled; fromRect is in the image's
  // coordinates (y up from its bottom-left unless flipped). The fraction
  // scales the source's alpha; for Dissolve it is the blend fraction.
  void compositeToPoint(const HVPoint& p, HVCompositingOperation op, double fraction = 1.0);
  void compositeToPoint(const HVPoint& p, const HVRect& fromRect, HVCompositingOperation op, double fraction = 1.0);
  void dissolveToPoint(const HVPoint& p, double fraction);
  // Draws the image (or fromRect of it) scaled into rect of user space.
  void drawInRect(const HVRect& rect, const HVRect& fromRect, HVCompositingOperation op, double fraction = 1.0);
  void drawInRect(const HVRect& rect, HVCompositingOperation op = HVCompositingOperation::SourceOver,
                  double fraction = 1.0);

  // The picture as PNG (rendered at its size); empty when it has none.
  HVData PNGRepresentation();
  bool writeToFile(const std::string& path);

  std::string description() const override;

 private:
  void load() const;
  // A bitmap of the image at its size, showing what it draws now.
  HVRef<HVBitmapImageRep> rendered();

  mutable HVSize size_;
  mutable std::vector<HVRef<HVImageRep>> reps_;
  mutable std::string path_;  // a referenced file not read yet
  bool flipped_ = false;
  std::string name_;
  HVRef<HVGraphicsContext> focus_;
};
