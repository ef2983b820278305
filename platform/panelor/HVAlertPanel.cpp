/*
 * Turns an alert request into a panel, runs it modally and answers with the code of the button
 * chosen. panelForRequest wraps the message, derives the panel's height from the number of lines
 * and places the buttons; the content view draws them and turns clicks and keys into pressButton.
 * That stops the modal session with the button's code, which runModal hands back once the panel is
 * off the screen.
 */
#include "panelor/HVAlertPanel.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "dps/PSOperators.h"
#include "panelor/HVApplication.h"
#include "panelor/HVView.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVString.h"

HV_CLASS_DEFINE(HVAlertPanel, {"pressButton:", HVMethodOf(&HVAlertPanel::pressButton)})

namespace {
HVAlertAdditions& additions() {
  static HVAlertAdditions a;
  return a;
}
}  // namespace

// The alert object: the delegate of the alert panel.
class HVAlert : public HVObject, public HVWindowDelegate {
  HV_CLASS(HVAlert, HVObject)
 public:
  bool respondsToSelector(const HVSelector& sel) const override {
    // The selector is registered for the class whether or not a function is set, so the answer has
    // to follow the current additions.
    if (sel.name() == "bufferString:") return static_cast<bool>(additions().bufferString);
    return HVObject::respondsToSelector(sel);
  }
  void bufferString(const std::string& characters) {
    if (additions().bufferString) additions().bufferString(HVUTF16FromUTF8(characters));
  }
  void windowDidResignKey(HVWindow*) override {
    if (additions().windowDidResignKey) additions().windowDidResignKey();
  }
};

HV_CLASS_DEFINE(HVAlert, {"bufferString:", HVMethodOf(&HVAlert::bufferString)})

void HVSetAlertAdditions(HVAlertAdditions a) { additions() = std::move(a); }

