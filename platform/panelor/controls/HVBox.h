// HVBox: a titled frame around a content view (groups of controls in
// panels and inspectors): border type, title position, content margins.
#pragma once

#include "panelor/HVView.h"
#include "panelor/controls/HVCell.h"
#include "panelor/controls/HVScrollView.h"

enum class HVTitlePosition { NoTitle = 0, AboveTop = 1, AtTop = 2, BelowTop = 3, AboveBottom = 4, AtBottom = 5, BelowBottom = 6 };

class HVBox : public HVView {
  HV_CLASS(HVBox, HVView)
 public:
  HVBox();
  explicit HVBox(const HVRect& frame);

  const std::string& title() const { return title_; }
  void setTitle(const std::string& t);
  HVTitlePosition titlePosition() const { return titlePosition_; }
  void setTitlePosition(HVTitlePosition p);
  void setTitlePositionNumber(int p) { setTitlePosition(static_cast<HVTitlePosition>(p < 0 || p > 6 ? 2 : p)); }
  HVBorderType borderType() const { return border_; }
  void setBorderType(HVBorderType b);
  void setBorderTypeNumber(int b) { setBorderType(static_cast<HVBorderType>(b < 0 || b > 3 ? 3 : b)); }
  HVRef<HVFont> titleFont() const { return font_; }
  void setTitleFont(HVRef<HVFont> f);
  HVSize contentViewMargins() const { return margins_; }
  void setContentViewMargins(const HVSize& m);

  HVView* contentView() const { return content_.get(); }
  void setContentView(HVRef<HVView> v);
  // Where the content view goes, and the rect of the title, in the box's bounds.
  HVRect contentRect() const;
  HVRect titleRect() const;
  // Resizes the box to fit its content view's subviews, margins kept.
  void sizeToFit();
  void setFrameFromContentFrame(const HVRect& contentFrame);

  void resizeSubviewsWithOldSize(const HVSize&) override;
  void drawRect(const HVRect& rect) override;

 private:
  double titleHeight() const;
  HVRect borderRect() const;

  std::string title_ = "Title";
  HVTitlePosition titlePosition_ = HVTitlePosition::AtTop;
  HVBorderType border_ = HVBorderType::Groove;
  HVRef<HVFont> font_;
  HVSize margins_{5, 5};
  HVRef<HVView> content_;
};
