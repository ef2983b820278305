/*
 * Keeps recent cuts in a ring of strings, shares the newest with the general pasteboard, shows
 * entries in a window, and records keyboard macros. A new or extended entry is announced on the
 * pasteboard as a promise, and its text is supplied when asked for. The pasteboard's change count,
 * remembered after each announcement, tells topOfKillRingN whether other text has arrived and must
 * join the ring first. Macro codes pass from recording to a finished list, then to a playing copy
 * that finishMacroExecution drops.
 */
#include "editor/KillRing.h"

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "panelor/HVApplication.h"
#include "panelor/HVGxfLoader.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVTextField.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVLog.h"

HV_CLASS_DEFINE(KillRing, {"showKillRingWindow:", HVMethodOf(&KillRing::showKillRingWindow)},
                {"killRingShow:", HVMethodOf(&KillRing::killRingShow)},
                {"killRingNext:", HVMethodOf(&KillRing::killRingNext)},
                {"killRingPrevious:", HVMethodOf(&KillRing::killRingPrevious)},
                {"setKillRingText:", HVMethodOf(&KillRing::setKillRingText)},
                {"setKillRingPosition:", HVMethodOf(&KillRing::setKillRingPosition)},
                {"setKillRingHowMany:", HVMethodOf(&KillRing::setKillRingHowMany)})

KillRing::KillRing() = default;
KillRing::~KillRing() = default;

KillRing& KillRing::shared() {
  static HVRef<KillRing> ring = HVMake<KillRing>();
  return *ring;
}

// The vector grows until it holds kKillRingMax entries; after that the top wraps from kKillRingMax
// - 1 to 0 and overwrites the oldest slot.
void KillRing::newKillRingItem(const std::string& text) {
  killRingTop_ = (killRingTop_ + 1) % kKillRingMax;
  if (killRingTop_ < static_cast<int>(killRing_.size()))
    killRing_[static_cast<std::size_t>(killRingTop_)] = text;
  else
    killRing_.push_back(text);
  setCutBuffer();
}

// Grows the top entry in place: with "bar" there, adding "foo" gives "barfoo" forward and "foobar"
// backward. An empty ring gets a new entry instead.
void KillRing::addToCurrentKillRingItem(const std::string& text, bool forward) {
  if (killRing_.empty()) return newKillRingItem(text);
  std::string& item = killRing_[static_cast<std::size_t>(killRingTop_ % static_cast<int>(killRing_.size()))];
  item = forward ? item + text : text + item;
  setCutBuffer();
}

void KillRing::setCutBuffer() {
  auto pb = HVPasteboard::generalPasteboard();
  // Declares the type without its text and keeps the resulting count, so topOfKillRingN does not
  // import our own entry as a duplicate.
  pbChangeCount_ = pb->declareTypes({HVStringPboardType}, this);
}

// Marks the pasteboard's present contents as already known without adding them to the ring.
void KillRing::noteOwnCopy() { pbChangeCount_ = HVPasteboard::generalPasteboard()->changeCount(); }

// Reads the top when the request comes, not when the type was declared; an empty ring yields an
// empty string.
void KillRing::pasteboardProvideDataForType(HVPasteboard* pb, const std::string& type) {
  if (type != HVStringPboardType) return;
  std::optional<std::string> top;
  if (!killRing_.empty()) top = killRing_[static_cast<std::size_t>(killRingTop_ % static_cast<int>(killRing_.size()))];
  pb->setString(top.value_or(""), HVStringPboardType);
}

std::optional<std::string> KillRing::topOfKillRingN(int n) {
  auto pb = HVPasteboard::generalPasteboard();
  if (pb->changeCount() != pbChangeCount_) {
    // Importing goes through newKillRingItem, which takes over the pasteboard and updates the
    // count. Contents without a string are just marked as seen.
    if (auto s = pb->stringForType(HVStringPboardType)) newKillRingItem(*s);
    else
      pbChangeCount_ = pb->changeCount();
  }
  int count = static_cast<int>(killRing_.size());
  if (n == -1) n = count - 1;
  if (count == 0) return std::nullopt;
  // The double modulo keeps negative sums in range: top 0, n -2 and count 3 give slot 1. The empty
  // check above must come first.
  int i = ((killRingTop_ + n) % count + count) % count;
  return killRing_[static_cast<std::size_t>(i)];
}

