// HVButtonCell: the cell of buttons, switches and radio buttons (and of
// radio matrices): a title and alternate title, an image and alternate
// image placed around the title, a key equivalent and a type that says how
// clicks change and show the state.
#pragma once

#include <string>

#include "panelor/controls/HVActionCell.h"

enum class HVButtonType {
  MomentaryLight = 0,
  PushOnPushOff = 1,
  Toggle = 2,
  Switch = 3,
  Radio = 4,
  MomentaryChange = 5,
  OnOff = 6,
  MomentaryPush = 7,
};

enum class HVCellImagePosition {
  NoImage = 0,
  ImageOnly = 1,
  ImageLeft = 2,
  ImageRight = 3,
  ImageBelow = 4,
  ImageAbove = 5,
  ImageOverlaps = 6,
};

class HVButtonCell : public HVActionCell {
  HV_CLASS(HVButtonCell, HVActionCell)
 public:
  HVButtonCell();
  explicit HVButtonCell(const std::string& title);
  void takeSettingsFrom(const HVCell& other) override;

  std::string title() const override { return title_; }
  void setTitle(const std::string& t) override { title_ = t; }
  // A button's string value is its state ("1"/"0"); its title is separate.
  std::string stringValue() const override;
  void setStringValue(const std::string& s) override;
  const std::string& alternateTitle() const { return alternateTitle_; }
  void setAlternateTitle(const std::string& t) { alternateTitle_ = t; }
  const HVRef<HVImage>& alternateImage() const { return alternateImage_; }
  void setAlternateImage(HVRef<HVImage> i) { alternateImage_ = std::move(i); }
  void setImage(HVRef<HVImage> image) override;
  HVCellImagePosition imagePosition() const { return imagePosition_; }
  void setImagePosition(HVCellImagePosition p) { imagePosition_ = p; }
  void setImagePositionNumber(int p) { imagePosition_ = static_cast<HVCellImagePosition>(p < 0 || p > 6 ? 0 : p); }

  HVButtonType buttonType() const { return type_; }
  void setButtonType(HVButtonType t);
  void setButtonTypeNumber(int t) { setButtonType(static_cast<HVButtonType>(t < 0 || t > 7 ? 7 : t)); }
  // Push-on/push-off, toggle, switch, radio and on/off buttons keep a state.
  bool keepsState() const;
  int nextState() const override;
  // Shows the alternate title and image now (state on for toggles, pressed
  // for momentary-change buttons).
  bool showsAlternate() const;

  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(const std::string& k) { keyEquivalent_ = k; }
  unsigned keyEquivalentModifierMask() const { return keyMask_; }
  void setKeyEquivalentModifierMask(unsigned m) { keyMask_ = m; }
  bool isTransparent() const { return transparent_; }
  void setTransparent(bool f) { transparent_ = f; }

  HVSize cellSizeForBounds(const HVRect& bounds) const override;
  void drawWithFrame(const HVRect& frame, HVView* view) override;
  void drawInteriorWithFrame(const HVRect& frame, HVView* view) override;
  HVRect titleRectForBounds(const HVRect& frame) const override;
  HVRect imageRectForBounds(const HVRect& frame) const override;

 private:
  // The image that goes with the title: the cell's image, the alternate
  // one, or for switches and radio buttons the layer's own marks.
  HVSize markSize() const;
  HVCellImagePosition effectivePosition() const;

  std::string title_;
  std::string alternateTitle_;
  HVRef<HVImage> alternateImage_;
  HVCellImagePosition imagePosition_ = HVCellImagePosition::NoImage;
  HVButtonType type_ = HVButtonType::MomentaryPush;
  std::string keyEquivalent_;
  unsigned keyMask_ = 0;
  bool transparent_ = false;
};
