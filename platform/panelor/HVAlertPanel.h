// HVAlertPanel: the alert panel the layer shows for HVRunAlertPanel: title,
// message and up to three buttons, run as a modal session. The application
// installs it as the alert handler when no other handler is set (tests set
// their own and answer for the user).
#pragma once

#include "panelor/HVPanel.h"
#include "plinthar/HVAlertPanel.h"

class HVAlertPanel : public HVPanel {
  HV_CLASS(HVAlertPanel, HVPanel)
 public:
  HVAlertPanel() = default;
  // A panel laid out for the request (not yet on screen).
  static HVRef<HVAlertPanel> panelForRequest(const HVAlertRequest& request);

  // Runs the panel modally: HVAlertDefaultReturn, HVAlertAlternateReturn,
  // HVAlertOtherReturn, or HVAlertErrorReturn when the session was aborted.
  int runModal();

  const HVAlertRequest& request() const { return request_; }
  // The buttons' titles, right to left, and what each answers.
  struct Button {
    std::string title;
    int code;
    HVRect frame;  // content view coordinates
  };
  const std::vector<Button>& buttons() const { return buttons_; }
  // Ends the session with the answer of that button.
  void pressButton(int code);

 private:
  HVAlertRequest request_;
  std::vector<Button> buttons_;
};

// Installs the alert panel as the alert handler unless a handler is set.
void HVInstallAlertPanel();
