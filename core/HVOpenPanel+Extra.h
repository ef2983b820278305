// The open panel's file-type filter, changed while the panel is up (the
// file-adding panels switch it from their accessory views).
#pragma once

#include <string>
#include <vector>

#include "panelor/controls/HVSavePanel.h"

// Keeps a copy of the extensions as the filter (empty: every file) and lists
// the columns shown again; directories are always listed.
void BWOpenPanelSetFilterTypes(HVOpenPanel* panel, const std::vector<std::string>& types);
std::vector<std::string> BWOpenPanelFilterTypes(const HVOpenPanel* panel);
// Lists the columns shown again through the filter.
void BWOpenPanelRevert(HVOpenPanel* panel);
