/*
 * Loads the Info panel on first need, fills its fields and runs a credits animation in it. The
 * setters call _loadGXF first, because the views they fill come with the loaded panel. The icon
 * view's action starts a repeating timer, and each tick does one step of the stage held in
 * _animationStage: the title rises while the credits grow, then sinks, and at last the panel is
 * put back as it was. The same action during a run skips to that last stage.
 */
#include "core/BWInfoPanel.h"

#include "core/HVBundle+ResourceLoading.h"
#include "panelor/HVApplication.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"

// The icon's action and the timer below name startInfoAnimation and _infoAnimation: as text, so
// these spellings must stay in step.
HV_CLASS_DEFINE_NAMED(BWInfoPanel, "_BWInfoPanel",
                      {"_loadGXF", HVMethodOf(&BWInfoPanel::_loadGXF)},
                      {"setCredits:", HVMethodOf(&BWInfoPanel::setCredits)},
                      {"setProjectVersion:", HVMethodOf(&BWInfoPanel::setProjectVersion)},
                      {"setTitleImage:", HVMethodOf(&BWInfoPanel::setTitleImage)},
                      {"showInfoPanel:", HVMethodOf(&BWInfoPanel::showInfoPanel)},
                      {"startInfoAnimation", HVMethodOf(&BWInfoPanel::startInfoAnimation)},
                      {"_infoAnimation:", HVMethodOf(&BWInfoPanel::_infoAnimation)},
                      {"set_appIconView:", HVMethodOf(&BWInfoPanel::set_appIconView)},
                      {"set_appTitle:", HVMethodOf(&BWInfoPanel::set_appTitle)},
                      {"set_yearLine:", HVMethodOf(&BWInfoPanel::set_yearLine)},
                      {"set_shadowYearLine:", HVMethodOf(&BWInfoPanel::set_shadowYearLine)},
                      {"set_projectVersion:", HVMethodOf(&BWInfoPanel::set_projectVersion)},
                      {"set_shadowProjectVersion:", HVMethodOf(&BWInfoPanel::set_shadowProjectVersion)},
                      {"set_infoPanel:", HVMethodOf(&BWInfoPanel::set_infoPanel)})

namespace {
// The layer's "HVApplicationIcon": an image registered under that name,
// else the application's icon, which is the bundle's appicon image (the
// debug start draws its mark on that very image).
HVRef<HVImage> applicationIcon(const HVObject* owner) {
  if (HVRef<HVImage> named = HVImage::imageNamed("HVApplicationIcon")) return named;
  if (HVApplication* app = HVApplication::sharedApplicationIfAny())
    if (HVRef<HVImage> icon = app->applicationIconImage()) return icon;
  return BWImageNamed(owner, "appicon");
}

// Redraws what a moved or resized view covered before and covers now: the
// views here are not opaque, so their superview draws under them.
void redisplay(HVView* view, const HVRect& before) {
  if (HVView* sv = view->superview())
    sv->displayRect(HVUnionRect(before, view->frame()));
  else
    view->display();
}
}  // namespace

BWInfoPanel* BWInfoPanel::sharedInfoPanel() {
  static HVRef<BWInfoPanel> shared = HVMake<BWInfoPanel>();
  return shared.get();
}

void BWInfoPanel::_loadGXF() {
  // A loaded panel is kept; while _infoPanel is still null, each call tries the load again.
  if (_infoPanel) return;
  if (!BWLoadGxfNamed(this, "InfoPanel") || !_infoPanel) {
    HVLog("Failed to load InfoPanel.gxf");
    return;
  }
  if (_appIconView) {
    _appIconView->setAppImage(applicationIcon(this));
    _appIconView->setAppShadowImage(BWImageNamed(this, "appShadow"));
    _appIconView->setTarget(this);
    _appIconView->setAction("startInfoAnimation");
  }
  // Each line is drawn twice; the copy behind is its shadow.
  for (HVTextField* shadow : {_shadowYearLine.get(), _shadowProjectVersion.get()})
    if (shadow) shadow->setTextColor(HVColor::colorWithCalibratedWhite(0.55));
}

