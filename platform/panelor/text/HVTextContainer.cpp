/*
 * Passes geometry changes to the layout manager, if one is set. A view resize enters at
 * textViewFrameSizeChanged() and ends in setContainerSize(), which drops changes that leave the
 * width alone.
 */
#include "HVTextContainer.h"

#include "HVLayoutManager.h"

HV_CLASS_DEFINE(HVTextContainer)

void HVTextContainer::setContainerSize(const HVSize& size) {
  if (size == size_) return;
  bool widthChanged = size.width != size_.width;
  size_ = size;
  // Lines are laid out without a height limit, so only the width matters.
  if (widthChanged)
    if (auto* lm = layoutManager()) lm->textContainerChangedGeometry(this);
}

void HVTextContainer::setLineFragmentPadding(double padding) {
  if (padding == padding_) return;
  padding_ = padding;
  if (auto* lm = layoutManager()) lm->textContainerChangedGeometry(this);
}

void HVTextContainer::textViewFrameSizeChanged(const HVSize& viewSize, const HVSize& inset) {
  HVSize s = size_;
  // The inset counts on both sides: a view 200 wide with inset 10 gives 180, and one 15 wide gives
  // 0 rather than -5.
  if (widthTracks_) s.width = std::max(0.0, viewSize.width - 2 * inset.width);
  if (heightTracks_) s.height = std::max(0.0, viewSize.height - 2 * inset.height);
  setContainerSize(s);
}

void HVTextContainer::setLayoutManager(HVLayoutManager* lm) { layoutManager_ = HVWeak<HVLayoutManager>(lm); }
