/*
 * Hands out the scroll view's contentView() after checking for a null argument.
 */
#include "core/HVScrollView+CodeEditSpecials.h"

HVClipView* BWScrollViewContentView(const HVScrollView* scrollView) {
  return scrollView ? scrollView->contentView() : nullptr;
}
