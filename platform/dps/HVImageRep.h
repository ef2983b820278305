// Image representations: what an HVImage draws from. A bitmap holds pixels
// (loaded from PNG or drawn into through lock focus); a custom
// representation calls back to draw itself each time the image is drawn
// (cells that paint a state, arrows that depend on a merge state).
#pragma once

#include <functional>
#include <string>

#include "dps/HVColor.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVSelector.h"
#include "plinthar/HVValue.h"

typedef struct _cairo_surface cairo_surface_t;

class HVImageRep : public HVObject {
  HV_CLASS(HVImageRep, HVObject)
 public:
  // Size in user-space units (the image's size when it was added).
  HVSize size() const { return size_; }
  void setSize(const HVSize& s) { size_ = s; }
  // Draws with the bottom-left corner at the origin of the current
  // context's user space, filling size(); answers false when it could not.
  virtual bool draw() = 0;

 protected:
  HVImageRep() = default;
  HVSize size_;
};

class HVBitmapImageRep : public HVImageRep {
  HV_CLASS(HVBitmapImageRep, HVImageRep)
 public:
  // Transparent pixels, one unit each.
  HVBitmapImageRep(int pixelsWide, int pixelsHigh);
  ~HVBitmapImageRep() override;
  // Null when the file or bytes are not a readable PNG.
  static HVRef<HVBitmapImageRep> imageRepWithContentsOfFile(const std::string& path);
  static HVRef<HVBitmapImageRep> imageRepWithData(const HVData& png);
  // The pixels under a rectangle of the current context's user space (a
  // focused view reads its window's backing store this way); null when no
  // context is current or the rectangle is empty. Parts outside the
  // surface come out clear.
  static HVRef<HVBitmapImageRep> imageRepWithFocusedViewRect(const HVRect& rect);

  int pixelsWide() const;
  int pixelsHigh() const;
  // The pixels as a cairo ARGB image surface (premultiplied alpha).
  cairo_surface_t* surface() const { return surface_; }

  // Pixel access, rows counted from the top; outside the bitmap colorAt
  // answers clear and setColor does nothing.
  HVColor colorAt(int x, int y) const;
  void setColor(const HVColor& c, int x, int y);

  HVData PNGRepresentation() const;
  // Writes the PNG through a temporary file renamed into place, so a failed
  // write leaves an older file whole.
  bool writeToFile(const std::string& path) const;

  bool draw() override;

 private:
  explicit HVBitmapImageRep(cairo_surface_t* adopted);
  cairo_surface_t* surface_;
};

class HVCustomImageRep : public HVImageRep {
  HV_CLASS(HVCustomImageRep, HVImageRep)
 public:
  using DrawFunction = std::function<void(HVCustomImageRep&)>;
  HVCustomImageRep(DrawFunction drawFunction, const HVSize& size);
  // The delegate (not retained) is sent the selector with this
  // representation as argument.
  HVCustomImageRep(HVObject* delegate, const HVSelector& drawSelector, const HVSize& size);

  HVObject* delegate() const { return delegate_.get(); }
  const HVSelector& drawSelector() const { return selector_; }

  bool draw() override;

 private:
  DrawFunction function_;
  HVWeak<HVObject> delegate_;
  HVSelector selector_;
};
