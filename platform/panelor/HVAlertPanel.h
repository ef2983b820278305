// HVAlertPanel: the alert panel the layer shows for HVRunAlertPanel: title,
// message and up to three buttons, run as a modal session. The application
// installs it as the alert handler when no other handler is set (tests set
// their own and answer for the user). The panel's delegate is the alert
// object, to which a program may add what it needs (HVSetAlertAdditions).
#pragma once

#include <functional>
#include <string>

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
  HVRef<HVObject> alert_;  // the delegate
  std::vector<Button> buttons_;
};

// What a program adds to every alert object: `bufferString:` (answered only
// while set) hears characters that the panel's key handler passes on, and
// the panel stopping being the key window is told.
struct HVAlertAdditions {
  std::function<void(const std::u16string& characters)> bufferString;
  std::function<void()> windowDidResignKey;
};
void HVSetAlertAdditions(HVAlertAdditions additions);

// Installs the alert panel as the alert handler unless a handler is set.
void HVInstallAlertPanel();
