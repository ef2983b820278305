/*
 * Translates and runs alerts, writes console lines, caches the debug answer and collects what is
 * typed while an alert is up. The installed key handler sends a panel's keys through
 * BWPanelKeyDown to its delegate, and the alert additions feed BWAlertBufferString. The collected
 * text stays in one process-wide state until alertBuffer takes it.
 */
#include "core/BWAlerts.h"

#include <atomic>
#include <mutex>

#include "panelor/HVAlertPanel.h"
#include "panelor/HVEvent.h"
#include "panelor/HVPanel.h"
#include "plinthar/HVString.h"

namespace {
BWTranslator& translator() {
  static BWTranslator t;
  return t;
}

std::atomic<bool (*)()> debugQuery{nullptr};
// The debug mode cache. Both threads that log compute the same answer, so
// whichever asks first may store it.
std::atomic<int> debugMode{-1};

// startOver makes the next characters replace the buffer instead of extending it, so old text can
// stay readable until new typing begins.
struct TypeAhead {
  std::optional<std::u16string> buffer;
  bool startOver = true;
  bool disableBuffering = false;
};
TypeAhead& typeAhead() {
  static TypeAhead t;
  return t;
}

std::optional<std::string> label(const char* text) {
  if (!text) return std::nullopt;
  return BWLocalized(text);
}
}  // namespace

std::string BWLocalized(const std::string& text) {
  const BWTranslator& t = translator();
  return t ? t(text) : text;
}

BWTranslator BWSetTranslator(BWTranslator t) {
  BWTranslator old = std::move(translator());
  translator() = std::move(t);
  return old;
}

int bw_detail::runAlert(const char* title, const std::string& message, const char* defaultButton,
                        const char* alternateButton, const char* otherButton) {
  HVAlertRequest request;
  // A missing title becomes an empty string, but a missing button label stays none, which leaves
  // the button out. The message arrives already translated and formatted.
  request.title = title ? BWLocalized(title) : std::string();
  request.message = message;
  request.defaultButton = label(defaultButton);
  request.alternateButton = label(alternateButton);
  request.otherButton = label(otherButton);
  return HVRunAlertPanel(request);
}

void BWPrintLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (text.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
}

void BWSetDebugModeQuery(bool (*query)()) { debugQuery.store(query); }

bool BWIsDebugging() {
  int mode = debugMode.load();
  if (mode < 0) {
    bool (*query)() = debugQuery.load();
    // With no query set the answer is 0, and that is cached too, so a query set later is not
    // asked.
    mode = query && query() ? 1 : 0;
    debugMode.store(mode);
  }
  return mode == 1;
}

namespace {
// Keys that insert nothing when typed into a text.
bool typesNoText(char16_t c) { return c < 0x20 || c == 0x7f || (c >= 0xF700 && c <= 0xF8FF); }
}  // namespace

bool BWPanelKeyDown(const std::u16string& characters,
                    const std::function<void(const std::u16string&)>& bufferString) {
  if (characters.empty()) return false;
  char16_t first = characters[0];
  // Tab, line feed and Return stop the collecting even without a sink, and still go on to the
  // panel.
  if (first == 9 || first == 10 || first == 13) {
    typeAhead().disableBuffering = true;
    return false;
  }
  if (!bufferString || typesNoText(first)) return false;
  bufferString(characters);
  return true;
}

void BWAlertBufferString(const std::u16string& characters) {
  TypeAhead& t = typeAhead();
  if (t.disableBuffering) return;
  // After a reset, "a" then "b" gives "ab": the first replaces, the second appends.
  if (t.startOver || !t.buffer)
    t.buffer = characters;
  else
    *t.buffer += characters;
  t.startOver = false;
}

void BWAlertWindowDidResignKey() {
  TypeAhead& t = typeAhead();
  if (t.buffer) {
    t.startOver = true;
    t.disableBuffering = false;
  }
}

std::optional<std::u16string> alertBuffer() {
  TypeAhead& t = typeAhead();
  t.startOver = true;
  t.disableBuffering = false;
  std::optional<std::u16string> out;
  // The swap leaves the buffer empty, so a second call in a row answers none.
  out.swap(t.buffer);
  return out;
}

void BWInstallAlertTypeAhead() {
  HVSetAlertAdditions({BWAlertBufferString, BWAlertWindowDidResignKey});
  HVPanel::setKeyHandler([](HVPanel& panel, HVEvent& event) {
    // A Command key is a command that nobody took, never text.
    if (event.modifierFlags() & HVCommandKeyMask) return false;
    HVRef<HVObject> delegate(panel.delegate());
    std::function<void(const std::u16string&)> sink;
    // The sink borrows the local delegate reference, so it must not outlive this handler call.
    if (delegate && delegate->respondsToSelector("bufferString:"))
      sink = [&delegate](const std::u16string& s) { delegate->perform("bufferString:", HVValue(HVUTF8FromUTF16(s))); };
    return BWPanelKeyDown(HVUTF16FromUTF8(event.characters()), sink);
  });
}
