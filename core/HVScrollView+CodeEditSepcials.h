// The clip view of a scroll view, under both names Brimwork's text panes
// ask for it.
#pragma once

#include "panelor/controls/HVClipView.h"
#include "panelor/controls/HVScrollView.h"

HVClipView* BWScrollViewClipview(const HVScrollView* scrollView);
HVClipView* BWScrollViewContentView(const HVScrollView* scrollView);
