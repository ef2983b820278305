// HVBrowserCell: a row of a browser column: a title, whether it is a leaf
// (no column follows it) and whether the delegate has filled it in yet;
// branches show an arrow (or the branch image) at the right.
#pragma once

#include "panelor/controls/HVCell.h"

class HVBrowserCell : public HVCell {
  HV_CLASS(HVBrowserCell, HVCell)
 public:
  HVBrowserCell();
  explicit HVBrowserCell(const std::string& title);
  void takeSettingsFrom(const HVCell& other) override;

  bool isLeaf() const { return leaf_; }
  void setLeaf(bool f) { leaf_ = f; }
  bool isLoaded() const { return loaded_; }
  void setLoaded(bool f) { loaded_ = f; }
  // Without these the layer draws its own arrow.
  static HVRef<HVImage> branchImage();
  static HVRef<HVImage> highlightedBranchImage();
  void set() { setHighlighted(true); }
  void reset() { setHighlighted(false); }

  void drawInteriorWithFrame(const HVRect& frame, HVView* view) override;
  HVSize cellSizeForBounds(const HVRect& bounds) const override;

 private:
  bool leaf_ = false;
  bool loaded_ = false;
};