// Called when credits arrive and when the view is made, so the later of the two fills it. Layout
// must reach the end before sizeToFit; the resulting height tells the Rising stage when to stop.
void BWInfoPanel::fillCreditView() {
  if (!_creditView || !_credits) return;
  _creditView->textStorage()->setAttributedString(*_credits);
  _creditView->layoutManager()->ensureLayoutToEnd();
  _creditView->sizeToFit();
  _fullCreditsSize = _creditView->frame().size;
}

void BWInfoPanel::setCredits(HVRef<HVAttributedString> credits) {
  _loadGXF();
  _credits = std::move(credits);
  fillCreditView();
}

void BWInfoPanel::setProjectVersion(const std::string& version) {
  _loadGXF();
  // A version of 300.2 gives "Release 4.2 (v300.2)".
  std::string text = HVFormat("Release %@ (v%@)", "4.2", version);
  for (HVTextField* field : {_projectVersion.get(), _shadowProjectVersion.get()})
    if (field) field->setStringValue(text);
}

void BWInfoPanel::setTitleImage(HVRef<HVImage> image) {
  _loadGXF();
  if (_appTitle) _appTitle->setImage(std::move(image));
}

void BWInfoPanel::showInfoPanel(HVObject*) {
  _loadGXF();
  if (_infoPanel) _infoPanel->makeKeyAndOrderFront(nullptr);
}

void BWInfoPanel::startInfoAnimation() {
  // A timer means that a run is on: its next tick then restores the panel, and no second run
  // starts.
  if (_animationTimer) {
    _animationStage = Ending;
    return;
  }
  HVView* stage = _appTitle ? _appTitle->superview() : nullptr;
  if (!stage || !_infoPanel) return;
  _animationTimer = HVTimer::scheduledTimer(kAnimationInterval, this, "_infoAnimation:", HVValue(), true);
  HVRect title = _appTitle->frame();
  if (!_creditView) {
    _creditView = HVMake<HVTextView>(title);
    _creditView->setEditable(false);
    _creditView->setDrawsBackground(false);
    stage->addSubview(_creditView);
    fillCreditView();
  } else {
    stage->addSubview(_creditView);
  }
  // Set after filling, since sizeToFit changes the frame: the credits start with no height, their
  // y 20 less than the title's.
  _creditView->setFrame({{title.origin.x, title.origin.y - 20}, {title.size.width, 0}});
  // The first tick comes at once, so the Idle step saves the title's frame before anything moves.
  _animationTimer->fire();
}

void BWInfoPanel::_infoAnimation(HVTimer*) {
  if (!_appTitle || !_infoPanel) return;
  HVRect title = _appTitle->frame();
  switch (_animationStage) {
    case Idle:
      _originalTitleFrame = title;
      _animationStage = Rising;
      break;
    case Rising: {
      HVRect content = _infoPanel->contentView()->frame();
      // The title stops once its origin has passed the content's top; the credits go on growing
      // after that.
      if (title.origin.y <= HVMaxY(content)) {
        _appTitle->setFrameOrigin({title.origin.x, title.origin.y + 1});
        redisplay(_appTitle.get(), title);
      }
      if (!_creditView) break;
      HVRect credits = _creditView->frame();
      _creditView->setFrameSize({credits.size.width, credits.size.height + 1});
      redisplay(_creditView.get(), credits);
      // With a full height of 200 and y at 50 the limit is 260, so the tick that grows the view
      // from 260 to 261 ends this stage.
      if (_fullCreditsSize.height + credits.origin.y + 10.0 < credits.size.height + 1) _animationStage = TitleSinking;
      break;
    }
    case TitleSinking:
      // The saved frame is the floor; the Ending step runs on the tick after it is reached.
      if (title.origin.y <= _originalTitleFrame.origin.y) {
        _animationStage = Ending;
      } else {
        _appTitle->setFrameOrigin({title.origin.x, title.origin.y - 1});
        redisplay(_appTitle.get(), title);
      }
      break;
    case Ending:
    default:
      // Restores the exact frame, wherever the title was when the run was cut short.
      _appTitle->setFrame(_originalTitleFrame);
      _infoPanel->display();
      // Flushing hands the pixels to the server at once: nothing to wait for.
      _infoPanel->flushWindow();
      _animationStage = Idle;
      if (_animationTimer) _animationTimer->invalidate();
      // A null timer is what lets startInfoAnimation begin a new run.
      _animationTimer = nullptr;
      // Kept for the next animation.
      if (_creditView) _creditView->removeFromSuperview();
      break;
  }
}
