// Margin annotations: small marks drawn in the margin beside a text view
// (breakpoints, the program counter, bookmarks). One annotation may be
// shown in several margins at once (one per text view of a file) and keeps
// a placement for each in a CheapDict of at most eight views. The margins
// own their annotations; an annotation's links to its margins are weak.
#pragma once

#include <array>
#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVObject.h"

class MarginView;
class HVEvent;

// The placement of one annotation in one margin.
struct ViewInfo {
  MarginView* view = nullptr;
  HVPoint pos{0, 0};
  HVRect extent{{0, 0}, {0, 0}};
  double lineSize = 0;
  bool posValid = false;
  bool extentInvalid = false;
  bool isFlipped = false;
};

// A fixed table of eight margin-to-placement pairs, compared by identity.
class CheapDict {
 public:
  static constexpr int kCapacity = 8;
  ViewInfo* objectForKey(const MarginView* key);
  // Replaces the entry of a key already there; false (and the overflow
  // logged) when the table is full.
  bool setObjectForKey(const ViewInfo& value, MarginView* key);
  void removeObjectForKey(const MarginView* key);
  void removeAllObjects();
  // Enumeration in slot order; nullptr at the end.
  void foreachKey() { cursor_ = -1; }
  MarginView* nextKey();
  int count() const;

 private:
  struct Slot {
    MarginView* key = nullptr;  // identity only
    HVWeak<MarginView> live;    // whether the margin still exists
    ViewInfo value;
  };
  std::array<Slot, kCapacity> slots_{};
  int cursor_ = -1;
};

class Annotation : public HVObject {
  HV_CLASS(Annotation, HVObject)
 public:
  Annotation() = default;
  ~Annotation() override;

  void addToView(MarginView* view);
  void removeFromView(MarginView* view);
  void removeFromAllViews();
  void setPosition(const HVPoint& p, MarginView* view);
  HVPoint positionInView(MarginView* view);
  HVRect extentInView(MarginView* view);
  HVRect extentWithViewInfo(ViewInfo& info);
  void redrawInAllViews();
  bool isInView(const MarginView* view) { return views_.objectForKey(view) != nullptr; }

  void setVisible(bool flag);
  bool visible() const { return visible_; }
  void setHighlighted(bool flag) { highlighted_ = flag; }
  bool highlighted() const { return highlighted_; }
  void setIsTop(bool flag) { isTop_ = flag; }
  bool isTop() const { return isTop_; }
  virtual void setDelegate(HVObject* delegate) { delegate_ = HVWeak<HVObject>(delegate); }
  HVObject* delegate() const { return delegate_.get(); }

  // Subclasses draw and measure.
  virtual void drawInView(MarginView* view) {}
  virtual void calcExtentWithViewInfo(ViewInfo& info) { info.extentInvalid = false; }
  virtual void updatePosition(const HVPoint& p, ViewInfo& info);

 protected:
  ViewInfo* infoFor(const MarginView* view) { return views_.objectForKey(view); }
  CheapDict views_;

 private:
  HVWeak<HVObject> delegate_;
  bool highlighted_ = false, isTop_ = false, visible_ = false;
};

class DragableAnnotation;

// What a delegate of a draggable annotation may answer.
class AnnotationClickDelegate {
 public:
  virtual ~AnnotationClickDelegate() = default;
  virtual void dragableAnnotationClick(DragableAnnotation* a, int clickCount, unsigned modifiers,
                                       const HVPoint& position) = 0;
};
class AnnotationDragDelegate {
 public:
  virtual ~AnnotationDragDelegate() = default;
  virtual void dragableAnnotationDidDrag(DragableAnnotation* a, const HVPoint& position, unsigned modifiers) = 0;
};

class DragableAnnotation : public Annotation {
  HV_CLASS(DragableAnnotation, Annotation)
 public:
  DragableAnnotation() = default;
  void setDelegate(HVObject* delegate) override;
  void setYLimitMax(float max, float min) {
    yLimitMax_ = max;
    yLimitMin_ = min;
  }
  bool limitYRangeForDrag(float* y) const;
  virtual void beginDragWithInitialPosition(const HVPoint& mouse, HVEvent* e, MarginView* view);
  virtual void trackMouse(const HVPoint& p);
  virtual void endDrag();
  float yOffset() const { return yOffset_; }

 private:
  MarginView* viewForDrag_ = nullptr;
  HVPoint posBeforeDrag_{0, 0};
  float yLimitMax_ = 3.402823466e38f, yLimitMin_ = 0.0f;
  float yOffset_ = 0;
  unsigned dragModifiers_ = 0;
  int clickCount_ = 0;
  bool delegateClick_ = false, delegateDidDrag_ = false;
};

// A 10 by 10 square: red, green while highlighted.
class RectAnnotation : public DragableAnnotation {
  HV_CLASS(RectAnnotation, DragableAnnotation)
 public:
  void calcExtentWithViewInfo(ViewInfo& info) override;
  void drawInView(MarginView* view) override;
};
