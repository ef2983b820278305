// HVParagraphStyle and HVMutableParagraphStyle: how the lines of one
// paragraph are set: alignment, indents, tab stops, spacing and line
// breaking. The value of HVParagraphStyleAttributeName; two styles with the
// same settings are equal, so equal runs merge. The process-wide default
// style stands in wherever text has none.
#pragma once

#include <vector>

#include "HVAttributeValue.h"
#include "HVTextTab.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

enum class HVTextAlignment { Left, Right, Center, Justified, Natural };
enum class HVLineBreakMode { WordWrapping, CharWrapping, Clipping };

class HVParagraphStyle : public HVObject, public HVAttributeComparable {
  HV_CLASS(HVParagraphStyle, HVObject)
 public:
  HVParagraphStyle();
  // The style of text that has none: natural alignment, no indents, left
  // tab stops every 28 points for 12 stops, word wrapping. Made once.
  static HVRef<HVParagraphStyle> defaultParagraphStyle();

  HVTextAlignment alignment() const { return alignment_; }
  // Indents in points from the container's left edge (head), of the first
  // line (first-line head) and from the right edge when negative or
  // positive from the left (tail, 0 for none).
  double firstLineHeadIndent() const { return firstLineHeadIndent_; }
  double headIndent() const { return headIndent_; }
  double tailIndent() const { return tailIndent_; }
  double lineSpacing() const { return lineSpacing_; }
  double paragraphSpacing() const { return paragraphSpacing_; }
  // Spacing of the tabs after the last stop (0: the default 28 points).
  double defaultTabInterval() const { return defaultTabInterval_; }
  const std::vector<HVTextTab>& tabStops() const { return tabStops_; }
  HVLineBreakMode lineBreakMode() const { return lineBreakMode_; }

  HVRef<class HVMutableParagraphStyle> mutableCopy() const;
  bool isEqualToAttribute(const HVObject& other) const override;
  bool operator==(const HVParagraphStyle& o) const;
  std::string description() const override;

 protected:
  HVTextAlignment alignment_ = HVTextAlignment::Natural;
  double firstLineHeadIndent_ = 0, headIndent_ = 0, tailIndent_ = 0;
  double lineSpacing_ = 0, paragraphSpacing_ = 0, defaultTabInterval_ = 0;
  std::vector<HVTextTab> tabStops_;
  HVLineBreakMode lineBreakMode_ = HVLineBreakMode::WordWrapping;
};

class HVMutableParagraphStyle : public HVParagraphStyle {
  HV_CLASS(HVMutableParagraphStyle, HVParagraphStyle)
 public:
  HVMutableParagraphStyle() = default;
  void setParagraphStyle(const HVParagraphStyle& other);
  void setAlignment(HVTextAlignment a) { alignment_ = a; }
  void setFirstLineHeadIndent(double v) { firstLineHeadIndent_ = v; }
  void setHeadIndent(double v) { headIndent_ = v; }
  void setTailIndent(double v) { tailIndent_ = v; }
  void setLineSpacing(double v) { lineSpacing_ = v; }
  void setParagraphSpacing(double v) { paragraphSpacing_ = v; }
  void setDefaultTabInterval(double v) { defaultTabInterval_ = v; }
  void setLineBreakMode(HVLineBreakMode m) { lineBreakMode_ = m; }
  // Replaces the stops (kept sorted by location).
  void setTabStops(std::vector<HVTextTab> tabs);
  void addTabStop(const HVTextTab& tab);
  // Removes the stop equal to tab, when there is one.
  void removeTabStop(const HVTextTab& tab);
};
