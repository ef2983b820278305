/*
 * Keeps help texts for objects and shows one in a small panel when the user clicks in help mode.
 * The mode, the texts and the current panel live in one shared manager. handleEvent ends the mode,
 * then climbs from the clicked view to the first one with a text and hands it to
 * showContextHelpForObject, which sizes a new panel to the text. Objects and panel are held
 * weakly, so a lookup can find either gone.
 */
#include "panelor/HVHelpManager.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "panelor/HVEvent.h"
#include "panelor/HVPanel.h"
#include "panelor/HVView.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVNotificationCenter.h"

HV_CLASS_DEFINE(HVHelpManager)

namespace {

constexpr double kMargin = 8;

HVRef<HVFont> helpFont() { return HVFont::fontWithName("Helvetica", 12); }

// Rounded up to whole units, with 15 when there is no usable font. Panel sizing and drawing both
// use it, so the lines fit the height worked out for them.
double lineHeightOf(HVFont* font) { return font && font->lineHeight() > 0 ? std::ceil(font->lineHeight()) : 15; }

// The help panel's content: the text, line by line as it was given.
class HVHelpTextView : public HVView {
 public:
  explicit HVHelpTextView(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  void drawRect(const HVRect&) override {
    HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
    ctx.setRGBColor(1.0, 1.0, 0.88);
    ctx.rectFill(bounds());
    HVRef<HVFont> font = helpFont();
    ctx.setFont(font);
    ctx.setGray(0.0);
    double step = lineHeightOf(font.get());
    // The first baseline, counted down from the top. In a view 46 high without a font it is 46 - 8
    // - 11 = 27, and the second line sits at 12.
    double y = bounds().size.height - kMargin - (font ? font->ascender() : 11);
    for (const auto& line : lines_) {
      ctx.showAt(line, {kMargin, y});
      y -= step;
    }
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace

HVHelpManager* HVHelpManager::sharedHelpManager() {
  // Process-wide: the application's context-help mode is one for all its windows.
  // Never destroyed: windows may still go to it while the program exits.
  static auto* shared = new HVRef<HVHelpManager>(HVMake<HVHelpManager>());
  return shared->get();
}

bool HVHelpManager::isContextHelpModeActive() { return sharedHelpManager()->active_; }

void HVHelpManager::setContextHelpModeActive(bool flag) {
  HVHelpManager* m = sharedHelpManager();
  if (m->active_ == flag) return;
  // Set before posting, so an observer that asks sees the mode off, and one that turns it off
  // again returns early.
  m->active_ = flag;
  if (!flag) HVNotificationCenter::defaultCenter()->post(HVContextHelpModeDidDeactivateNotification);
}

void HVHelpManager::setContextHelp(const std::string& text, HVObject* object) {
  if (!object) return;
  // Drops the object's old text and also the entries whose object has died, so each object has one
  // entry at most.
  texts_.erase(std::remove_if(texts_.begin(), texts_.end(),
                              [&](const auto& t) { return !t.first.get() || t.first.get() == object; }),
               texts_.end());
  if (!text.empty()) texts_.emplace_back(HVWeak<HVObject>(object), text);
}

std::optional<std::string> HVHelpManager::contextHelpForObject(HVObject* object) const {
  if (!object) return std::nullopt;
  for (const auto& t : texts_)
    if (t.first.get() == object) return t.second;
  return std::nullopt;
}

bool HVHelpManager::showContextHelpForObject(HVObject* object, const HVPoint& where) {
  std::optional<std::string> text = contextHelpForObject(object);
  if (!text) return false;
  std::vector<std::string> lines;
  std::istringstream in(*text);
  // Blank lines inside the text are kept, but a newline at the very end adds no line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  HVRef<HVFont> font = helpFont();
  double width = 120;
  for (const auto& line : lines) width = std::max(width, std::ceil(font ? font->widthOfString(line) : 7.0 * line.size()));
  double height = lineHeightOf(font.get()) * static_cast<double>(lines.size());
  // Two short lines with a step of 15 give 120 + 16 = 136 by 30 + 16 = 46.
  HVRect content{{0, 0}, {width + 2 * kMargin, height + 2 * kMargin}};
  if (HVPanel* old = panel_.get()) old->close();
  HVRef<HVPanel> panel = HVPanel::create(content, HVTitledWindowMask | HVClosableWindowMask);
  panel->setTitle("Help");
  panel->setReleasedWhenClosed(true);
  panel->setHidesOnDeactivate(false);
  panel->setContentView(HVMake<HVHelpTextView>(std::move(lines)));
  panel->setFrameTopLeftPoint(where);
  panel->orderFront(nullptr);
  panel_ = panel.get();
  return true;
}

bool HVHelpManager::handleEvent(HVEvent* e) {
  if (!active_ || !e) return false;
  switch (e->type()) {
    case HVEventType::KeyDown:
      if (HVFirstCharacter(e->characters()) != 0x1b) return false;
      setContextHelpModeActive(false);
      return true;
    case HVEventType::LeftMouseDown:
    case HVEventType::RightMouseDown: {
      // Keeps the manager alive while observers of the notification run.
      HVRef<HVHelpManager> hold(this);
      HVWindow* w = e->window();
      HVView* hit = w && w->contentView() ? w->contentView()->hitTest(e->locationInWindow()) : nullptr;
      // The mode ends first: what the help shows is no longer in help mode.
      setContextHelpModeActive(false);
      // Other buttons end the mode without showing help, and the click is still taken.
      if (e->type() != HVEventType::LeftMouseDown) return true;
      for (HVView* v = hit; v; v = v->superview())
        if (contextHelpForObject(v)) {
          // Here w cannot be null, since hit was found through it.
          showContextHelpForObject(v, w->convertBaseToScreen(e->locationInWindow()));
          break;
        }
      return true;
    }
    default:
      return false;
  }
}