namespace {

constexpr double kWidth = 400;
constexpr double kButtonWidth = 90;
constexpr double kButtonHeight = 24;

HVRef<HVFont> alertFont() { return HVFont::fontWithName("Helvetica", 12); }

// The message broken into lines that fit the panel.
std::vector<std::string> wrap(const std::string& text, double width) {
  HVRef<HVFont> font = alertFont();
  std::vector<std::string> lines;
  std::istringstream paragraphs(text);
  std::string paragraph;
  while (std::getline(paragraphs, paragraph)) {
    std::istringstream words(paragraph);
    std::string word, line;
    while (words >> word) {
      std::string candidate = line.empty() ? word : line + " " + word;
      // An empty line takes its word whatever the width, so a word wider than the panel gets a
      // line of its own and is not split.
      if (!line.empty() && font->widthOfString(candidate) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
    }
    // Also reached for a paragraph without words, which keeps the blank lines of the message as
    // empty lines.
    lines.push_back(line);
  }
  if (lines.empty()) lines.push_back("");
  return lines;
}

class HVAlertView : public HVView {
 public:
  HVAlertView(HVAlertPanel* panel, std::vector<std::string> lines) : panel_(panel), lines_(std::move(lines)) {}
  bool acceptsFirstResponder() const override { return true; }
  bool needsPanelToBecomeKey() const override { return true; }

  void drawRect(const HVRect&) override {
    HVAlertPanel* panel = panel_.get();
    if (!panel) return;
    HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
    ctx.setGray(0.8);
    ctx.rectFill(bounds());
    ctx.setFont(alertFont());
    ctx.setGray(0.0);
    double y = bounds().size.height - 24;
    for (const auto& line : lines_) {
      ctx.showAt(line, {16, y});
      y -= 16;
    }
    for (const auto& b : panel->buttons()) {
      ctx.setGray(0.67);
      ctx.rectFill(b.frame);
      ctx.setGray(b.code == HVAlertDefaultReturn ? 0.0 : 0.33);
      HVFrameRectWithWidth(b.frame, b.code == HVAlertDefaultReturn ? 2 : 1);
      ctx.setGray(0.0);
      double w = alertFont()->widthOfString(b.title);
      ctx.showAt(b.title, {HVMidX(b.frame) - w / 2, b.frame.origin.y + 8});
    }
  }

  void mouseDown(HVEvent* e) override {
    HVAlertPanel* panel = panel_.get();
    if (!panel) return;
    HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
    for (const auto& b : panel->buttons())
      if (HVPointInRect(p, b.frame)) {
        panel->pressButton(b.code);
        return;
      }
  }

  // Keys go on to the panel (whose key handler may keep them); Return and
  // Escape come back as key equivalents.
  void keyDown(HVEvent* e) override { HVResponder::keyDown(e); }

  bool performKeyEquivalent(HVEvent* e) override {
    HVAlertPanel* panel = panel_.get();
    if (!panel) return false;
    char32_t c = HVFirstCharacter(e->characters());
    if (c == '\r' || c == '\n' || c == 3) {
      panel->pressButton(HVAlertDefaultReturn);
      return true;
    }
    // buttons() holds default, alternate and other in that order, so Escape picks the alternate
    // button if there is one, otherwise the other button; with only a default button the key is
    // not taken.
    if (c == 0x1b)
      for (const auto& b : panel->buttons())
        if (b.code != HVAlertDefaultReturn) {
          panel->pressButton(b.code);
          return true;
        }
    return false;
  }

 private:
  // Weak, because the panel holds this view as its content view and a strong reference back would
  // keep both alive.
  HVWeak<HVAlertPanel> panel_;
  std::vector<std::string> lines_;
};

}  // namespace

HVRef<HVAlertPanel> HVAlertPanel::panelForRequest(const HVAlertRequest& request) {
  auto panel = HVMake<HVAlertPanel>();
  panel->request_ = request;
  panel->alert_ = HVMake<HVAlert>();
  panel->setDelegate(panel->alert_.get());
  std::vector<std::string> lines = wrap(request.message, kWidth - 32);
  // Two lines give 24 + 32 + 16 + 24 + 16 = 112: drawRect puts their baselines at 88 and 72, above
  // buttons that reach from 16 to 40. The numbers here and in drawRect must change together.
  double height = 24 + 16.0 * lines.size() + 16 + kButtonHeight + 16;
  panel->initWithContentRect({{0, 0}, {kWidth, height}}, HVTitledWindowMask, false);
  panel->setTitle(request.title.empty() ? HVProcessInfo::processInfo().processName() : request.title);
  panel->setWorksWhenModal(true);
  // deactivate would otherwise order the panel out while runModal still waits for an answer.
  panel->setHidesOnDeactivate(false);
  // Buttons from the right; one whose title is longer grows to hold it.
  double right = kWidth - 16;
  auto add = [&](const std::string& title, int code) {
    // A title 100 wide makes a button of 116, from 268 to 384 if it is the first, and the next one
    // ends at 256; titles up to 74 keep the width of 90.
    double w = std::max(kButtonWidth, std::ceil(alertFont()->widthOfString(title)) + 16);
    panel->buttons_.push_back({title, code, {{right - w, 16}, {w, kButtonHeight}}});
    right -= w + 12;
  };
  add(request.defaultButton.value_or("OK"), HVAlertDefaultReturn);
  if (request.alternateButton) add(*request.alternateButton, HVAlertAlternateReturn);
  if (request.otherButton) add(*request.otherButton, HVAlertOtherReturn);
  auto view = HVMake<HVAlertView>(panel.get(), std::move(lines));
  panel->setContentView(view);
  panel->setInitialFirstResponder(view.get());
  panel->center();
  return panel;
}

void HVAlertPanel::pressButton(int code) {
  HVApplication* app = HVApplication::sharedApplication();
  // stopModalWithCode acts on the innermost session, so a press on a panel beneath another modal
  // window would end that window's session without this test.
  if (app->modalWindow() == this) app->stopModalWithCode(code);
}

int HVAlertPanel::runModal() {
  HVRef<HVAlertPanel> hold(this);
  int code = HVApplication::sharedApplication()->runModalForWindow(this);
  orderOut(nullptr);
  // A session can also end with a code that belongs to no button, as after abortModal.
  if (code == HVAlertDefaultReturn || code == HVAlertAlternateReturn || code == HVAlertOtherReturn) return code;
  return HVAlertErrorReturn;
}

void HVInstallAlertPanel() {
  HVAlertHandler previous = HVSetAlertHandler(
      [](const HVAlertRequest& request) { return HVAlertPanel::panelForRequest(request)->runModal(); });
  if (previous) HVSetAlertHandler(std::move(previous));
}
