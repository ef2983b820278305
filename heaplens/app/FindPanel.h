// FindPanel: Heaplens's one Find panel. Its text drives the front process
// window's find and filter commands, and it shares the text with other
// programs through the find pasteboard: text put there elsewhere is in the
// field when the application becomes active again.
#pragma once

#include <string>

#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVTextField.h"

class FindPanel : public HVObject {
  HV_CLASS(FindPanel, HVObject)
 public:
  // The one panel, made on first use.
  static FindPanel* findPanel();
  // Lets the one instance go (the end of the run; tests).
  static void releaseShared();
  FindPanel();
  ~FindPanel() override;

  void nowActive(HVObject* notification);
  // The field's text; a new text is put on the find pasteboard.
  std::string findText();
  void exportText(const std::string& text);
  void setFindText(const std::string& text, bool exportIt);
  void setFindText(const std::string& text) { setFindText(text, true); }
  void showFindPanel(HVObject* sender);
  void filter(HVObject* sender);
  void next(HVObject* sender);
  void previous(HVObject* sender);
  void returnHit(HVObject* sender);
  void setFound(bool found) { found_ = found; }
  bool found() const { return found_; }
  HVPanel* window() const { return window_.get(); }
  HVTextField* field() const { return field_.get(); }

 private:
  void toMainWindow(const char* action);

  HVRef<HVPanel> window_;
  HVRef<HVTextField> field_;
  HVRef<HVButton> findButton_;
  std::string pboardText_;
  int changeCount_ = -1;
  bool found_ = false;
};
