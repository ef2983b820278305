// The clip view of a scroll view, as Brimwork's text panes ask for it.
#pragma once

#include "panelor/controls/HVClipView.h"
#include "panelor/controls/HVScrollView.h"

// The scroll view's clip view; null for a null scroll view.
HVClipView* BWScrollViewContentView(const HVScrollView* scrollView);
