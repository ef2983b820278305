// BWInfoPanel: the controller of the Info panel and owner of its interface
// file (InfoPanel.gxf): title image, release line, application icon, and
// the animation that rolls the credits through the panel when the icon is
// clicked. One shared instance (BWInfo hands it its contents). Registered
// as "_BWInfoPanel" for the interface file.
#pragma once

#include <string>

#include "core/BWAppIconView.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVImageView.h"
#include "panelor/controls/HVTextField.h"
#include "panelor/text/HVAttributedString.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVTimer.h"

class BWInfoPanel : public HVObject {
  HV_CLASS(BWInfoPanel, HVObject)
 public:
  // Animation stages.
  enum { Idle = 0, Rising = 1, TitleSinking = 2, Ending = 3 };
  // Seconds between two animation steps.
  static constexpr double kAnimationInterval = 0.03;

  static BWInfoPanel* sharedInfoPanel();

  // Loads the interface file unless the panel is loaded; logs when it cannot.
  void _loadGXF();
  void setCredits(HVRef<HVAttributedString> credits);
  void setProjectVersion(const std::string& version);
  void setTitleImage(HVRef<HVImage> image);
  void showInfoPanel(HVObject* sender);
  // Starts the animation, or ends a running one at its next step.
  void startInfoAnimation();
  // One step of the animation (the timer's action).
  void _infoAnimation(HVTimer* timer);

  // Outlets of the interface file.
  void set_appIconView(BWAppIconView* v) { _appIconView = HVRef<BWAppIconView>(v); }
  void set_appTitle(HVImageView* v) { _appTitle = HVRef<HVImageView>(v); }
  void set_yearLine(HVTextField* f) { _yearLine = HVRef<HVTextField>(f); }
  void set_shadowYearLine(HVTextField* f) { _shadowYearLine = HVRef<HVTextField>(f); }
  void set_projectVersion(HVTextField* f) { _projectVersion = HVRef<HVTextField>(f); }
  void set_shadowProjectVersion(HVTextField* f) { _shadowProjectVersion = HVRef<HVTextField>(f); }
  void set_infoPanel(HVPanel* p) { _infoPanel = HVRef<HVPanel>(p); }

  HVPanel* infoPanel() const { return _infoPanel.get(); }
  BWAppIconView* appIconView() const { return _appIconView.get(); }
  HVImageView* appTitle() const { return _appTitle.get(); }
  HVTextField* projectVersionField() const { return _projectVersion.get(); }
  HVTextField* shadowProjectVersionField() const { return _shadowProjectVersion.get(); }
  HVTextView* creditView() const { return _creditView.get(); }
  HVAttributedString* credits() const { return _credits.get(); }
  HVTimer* animationTimer() const { return _animationTimer.get(); }
  int animationStage() const { return _animationStage; }
  HVRect originalTitleFrame() const { return _originalTitleFrame; }
  HVSize fullCreditsSize() const { return _fullCreditsSize; }

 private:
  void fillCreditView();

  HVRef<BWAppIconView> _appIconView;
  HVRef<HVImageView> _appTitle;
  HVRect _originalTitleFrame;
  HVSize _fullCreditsSize;
  HVRef<HVTextField> _yearLine;
  HVRef<HVTextField> _shadowYearLine;
  HVRef<HVTextField> _projectVersion;
  HVRef<HVTextField> _shadowProjectVersion;
  HVRef<HVPanel> _infoPanel;
  HVRef<HVTimer> _animationTimer;
  int _animationStage = Idle;
  HVRef<HVAttributedString> _credits;
  HVRef<HVTextView> _creditView;
};
