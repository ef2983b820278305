/*
 * Supplies the small pictures by name, drawing the built-in ones when the application has none.
 * imageNamed asks for a known image first, then tries the drawing functions and registers the
 * result under its name. Each drawing function locks focus on a new image, paints with the current
 * context and unlocks; if the lock fails it gives null. darkened works on an image from its caller
 * and registers nothing.
 */
#include "editor/FileIcons.h"

#include "dps/HVColor.h"
#include "dps/HVGraphicsContext.h"
#include "dps/PSOperators.h"

namespace {

// A page with a folded corner, 18 by 18; the mark tells the index state
// (none, a green dot, a red dot, a yellow dot).
HVRef<HVImage> smallFile(int state) {
  auto image = HVMake<HVImage>(HVSize{18, 18});
  // The PS operators paint into whatever has focus, so nothing may be drawn before the lock
  // succeeds, and each lock needs its unlock.
  if (!image->lockFocus()) return {};
  PSsetgray(1);
  PSnewpath();
  PSmoveto(3, 1);
  PSlineto(15, 1);
  PSlineto(15, 12);
  PSlineto(10, 17);
  PSlineto(3, 17);
  PSclosepath();
  PSfill();
  PSsetgray(0.25);
  PSsetlinewidth(1);
  PSnewpath();
  PSmoveto(3.5, 1.5);
  PSlineto(14.5, 1.5);
  PSlineto(14.5, 12);
  PSlineto(10, 16.5);
  PSlineto(3.5, 16.5);
  PSclosepath();
  PSstroke();
  PSsetgray(0.55);
  // Four text lines at heights 4, 6.5, 9 and 11.5, with widths 7, 5, 7 and 5.
  for (int i = 0; i < 4; ++i) PSrectfill(5.5, 4 + i * 2.5, i % 2 ? 5 : 7, 1);
  if (state > 0) {
    if (state == 1) PSsetrgbcolor(0.2, 0.65, 0.25);
    if (state == 2) PSsetrgbcolor(0.85, 0.2, 0.15);
    if (state == 3) PSsetrgbcolor(0.9, 0.75, 0.1);
    PSnewpath();
    PSarc(13, 4, 3, 0, 360);
    PSfill();
  }
  image->unlockFocus();
  return image;
}

HVRef<HVImage> severalFiles() {
  auto image = HVMake<HVImage>(HVSize{18, 18});
  // Made before the focus is locked on the new image, because smallFile locks and unlocks focus
  // itself.
  HVRef<HVImage> one = smallFile(0);
  if (!one || !image->lockFocus()) return {};
  // The page spans 3 to 15, so the shifts put the two copies at 1 to 13 and 5 to 17, both within
  // the 18 points. The second lies over the first.
  one->compositeToPoint({-2, 0}, HVCompositingOperation::SourceOver);
  one->compositeToPoint({2, 0}, HVCompositingOperation::SourceOver);
  image->unlockFocus();
  return image;
}

// 15 by 15: a cross, on a dark ground when pressed; a dot for an edited file.
HVRef<HVImage> closeButton(bool pressed, bool edited) {
  auto image = HVMake<HVImage>(HVSize{15, 15});
  if (!image->lockFocus()) return {};
  PSsetgray(pressed ? 0.4 : 0.8);
  PSrectfill(1, 1, 13, 13);
  // The mark is light on the dark pressed ground and dark on the light one.
  PSsetgray(pressed ? 1 : 0.15);
  if (edited) {
    PSnewpath();
    PSarc(7.5, 7.5, 3, 0, 360);
    PSfill();
  } else {
    PSsetlinewidth(1.5);
    PSnewpath();
    PSmoveto(4, 4);
    PSlineto(11, 11);
    PSmoveto(4, 11);
    PSlineto(11, 4);
    PSstroke();
  }
  image->unlockFocus();
  return image;
}

// A 13 by 13 corner tab.
HVRef<HVImage> tab(double r, double g, double b) {
  auto image = HVMake<HVImage>(HVSize{13, 13});
  if (!image->lockFocus()) return {};
  PSsetrgbcolor(r, g, b);
  PSnewpath();
  // The three corners fill the upper right half of the square; the lower left stays clear.
  PSmoveto(0, 13);
  PSlineto(13, 13);
  PSlineto(13, 0);
  PSclosepath();
  PSfill();
  image->unlockFocus();
  return image;
}

HVRef<HVImage> drawn(const std::string& name) {
  if (name == "smallFileImage") return smallFile(0);
  if (name == "smallFileImageLoaded") return smallFile(1);
  if (name == "smallFileImageStale") return smallFile(2);
  if (name == "smallFileImageLoading") return smallFile(3);
  if (name == "Documents_color") return severalFiles();
  if (name == "ZRclose") return closeButton(false, false);
  if (name == "ZRcloseH") return closeButton(true, false);
  if (name == "ZRediting") return closeButton(false, true);
  if (name == "yellowTab") return tab(0.9, 0.75, 0.1);
  if (name == "redTab") return tab(0.85, 0.2, 0.15);
  if (name == "greenTab") return tab(0.2, 0.65, 0.25);
  // An unknown name gives null, which callers must expect.
  return {};
}

}  // namespace

HVRef<HVImage> FileIcons::imageNamed(const std::string& name) {
  // The application's own image of that name wins over the drawn one.
  if (HVRef<HVImage> known = HVImage::imageNamed(name)) return known;
  HVRef<HVImage> image = drawn(name);
  // Registers the drawing so that the lookup above finds it next time. A null result is not
  // registered.
  if (image) image->setName(name);
  return image;
}

HVRef<HVImage> FileIcons::darkened(HVImage* image, const HVSize& size) {
  if (!image || size.width <= 0 || size.height <= 0) return {};
  auto out = HVMake<HVImage>(size);
  if (!out->lockFocus()) return {};
  // Copy replaces what the new image holds, transparency included, and scales the source to the
  // asked size.
  image->drawInRect(HVRect{{0, 0}, size}, HVCompositingOperation::Copy);
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(HVColor::colorWithCalibratedWhite(0, 0.33));
  // SourceAtop paints only where the picture is opaque, so its shape is kept. At 0.33 black, a
  // white of 1 becomes 0.67.
  ctx.rectFill(HVRect{{0, 0}, size}, HVCompositingOperation::SourceAtop);
  out->unlockFocus();
  return out;
}
