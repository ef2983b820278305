// GXPalette: the base of the design application's palettes. loadPalette()
// loads the interface file named after the palette's class from its bundle
// with the palette as owner, then calls finishInstantiate(), where the
// palette sets up its sample objects and associates objects with the views
// the user drags them from.
#pragma once

#include <string>
#include <vector>

#include "dps/HVImage.h"
#include "panelor/HVView.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVClass.h"

struct GXAssociation {
  HVRef<HVObject> object;
  std::string type;
  HVWeak<HVView> view;
};

class GXPalette : public HVObject {
  HV_CLASS(GXPalette, HVObject)
 public:
  GXPalette() = default;

  // False with the reason when the interface file is missing or wrong.
  bool loadPalette(std::string* error = nullptr);
  virtual void finishInstantiate() {}

  HVWindow* originalWindow() const { return window_.get(); }
  void setOriginalWindow(HVWindow* window) { window_ = HVRef<HVWindow>(window); }
  HVBundle* bundle() const;
  // The image name.png (or .tiff) among the palette bundle's resources.
  HVRef<HVImage> imageNamed(const std::string& name) const;
  // What the user gets when dragging from the view: the object, held here.
  void associateObject(HVObject* object, const std::string& type, HVView* view);
  const std::vector<GXAssociation>& associations() const { return associations_; }
  // The object associated with the view under the type; null for none.
  HVObject* objectAssociatedWithView(const HVView* view, const std::string& type) const;

 private:
  HVRef<HVWindow> window_;
  std::vector<GXAssociation> associations_;
};
