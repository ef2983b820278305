// The suitcases the window's file well shows for a key of the browser: the
// table KeyToSuitcase names a base for each key; the images are base +
// "Suitcase" (closed), base + "SuitcaseH" (open) and base + "SuitcaseSmall".
// A base the application has no image for is drawn here once.
#include <map>
#include <optional>

#include "core/HVBundle+ResourceLoading.h"
#include "dps/HVGraphicsContext.h"
#include "dps/PSOperators.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "projects/ProjectBrowser.h"

namespace {

struct Tint {
  double r, g, b;
};

// The colour of each suitcase the application knows.
const std::map<std::string, Tint>& tints() {
  static const std::map<std::string, Tint> known{
      {"generic", {0.55, 0.42, 0.28}},   {"project", {0.22, 0.30, 0.45}},    {"classes", {0.20, 0.50, 0.30}},
      {"headers", {0.25, 0.45, 0.65}},   {"sources", {0.45, 0.55, 0.20}},    {"subprojects", {0.50, 0.35, 0.55}},
      {"interfaces", {0.65, 0.45, 0.20}}, {"images", {0.70, 0.35, 0.40}},    {"resources", {0.40, 0.40, 0.40}},
      {"supporting", {0.50, 0.50, 0.35}}, {"libraries", {0.30, 0.40, 0.35}}, {"frameworks", {0.35, 0.30, 0.60}},
      {"nonProject", {0.60, 0.55, 0.50}}};
  return known;
}

// A 48 by 48 case with a handle; open, its lid stands up behind it.
HVRef<HVImage> drawSuitcase(const Tint& t, bool open) {
  auto image = HVMake<HVImage>(HVSize{48, 48});
  if (!image->lockFocus()) return {};
  PSsetlinewidth(1);
  if (open) {
    PSsetrgbcolor(t.r * 0.7, t.g * 0.7, t.b * 0.7);
    PSrectfill(6, 26, 36, 16);
    PSsetgray(0.95);
    PSrectfill(10, 22, 28, 10);
  } else {
    PSsetgray(0.15);
    PSrectfill(17, 34, 3, 6);
    PSrectfill(28, 34, 3, 6);
    PSrectfill(17, 38, 14, 3);
  }
  PSsetrgbcolor(t.r, t.g, t.b);
  PSrectfill(4, 6, 40, open ? 20 : 28);
  PSsetgray(0.15);
  PSrectstroke(4.5, 6.5, 39, open ? 19 : 27);
  PSsetrgbcolor(0.85, 0.68, 0.25);
  PSrectfill(10, open ? 22 : 30, 4, 3);
  PSrectfill(34, open ? 22 : 30, 4, 3);
  image->unlockFocus();
  return image;
}

// The named image, else the drawn suitcase for "<base>Suitcase[H]".
HVRef<HVImage> suitcaseImage(const std::string& name) {
  if (HVRef<HVImage> known = HVImage::imageNamed(name)) return known;
  bool open = name.size() > 1 && name.back() == 'H';
  std::string stem = open ? name.substr(0, name.size() - 1) : name;
  const std::string suffix = "Suitcase";
  if (stem.size() <= suffix.size() || stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) != 0)
    return {};
  auto tint = tints().find(stem.substr(0, stem.size() - suffix.size()));
  if (tint == tints().end()) return {};
  HVRef<HVImage> drawn = drawSuitcase(tint->second, open);
  if (drawn && !drawn->setName(name)) return HVImage::imageNamed(name);
  return drawn;
}

}  // namespace

std::string ProjectBrowser::suitcaseForKey(const std::string& key) {
  static const HVDictionary table = [] {
    try {
      return BWLoadTableNamed(HVBundle::mainBundle().get(), "KeyToSuitcase").value_or(HVDictionary{});
    } catch (const HVException& e) {
      HVLog("KeyToSuitcase: %@", e.reason());
      return HVDictionary{};
    }
  }();
  auto it = table.find(key);
  return it != table.end() && it->second.isString() ? it->second.string() : "";
}

HVRef<HVImage> ProjectBrowser::imageForKey(const std::string& key) {
  std::string base = suitcaseForKey(key);
  HVRef<HVImage> image = base.empty() ? nullptr : suitcaseImage(base + "Suitcase");
  return image ? image : suitcaseImage("genericSuitcase");
}

HVRef<HVImage> ProjectBrowser::openImageForKey(const std::string& key) {
  std::string base = suitcaseForKey(key);
  HVRef<HVImage> image = base.empty() ? nullptr : suitcaseImage(base + "SuitcaseH");
  return image ? image : suitcaseImage("genericSuitcaseH");
}

HVRef<HVImage> ProjectBrowser::smallImageForKey(const std::string& key) {
  std::string base = suitcaseForKey(key);
  if (base.empty()) base = "generic";
  std::string name = base + "SuitcaseSmall";
  if (HVRef<HVImage> known = HVImage::imageNamed(name)) return known;
  HVRef<HVImage> big = imageForKey(key);
  if (!big) return {};
  // The large picture at 36 by 36, kept under the small name.
  auto small = HVMake<HVImage>(HVSize{36, 36});
  if (!small->lockFocus()) return {};
  big->drawInRect(HVRect{{0, 0}, {36, 36}}, HVCompositingOperation::Copy);
  small->unlockFocus();
  if (!small->setName(name)) return HVImage::imageNamed(name);
  return small;
}