void KillRing::beep() {
  if (beepsAllowed()) HVBeep();
}

void KillRing::tink() {
  // The named sound plays through the sound service once one is attached;
  // without the default nothing plays.
  if (!beepsAllowed() || !getDefaultValue("TinkSound")) return;
}

// ---- The window ----

void KillRing::showKillRingWindow(HVObject*) {
  if (!window_) {
    // window_ stays null when loading fails, so the next call tries again.
    if (!HVLoadGxfNamed("KillRing", this) || !text_ || !position_ || !text_->window()) {
      HVLog("Couldn't load the kill-ring window");
      return;
    }
    window_ = HVRef<HVWindow>(text_->window());
    // The same window is reused on later calls, so closing it must not release it.
    window_->setReleasedWhenClosed(false);
    killRingShow(nullptr);
  }
  window_->makeKeyAndOrderFront(nullptr);
}

void KillRing::setKillRingText(HVObject* view) {
  text_ = HVRef<HVTextView>(dynamic_cast<HVTextView*>(view));
  if (text_) text_->setEditable(false);
}
void KillRing::setKillRingPosition(HVObject* field) {
  position_ = HVRef<HVTextField>(dynamic_cast<HVTextField*>(field));
}
void KillRing::setKillRingHowMany(HVObject* field) {
  howMany_ = HVRef<HVTextField>(dynamic_cast<HVTextField*>(field));
}

// Here n counts back from the top, unlike in topOfKillRingN: top 1, n 2 and count 5 give -1, which
// wraps to slot 4.
void KillRing::killRingShowItemAt(int n) {
  int count = static_cast<int>(killRing_.size());
  if (count == 0 || !text_) return;
  int i = killRingTop_ - n;
  if (i < 0) i += count;
  if (i < 0 || i >= count) return;
  text_->setString(killRing_[static_cast<std::size_t>(i)]);
}

void KillRing::killRingShow(HVObject*) {
  int p = position_ ? position_->intValue() : 0;
  int count = static_cast<int>(killRing_.size());
  if (p >= 0 && p < count) return killRingShowItemAt(p);
  BWRunAlertPanel(nullptr, "Position must be between zero and %d.", "OK", nullptr, nullptr, count);
}

void KillRing::killRingNext(HVObject* sender) {
  int count = static_cast<int>(killRing_.size());
  if (!position_) return;
  // An empty ring has no positions: say so rather than divide by nothing.
  int p = position_->intValue();
  position_->setIntValue(count ? (p + 1) % count : 0);
  killRingShow(sender);
}

void KillRing::killRingPrevious(HVObject* sender) {
  int count = static_cast<int>(killRing_.size());
  if (!position_) return;
  int p = position_->intValue();
  // Stepping back from 0 wraps to the last position; an empty ring gives -1, which killRingShow
  // answers with its alert.
  position_->setIntValue(p <= 0 ? count - 1 : p - 1);
  killRingShow(sender);
}

// ---- Keyboard macros ----

bool KillRing::startMacroDefinition() {
  // A second start while recording cancels the recording and discards its codes.
  if (recordingMacro_) {
    abortMacroDefinition();
    return false;
  }
  recordingMacro_ = true;
  macroList_ = std::vector<int>{};
  return true;
}

void KillRing::recordForMacro(int code) {
  if (recordingMacro_ && macroList_) macroList_->push_back(code);
}

bool KillRing::endMacroDefinition() {
  if (!recordingMacro_) return false;
  // Drops up to two trailing codes: 5, 6, 7, 8 becomes 5, 6, and a shorter list becomes empty.
  for (int i = 0; i < 2 && macroList_ && !macroList_->empty(); ++i) macroList_->pop_back();
  recordingMacro_ = false;
  return true;
}

void KillRing::abortMacroDefinition() {
  recordingMacro_ = false;
  macroList_.reset();
}

// Plays from a copy, so the recorded macro survives finishMacroExecution and can run again. An
// empty recorded list still counts as a macro.
bool KillRing::executeKeyboardMacro() {
  if (recordingMacro_ || !macroList_) return false;
  macroInPlay_ = macroList_;
  return true;
}

void KillRing::finishMacroExecution() {
  recordingMacro_ = false;
  macroInPlay_.reset();
}
