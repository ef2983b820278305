// How the build log and the console sit in their scroll views: as wide as
// the scroll view, growing down with their text, in the user's fixed-pitch
// font.
#pragma once

#include "dps/HVFont.h"
#include "panelor/text/view/HVTextView.h"

inline void BWSetUpLogView(HVTextView& view, const HVSize& size) {
  view.setFrame(HVRect{{0, 0}, size});
  view.setAutoresizingMask(HVViewWidthSizable);
  view.setHorizontallyResizable(false);
  view.setVerticallyResizable(true);
  view.setMinSize(size);
  view.setMaxSize(HVSize{size.width, 1.0e7});
  if (auto font = HVFont::userFixedPitchFontOfSize(12)) view.setFont(font);
}
