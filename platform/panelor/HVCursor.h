// HVCursor: a mouse cursor by name ("arrow", "IBeam", ...), set on the window
// server; views add cursor rects with one, tracking code pushes and pops.
#pragma once

#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class HVCursor : public HVObject {
  HV_CLASS(HVCursor, HVObject)
 public:
  HVCursor() = default;
  explicit HVCursor(std::string name) : name_(std::move(name)) {}

  static HVRef<HVCursor> arrowCursor();
  static HVRef<HVCursor> IBeamCursor();
  // The cursor shown now (the arrow at first). Main thread only.
  static HVRef<HVCursor> currentCursor();

  const std::string& name() const { return name_; }
  void set();
  // push sets the cursor and remembers the one before; pop restores it.
  void push();
  static void pop();

 private:
  std::string name_ = "arrow";
};
