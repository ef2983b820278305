// GXTabulationViewsPalette: the palette of tabulation views: a browser and
// a table view in a scroll view, whose column headers it sets in bold.
#pragma once

#include "glassan/GXPalette.h"
#include "panelor/controls/HVBrowser.h"
#include "panelor/controls/HVScrollView.h"

class GXTabulationViewsPalette : public GXPalette {
  HV_CLASS(GXTabulationViewsPalette, GXPalette)
 public:
  void finishInstantiate() override;

  void setBrowser(HVBrowser* b) { browser_ = HVRef<HVBrowser>(b); }
  void setTableViewScrollView(HVScrollView* s) { tableViewScrollView_ = HVRef<HVScrollView>(s); }
  HVBrowser* browser() const { return browser_.get(); }
  HVScrollView* tableViewScrollView() const { return tableViewScrollView_.get(); }

 private:
  HVRef<HVBrowser> browser_;
  HVRef<HVScrollView> tableViewScrollView_;
};
