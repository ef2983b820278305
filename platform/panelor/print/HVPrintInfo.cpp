/*
 * Keeps the paper size upright in the settings and works out the turned sheet and the area inside
 * the margins on request. The shared object is made on first use and lives in one static
 * reference, which can be replaced; copies take the settings by value, so later changes to either
 * side don't reach the other.
 */
#include "panelor/print/HVPrintInfo.h"

#include <algorithm>
#include <array>

#include "plinthar/HVUserDefaults.h"

HV_CLASS_DEFINE(HVPrintInfo)

namespace {
struct Paper {
  const char* name;
  HVSize size;  // portrait, in points
};
constexpr std::array<Paper, 5> kPapers{{
    {"A4", {595.28, 841.89}},
    {"A5", {419.53, 595.28}},
    {"A3", {841.89, 1190.55}},
    {"Letter", {612, 792}},
    {"Legal", {612, 1008}},
}};

HVRef<HVPrintInfo>& shared() {
  static HVRef<HVPrintInfo> info;
  return info;
}
}  // namespace

HVPrintInfo::HVPrintInfo() = default;

HVPrintInfo* HVPrintInfo::sharedPrintInfo() {
  if (!shared()) {
    // An unknown name in the user defaults changes nothing, so the paper stays A4.
    shared() = HVMake<HVPrintInfo>();
    if (auto name = HVUserDefaults::standardUserDefaults()->stringForKey("HVPaperName")) shared()->setPaperName(*name);
  }
  return shared().get();
}

// After a null reference, the next sharedPrintInfo() makes a fresh object.
void HVPrintInfo::setSharedPrintInfo(HVRef<HVPrintInfo> info) { shared() = std::move(info); }

HVRef<HVPrintInfo> HVPrintInfo::copy() const {
  auto info = HVMake<HVPrintInfo>();
  info->s_ = s_;
  return info;
}

bool HVPrintInfo::setPaperName(const std::string& name) {
  for (const Paper& p : kPapers)
    if (name == p.name) {
      s_.paperName = name;
      s_.paper = p.size;
      return true;
    }
  return false;
}

void HVPrintInfo::setPaperSize(const HVSize& size) {
  s_.paperName.clear();
  // Stored with the shorter side as width, so 800 by 600 becomes 600 by 800; paperSize() swaps the
  // sides for landscape.
  s_.paper = {std::min(size.width, size.height), std::max(size.width, size.height)};
}

HVSize HVPrintInfo::paperSize() const {
  if (s_.orientation == HVPrintingOrientation::Landscape) return {s_.paper.height, s_.paper.width};
  return s_.paper;
}

// Upright Letter with 72-point margins gives 468 by 648. Margins wider than the sheet give a
// negative size, so callers must check for it, as layOutPages does.
HVRect HVPrintInfo::imageablePageBounds() const {
  HVSize s = paperSize();
  return {{s_.left, s_.bottom}, {s.width - s_.left - s_.right, s.height - s_.top - s_.bottom}};
}
