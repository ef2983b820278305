/*
 * Copies one cell's settings into another; target, action and tag only from an HVActionCell.
 */
#include "panelor/controls/HVActionCell.h"

HV_CLASS_DEFINE(HVActionCell)

void HVActionCell::takeSettingsFrom(const HVCell& other) {
  HVCell::takeSettingsFrom(other);
  if (auto* a = dynamic_cast<const HVActionCell*>(&other)) {
    target_ = a->target_;
    action_ = a->action_;
    tag_ = a->tag_;
  }
}
