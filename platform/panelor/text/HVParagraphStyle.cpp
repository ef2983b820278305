/*
 * Builds, copies and compares the settings that say how one paragraph is laid out. A copy starts
 * as a fresh mutable style and takes over each setting of its source, so later changes leave the
 * source alone. The setters for tab stops keep them sorted, and comparison goes by value.
 */
#include "HVParagraphStyle.h"

#include <algorithm>

#include "plinthar/HVFormat.h"

HV_CLASS_DEFINE(HVParagraphStyle)
HV_CLASS_DEFINE(HVMutableParagraphStyle)

HVParagraphStyle::HVParagraphStyle() {
  // The stops lie at 28, 56 and so on up to 336 points.
  for (int i = 1; i <= 12; ++i) tabStops_.emplace_back(HVTabType::Left, 28.0 * i);
}

HVRef<HVParagraphStyle> HVParagraphStyle::defaultParagraphStyle() {
  static const HVRef<HVParagraphStyle> style = HVMake<HVParagraphStyle>();
  return style;
}

HVRef<HVMutableParagraphStyle> HVParagraphStyle::mutableCopy() const {
  auto copy = HVMake<HVMutableParagraphStyle>();
  copy->setParagraphStyle(*this);
  return copy;
}

// A new setting must be added here and in setParagraphStyle, or styles that differ in it compare
// equal and copies lose it.
bool HVParagraphStyle::operator==(const HVParagraphStyle& o) const {
  return alignment_ == o.alignment_ && firstLineHeadIndent_ == o.firstLineHeadIndent_ &&
         headIndent_ == o.headIndent_ && tailIndent_ == o.tailIndent_ && lineSpacing_ == o.lineSpacing_ &&
         paragraphSpacing_ == o.paragraphSpacing_ && defaultTabInterval_ == o.defaultTabInterval_ &&
         tabStops_ == o.tabStops_ && lineBreakMode_ == o.lineBreakMode_;
}

bool HVParagraphStyle::isEqualToAttribute(const HVObject& other) const {
  // The cast lets a mutable style equal a plain one with the same settings; another kind of object
  // is unequal.
  auto* p = dynamic_cast<const HVParagraphStyle*>(&other);
  return p && *this == *p;
}

std::string HVParagraphStyle::description() const {
  return HVFormat("HVParagraphStyle(alignment %d, head %g, first %g, %d tabs)", static_cast<int>(alignment_),
                  headIndent_, firstLineHeadIndent_, static_cast<int>(tabStops_.size()));
}

void HVMutableParagraphStyle::setParagraphStyle(const HVParagraphStyle& o) {
  alignment_ = o.alignment();
  firstLineHeadIndent_ = o.firstLineHeadIndent();
  headIndent_ = o.headIndent();
  tailIndent_ = o.tailIndent();
  lineSpacing_ = o.lineSpacing();
  paragraphSpacing_ = o.paragraphSpacing();
  defaultTabInterval_ = o.defaultTabInterval();
  tabStops_ = o.tabStops();
  lineBreakMode_ = o.lineBreakMode();
}

void HVMutableParagraphStyle::setTabStops(std::vector<HVTextTab> tabs) {
  tabStops_ = std::move(tabs);
  std::stable_sort(tabStops_.begin(), tabStops_.end());
}

void HVMutableParagraphStyle::addTabStop(const HVTextTab& tab) {
  // upper_bound puts the new stop after those that rank equal.
  tabStops_.insert(std::upper_bound(tabStops_.begin(), tabStops_.end(), tab), tab);
}

void HVMutableParagraphStyle::removeTabStop(const HVTextTab& tab) {
  auto it = std::find(tabStops_.begin(), tabStops_.end(), tab);
  if (it != tabStops_.end()) tabStops_.erase(it);
}
