// HVTextContainer: the region text is laid out in (a width and a height,
// with padding at both ends of each line fragment). A text view owns one;
// when the view is resized the container follows its width or height if
// it tracks them, and tells its layout manager to lay out again.
#pragma once

#include "plinthar/HVClass.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVObject.h"

class HVLayoutManager;

class HVTextContainer : public HVObject {
  HV_CLASS(HVTextContainer, HVObject)
 public:
  // Wide and tall enough for any text when no size is given.
  static constexpr double kLargeSize = 1.0e7;

  HVTextContainer() = default;
  explicit HVTextContainer(const HVSize& size) : size_(size) {}

  HVSize containerSize() const { return size_; }
  void setContainerSize(const HVSize& size);
  double lineFragmentPadding() const { return padding_; }
  void setLineFragmentPadding(double padding);

  bool widthTracksTextView() const { return widthTracks_; }
  void setWidthTracksTextView(bool flag) { widthTracks_ = flag; }
  bool heightTracksTextView() const { return heightTracks_; }
  void setHeightTracksTextView(bool flag) { heightTracks_ = flag; }
  // Called by the text view when its frame size changes; `inset` is the
  // view's text inset on each side. A tracked dimension follows.
  void textViewFrameSizeChanged(const HVSize& viewSize, const HVSize& inset = {0, 0});

  // The text view that shows the container (not retained).
  HVObject* textView() const { return textView_.get(); }
  void setTextView(HVObject* view) { textView_ = HVWeak<HVObject>(view); }

  HVLayoutManager* layoutManager() const { return layoutManager_.get(); }
  void setLayoutManager(HVLayoutManager* lm);

 private:
  HVSize size_{kLargeSize, kLargeSize};
  double padding_ = 5.0;
  bool widthTracks_ = false, heightTracks_ = false;
  HVWeak<HVObject> textView_;
  HVWeak<HVLayoutManager> layoutManager_;
};
