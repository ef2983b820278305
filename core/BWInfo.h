// BWInfo: the owner of the Info panel. The central controller's Info menu
// action asks the shared instance to show the panel; making it gives the
// panel's controller the credits, the version and the title image from
// this class's bundle.
#pragma once

#include "core/BWInfoPanel.h"

// This release's version number.
inline constexpr const char* BWVersionNumber = "300.2";

class BWInfo : public HVObject {
  HV_CLASS(BWInfo, HVObject)
 public:
  static BWInfo* sharedInfo();

  // Fills the shared panel controller (which loads the panel).
  void init();
  void showInfoPanel(HVObject* sender);

  BWInfoPanel* infoPanel() const { return _infoPanel.get(); }

 private:
  HVRef<BWInfoPanel> _infoPanel;
};
