// Juxtal's Info panel (what the application is, its version) and its
// Instructions panel, whose text is the application's resource
// "Instructions.rtfd", read the first time the panel is shown. Both come
// from the application controller's interface file, which fills their
// outlets.
#pragma once

#include "panelor/HVWindow.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTextField.h"
#include "panelor/text/view/HVTextView.h"

namespace juxtal::ui {

class InfoPanel : public HVObject {
  HV_CLASS(InfoPanel, HVObject)

 public:
  HVWindow* panel() const { return panel_.get(); }
  void setPanel(HVWindow* w) { panel_ = HVRef<HVWindow>(w); }
  // Shows the version line in the field.
  void setVersionField(HVTextField* field);
  // The version line: "Version %@" of the bundle's CFBundleVersion, "" without one.
  std::string versionText() const;

 private:
  HVRef<HVWindow> panel_;
};

class InstructionsPanel : public HVObject {
  HV_CLASS(InstructionsPanel, HVObject)

 public:
  HVWindow* panel() const { return panel_.get(); }
  void setPanel(HVWindow* w) { panel_ = HVRef<HVWindow>(w); }
  // The text view goes into this scroll view.
  void setScrollView(HVScrollView* scroll);
  HVTextView* textView() const { return text_.get(); }
  // Reads the instructions (once) and shows the panel.
  void show();
  // Whether the text came from the resource.
  bool loaded() const { return loaded_; }

 private:
  void load();

  HVRef<HVWindow> panel_;
  HVRef<HVTextView> text_;
  bool tried_ = false;
  bool loaded_ = false;
};

}  // namespace juxtal::ui
