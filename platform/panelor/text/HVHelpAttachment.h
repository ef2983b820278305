// HVHelpAttachment: a marker in a help document ("{\ZarvoHelpMarker ...
// \markername NAME;}" in rich text). It carries no file and takes no room
// in a line; a text view finds the text that follows it by its name.
#pragma once

#include <string>

#include "panelor/text/HVTextAttachment.h"

class HVHelpAttachment : public HVTextAttachment {
  HV_CLASS(HVHelpAttachment, HVTextAttachment)
 public:
  HVHelpAttachment() = default;
  explicit HVHelpAttachment(std::string markerName) : markerName_(std::move(markerName)) {}

  const std::string& markerName() const { return markerName_; }
  void setMarkerName(std::string name) { markerName_ = std::move(name); }

  HVSize cellSize() const override { return {0, 0}; }
  void drawInRect(const HVRect&) const override {}
  std::string description() const override { return "<HVHelpAttachment " + markerName_ + ">"; }

 private:
  std::string markerName_;
};
