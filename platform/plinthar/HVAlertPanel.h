// HVRunAlertPanel: the modal alert of the platform, as a hook. The UI layer
// installs the handler that runs a real panel; tests install one that answers
// for the user. Without a handler no panel is shown and the result is
// HVAlertErrorReturn, after the alert's text has been logged.
#pragma once

#include <functional>
#include <optional>
#include <string>

inline constexpr int HVAlertDefaultReturn = 1;
inline constexpr int HVAlertAlternateReturn = 0;
inline constexpr int HVAlertOtherReturn = -1;
inline constexpr int HVAlertErrorReturn = -2;

struct HVAlertRequest {
  std::string title;  // empty: the platform's default title
  std::string message;  // shown exactly as given, never formatted again
  std::optional<std::string> defaultButton;  // none: the platform's own default button
  std::optional<std::string> alternateButton;  // none: no such button
  std::optional<std::string> otherButton;
};

using HVAlertHandler = std::function<int(const HVAlertRequest&)>;

// Installs the handler; answers the previous one.
HVAlertHandler HVSetAlertHandler(HVAlertHandler handler);

int HVRunAlertPanel(const HVAlertRequest& request);
