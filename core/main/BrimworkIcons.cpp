// Draws Brimwork's icons at build time: the application icon, the generic
// document icon, and the Info panel's title and icon shadow, written as
// PNGs into the given directory.
#include <cstdio>
#include <string>

#include "dps/HVBezierPath.h"
#include "dps/HVColor.h"
#include "dps/HVFont.h"
#include "dps/HVImage.h"
#include "dps/PSOperators.h"
#include "plinthar/HVToolUsage.h"

namespace {
bool write(HVImage& image, const std::string& path) {
  if (image.writeToFile(path)) return true;
  std::fprintf(stderr, "BrimworkIcons: could not write %s\n", path.c_str());
  return false;
}

// A rounded tile in slate blue with a brass hammer head: the workshop.
bool appIcon(const std::string& dir) {
  auto image = HVMake<HVImage>(HVSize{48, 48});
  if (!image->lockFocus()) return false;
  PSsetrgbcolor(0.22, 0.30, 0.45);
  PSnewpath();
  PSarc(10, 10, 8, 180, 270);
  PSarc(38, 10, 8, 270, 360);
  PSarc(38, 38, 8, 0, 90);
  PSarc(10, 38, 8, 90, 180);
  PSclosepath();
  PSfill();
  PSsetrgbcolor(0.85, 0.68, 0.25);
  PSrectfill(21, 6, 6, 26);
  PSrectfill(11, 30, 26, 10);
  PSsetgray(1);
  if (HVRef<HVFont> font = HVFont::fontWithName("Helvetica-Bold", 10)) font->set();
  PSmoveto(6, 8);
  PSshow("B");
  image->unlockFocus();
  return write(*image, dir + "/appicon.png");
}

// A sheet of paper with a folded corner and lines of text.
bool docIcon(const std::string& dir) {
  auto image = HVMake<HVImage>(HVSize{48, 48});
  if (!image->lockFocus()) return false;
  PSsetgray(1);
  PSnewpath();
  PSmoveto(8, 2);
  PSlineto(40, 2);
  PSlineto(40, 36);
  PSlineto(30, 46);
  PSlineto(8, 46);
  PSclosepath();
  PSfill();
  PSsetgray(0.2);
  PSsetlinewidth(1);
  PSnewpath();
  PSmoveto(8.5, 2.5);
  PSlineto(39.5, 2.5);
  PSlineto(39.5, 36);
  PSlineto(30, 45.5);
  PSlineto(8.5, 45.5);
  PSclosepath();
  PSstroke();
  PSsetgray(0.75);
  PSnewpath();
  PSmoveto(30, 45.5);
  PSlineto(30, 36);
  PSlineto(39.5, 36);
  PSclosepath();
  PSfill();
  PSsetgray(0.35);
  for (int i = 0; i < 6; ++i) PSrectfill(12, 8 + i * 5, i % 2 ? 18 : 24, 2);
  image->unlockFocus();
  return write(*image, dir + "/text_mach.png");
}
// A rounded rectangle path.
void roundedRect(double x, double y, double w, double h, double r) {
  PSnewpath();
  PSarc(x + r, y + r, r, 180, 270);
  PSarc(x + w - r, y + r, r, 270, 360);
  PSarc(x + w - r, y + h - r, r, 0, 90);
  PSarc(x + r, y + h - r, r, 90, 180);
  PSclosepath();
}

// The soft shadow the Info panel's icon floats over: the icon's tile,
// below and right of where the icon sits, its edge fading out.
bool appShadow(const std::string& dir) {
  auto image = HVMake<HVImage>(HVSize{62, 62});
  if (!image->lockFocus()) return false;
  PSsetgray(0);
  for (int i = 5; i >= 0; --i) {
    PSsetalpha(0.07);
    roundedRect(9 - i, 10 - i, 44 + 2 * i, 44 + 2 * i, 8 + i);
    PSfill();
  }
  image->unlockFocus();
  return write(*image, dir + "/appShadow.png");
}

// The Info panel's title: the name in large letters over a soft shadow,
// with a brass rule beneath.
bool titleImage(const std::string& dir) {
  auto image = HVMake<HVImage>(HVSize{256, 48});
  if (!image->lockFocus()) return false;
  HVRef<HVFont> font = HVFont::fontWithName("Helvetica-Bold", 34);
  const std::string name = "Brimwork";
  double x = font ? (256 - font->widthOfString(name)) / 2 : 30;
  if (font) font->set();
  PSsetgray(0);
  PSsetalpha(0.25);
  PSmoveto(x + 2, 12);
  PSshow(name);
  PSsetalpha(1);
  PSsetrgbcolor(0.22, 0.30, 0.45);
  PSmoveto(x, 14);
  PSshow(name);
  PSsetrgbcolor(0.85, 0.68, 0.25);
  PSrectfill(x, 6, 256 - 2 * x, 3);
  image->unlockFocus();
  return write(*image, dir + "/BWTextBlk.png");
}
}  // namespace

int main(int argc, char** argv) {
  const HVToolUsage usage("BrimworkIcons", "usage: BrimworkIcons directory\n", 2);
  if (const auto status = usage.check(argc, argv)) return *status;
  if (argc != 2) return usage.error();
  return appIcon(argv[1]) && docIcon(argv[1]) && appShadow(argv[1]) && titleImage(argv[1]) ? 0 : 1;
}
