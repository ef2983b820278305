/*
 * Forwards filter changes and refreshes to the panel; a null panel is ignored and reads as having
 * an empty filter.
 */
#include "core/HVOpenPanel+Extra.h"

void BWOpenPanelSetFilterTypes(HVOpenPanel* panel, const std::vector<std::string>& types) {
  if (panel) panel->setFilterTypes(types);
}

std::vector<std::string> BWOpenPanelFilterTypes(const HVOpenPanel* panel) {
  return panel ? panel->filterTypes() : std::vector<std::string>{};
}

void BWOpenPanelRevert(HVOpenPanel* panel) {
  if (panel) panel->revert();
}
