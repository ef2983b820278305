// HVTextTab: one tab stop of a paragraph style (its alignment and its
// distance from the start of the line fragment's text). Paragraph styles
// hold them sorted by location; the layout manager moves a tab to the next.
#pragma once

#include <string>

enum class HVTabType { Left, Right, Center, Decimal };

class HVTextTab {
 public:
  HVTextTab() = default;
  HVTextTab(HVTabType type, double location) : type_(type), location_(location) {}

  HVTabType tabStopType() const { return type_; }
  double location() const { return location_; }

  bool operator==(const HVTextTab&) const = default;
  bool operator<(const HVTextTab& o) const { return location_ < o.location_; }

 private:
  HVTabType type_ = HVTabType::Left;
  double location_ = 0;
};
