/*
 * Both names lead to the scroll view's contentView(), and a null scroll view gives null.
 */
#include "core/HVScrollView+CodeEditSepcials.h"

HVClipView* BWScrollViewClipview(const HVScrollView* scrollView) {
  return scrollView ? scrollView->contentView() : nullptr;
}

HVClipView* BWScrollViewContentView(const HVScrollView* scrollView) { return BWScrollViewClipview(scrollView); }
