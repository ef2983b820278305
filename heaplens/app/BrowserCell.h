// BrowserCell: a row of Heaplens's browsers with a badge at its left: the
// row's count or byte total ("1023", "1K", "5M"), none for 0. The badge
// strip is as wide as 4.5 times the widest of "0", "K" and "M" in the font
// of the first cell drawn; the plain browser cell draws the title in the
// rest. Used by the process window, the zone inspector and the mapping
// editor's category list.
#pragma once

#include <cstdint>
#include <string>

#include "panelor/controls/HVBrowserCell.h"

class BrowserCell : public HVBrowserCell {
  HV_CLASS(BrowserCell, HVBrowserCell)
 public:
  BrowserCell() = default;
  explicit BrowserCell(const std::string& title) : HVBrowserCell(title) {}
  void takeSettingsFrom(const HVCell& other) override;

  // Counts and totals are 64-bit: a heap of more than 2 GiB still reads right.
  void setNumItems(std::int64_t n) { numItems_ = n; }
  std::int64_t numItems() const { return numItems_; }
  void setPc(std::uint64_t pc) { pc_ = pc; }
  std::uint64_t pc() const { return pc_; }

  // "%d" below 1024, "%dK" below 1048576, else "%dM"; empty for 0.
  static std::string badgeText(std::int64_t n);
  static double badgeWidth();
  static void initGlobalCell(const HVCell& first);

  void drawInteriorWithFrame(const HVRect& frame, HVView* view) override;

 private:
  std::int64_t numItems_ = 0;
  std::uint64_t pc_ = 0;
};
