// Alerts, console output and the debug log of Brimwork. Titles, message
// formats and button labels are English texts translated through the main
// bundle's string table before use; the formatted message is shown as it is.
// Main thread only, except BWDebugLog (also the project save thread).
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"

// The translation of text from the main bundle's default table; the text
// itself when there is none.
std::string BWLocalized(const std::string& text);

// Where translations come from (the main bundle once the application has
// started); nullptr leaves texts untranslated. Answers the previous one.
using BWTranslator = std::function<std::string(const std::string& text)>;
BWTranslator BWSetTranslator(BWTranslator translator);

namespace bw_detail {
int runAlert(const char* title, const std::string& message, const char* defaultButton, const char* alternateButton,
             const char* otherButton);
inline bool emptyFormat(const char* format) { return !format || !*format; }
}  // namespace bw_detail

// Modal alert. Answers 1 (default), 0 (alternate), -1 (other), or -2 without
// a panel when the format is none or empty or formats to nothing. A label
// given as nullptr leaves that button out.
template <class... Args>
int BWRunAlertPanel(const char* title, const char* format, const char* defaultButton, const char* alternateButton,
                    const char* otherButton, const Args&... args) {
  if (bw_detail::emptyFormat(format)) return HVAlertErrorReturn;
  std::string message = HVFormat(BWLocalized(format), args...);
  if (message.empty()) return HVAlertErrorReturn;
  return bw_detail::runAlert(title, message, defaultButton, alternateButton, otherButton);
}

// Modal alert with the platform's default button only.
template <class... Args>
void BWShowAlertPanel(const char* title, const char* format, const Args&... args) {
  BWRunAlertPanel(title, format, nullptr, nullptr, nullptr, args...);
}

// Modal question; true when the yes (default) button was chosen.
template <class... Args>
bool BWRunConfirmPanel(const char* title, const char* format, const char* yes, const char* no, const Args&... args) {
  return BWRunAlertPanel(title, format, yes ? yes : "Yes", no ? no : "No", nullptr, args...) == HVAlertDefaultReturn;
}

void BWPrintLine(const std::string& text);

// One line on standard output (a line end added when missing), flushed.
template <class... Args>
void BWPrintf(const char* format, const Args&... args) {
  if (bw_detail::emptyFormat(format)) return;
  std::string text = HVFormat(format, args...);
  if (!text.empty()) BWPrintLine(text);
}

// Whether the application runs in debug mode, asked once.
bool BWIsDebugging();
// The application tells how to ask it whether it runs with "-debug". Must be
// set before the first BWDebugLog; the answer is kept for the process.
void BWSetDebugModeQuery(bool (*query)());

// One line in the system log, only in debug mode.
template <class... Args>
void BWDebugLog(const char* format, const Args&... args) {
  if (!BWIsDebugging() || bw_detail::emptyFormat(format)) return;
  HVLogLine(HVFormat(format, args...));
}

// The alert type-ahead buffer: characters typed while an alert is up.
// A panel's key handling: answers true when the key was taken (sent to the
// delegate's bufferString, empty when the delegate has none), false when it
// goes on to the plain window key handling. Tab, Return and line feed stop
// the collecting; keys that type no text (Escape, Enter, arrows and other
// function keys) are never collected, so they keep working in the panel.
bool BWPanelKeyDown(const std::u16string& characters,
                    const std::function<void(const std::u16string&)>& bufferString);
// The alert object's side.
void BWAlertBufferString(const std::u16string& characters);
void BWAlertWindowDidResignKey();
// Hands out and forgets the characters collected, and resets the state.
std::optional<std::u16string> alertBuffer();
// Panels pass their keys to BWPanelKeyDown and every alert collects; done
// once at start-up.
void BWInstallAlertTypeAhead();
