/*
 * Loads a palette's interface and images from the bundle of its actual class, so a subclass gets
 * its own resources, and keeps the list that ties views to the objects they stand for.
 */
#include "glassan/GXPalette.h"

#include "panelor/HVGxfLoader.h"

HV_CLASS_DEFINE(GXPalette, {"setOriginalWindow:", HVMethodOf(&GXPalette::setOriginalWindow)},
                {"finishInstantiate", HVMethodOf(&GXPalette::finishInstantiate)})

HVBundle* GXPalette::bundle() const { return HVBundle::bundleForClass(hvClass()).get(); }

bool GXPalette::loadPalette(std::string* error) {
  HVBundle* b = bundle();
  const std::string path = b ? b->pathForResource(className(), "gxf") : std::string();
  if (path.empty()) {
    if (error) *error = "no interface file " + className() + ".gxf in the palette's bundle";
    return false;
  }
  if (!HVLoadGxfFile(path, this, nullptr, error)) return false;
  // Reached only after a successful load, so an override can count on the interface being loaded.
  finishInstantiate();
  return true;
}

HVRef<HVImage> GXPalette::imageNamed(const std::string& name) const {
  HVBundle* b = bundle();
  if (!b) return {};
  // The png is preferred: once its path is found, the tiff is not tried, whatever loading the
  // image gives.
  for (const char* type : {"png", "tiff"}) {
    const std::string path = b->pathForResource(name, type);
    if (!path.empty()) return HVImage::imageWithContentsOfFile(path);
  }
  return {};
}

void GXPalette::associateObject(HVObject* object, const std::string& type, HVView* view) {
  if (!object || !view) return;
  associations_.push_back(GXAssociation{HVRef<HVObject>(object), type, HVWeak<HVView>(view)});
}

HVObject* GXPalette::objectAssociatedWithView(const HVView* view, const std::string& type) const {
  // The first match wins, so a second object for the same view and type stays hidden behind the
  // earlier one.
  for (const GXAssociation& a : associations_)
    if (a.view.get() == view && a.type == type) return a.object.get();
  return nullptr;
}
