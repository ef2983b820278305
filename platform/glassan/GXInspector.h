// GXInspector: the base of the design application's inspectors. The
// application makes one (init() after construction, which loads its
// interface), sets the object it inspects and shows its window; revert:
// fills the inspector from the object, ok: applies its fields and marks the
// active document edited.
#pragma once

#include "panelor/HVWindow.h"
#include "plinthar/HVClass.h"

class GXInspector : public HVObject {
  HV_CLASS(GXInspector, HVObject)
 public:
  GXInspector() = default;

  virtual void init() {}
  HVObject* object() const { return object_.get(); }
  void setObject(HVObject* object) { object_ = object; }
  HVWindow* window() const { return window_.get(); }
  void setWindow(HVWindow* window) { window_ = HVRef<HVWindow>(window); }

  virtual bool wantsButtons() const { return true; }
  virtual bool isResizable() const { return false; }
  virtual void revert(HVObject* sender) {}
  virtual void ok(HVObject* sender);

 private:
  HVWeak<HVObject> object_;
  HVRef<HVWindow> window_;
};
