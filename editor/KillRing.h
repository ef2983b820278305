// KillRing: the application-wide ring of killed text (30 items), tied to
// the general pasteboard: the newest item is what other programs paste,
// and text another program (or a plain copy) put there becomes the newest
// item at the next yank. It also decides whether beeps sound (long replace
// operations silence them) and keeps the keyboard-macro store. The central
// controller holds the shared ring; the kill-ring window browses it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "panelor/HVPasteboard.h"
#include "plinthar/HVObject.h"

class HVTextView;
class HVTextField;
class HVWindow;

class KillRing : public HVObject, public HVPasteboardOwner {
  HV_CLASS(KillRing, HVObject)
 public:
  static constexpr int kKillRingMax = 30;

  KillRing();
  ~KillRing() override;
  // The application's ring (main thread only).
  static KillRing& shared();

  const std::vector<std::string>& items() const { return killRing_; }
  int killRingTop() const { return killRingTop_; }
  int killRingMax() const { return kKillRingMax; }

  void newKillRingItem(const std::string& text);
  void addToCurrentKillRingItem(const std::string& text, bool forward);
  // n places older than the current item (0 the current one, -1 the
  // oldest); none for an empty ring. Takes in the pasteboard's text first
  // when someone else wrote it since.
  std::optional<std::string> topOfKillRingN(int n);
  void setCutBuffer();
  // The pasteboard's change count once this ring declared it.
  int pbChangeCount() const { return pbChangeCount_; }
  void pasteboardProvideDataForType(HVPasteboard* pb, const std::string& type) override;
  // A copy made by a text view: the text is on the pasteboard and in the
  // ring already, so the next yank does not take it in again.
  void noteOwnCopy();

  // Beeps.
  void disableBeep() { ++beepDisableDepth_; }
  int reenableBeep() { return --beepDisableDepth_; }
  bool beepsAllowed() const { return beepDisableDepth_ == 0; }
  void beep();
  void tink();

  // The window, from the interface file "KillRing" on first use.
  void showKillRingWindow(HVObject* sender);
  HVWindow* killRingWindow() const { return window_.get(); }
  // The interface file's connections.
  void setKillRingText(HVObject* view);
  void setKillRingPosition(HVObject* field);
  void setKillRingHowMany(HVObject* field);
  void killRingShowItemAt(int n);
  void killRingShow(HVObject* sender);
  void killRingNext(HVObject* sender);
  void killRingPrevious(HVObject* sender);
  HVTextView* killRingText() const { return text_.get(); }
  HVTextField* killRingPosition() const { return position_.get(); }

  // Keyboard macros.
  bool startMacroDefinition();
  void recordForMacro(int code);
  bool endMacroDefinition();
  void abortMacroDefinition();
  bool executeKeyboardMacro();
  void finishMacroExecution();
  const std::optional<std::vector<int>>& macroInPlay() const { return macroInPlay_; }
  const std::optional<std::vector<int>>& macroList() const { return macroList_; }

 private:
  std::vector<std::string> killRing_;
  int killRingTop_ = kKillRingMax - 1;
  int pbChangeCount_ = -1;
  int beepDisableDepth_ = 0;
  bool recordingMacro_ = false;
  std::optional<std::vector<int>> macroList_;
  std::optional<std::vector<int>> macroInPlay_;
  HVRef<HVWindow> window_;
  HVRef<HVTextView> text_;
  HVRef<HVTextField> position_;
  HVRef<HVTextField> howMany_;
};
