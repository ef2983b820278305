/*
 * Edits one colour through four rows of slider and number field, and passes each change on. Both
 * kinds of control end in userChanged, which stores the colour, refreshes the controls and hands
 * it to the active colour wells, or sends the panel's own action when there are none. Slider moves
 * count as unfinished until the mouse goes up, while a number entered in a field is finished at
 * once; unreported_ carries that difference over to the wells that want finished colours only.
 * Setting the colour from a program refreshes the controls but sends nothing.
 */
#include "panelor/controls/HVColorPanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "dps/HVGraphicsContext.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/controls/HVColorWell.h"
#include "plinthar/HVFormat.h"

HV_CLASS_DEFINE(HVColorPanel,
                {"sliderMoved:", HVMethodOf(&HVColorPanel::sliderMoved)},
                {"fieldEntered:", HVMethodOf(&HVColorPanel::fieldEntered)})

namespace {

const char* const kLabels[] = {"Red", "Green", "Blue", "Opacity"};

HVWeak<HVColorPanel>& sharedSlot() {
  static HVWeak<HVColorPanel> slot;
  return slot;
}

// Rounds to the nearest step, so 0.5 gives 127.5 and shows as 128.
int byteOf(double component) { return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255)); }

// The swatch: the colour over a checkerboard, so that opacity shows.
class Swatch : public HVView {
 public:
  explicit Swatch(const HVRect& frame) : HVView(frame) {}
  HVColor color = HVColor::whiteColor();
  void drawRect(const HVRect&) override {
    HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
    HVDrawWhiteBezel(bounds(), isFlipped());
    HVRect inside = HVInsetRect(bounds(), 2, 2);
    ctx.gsave();
    // The last column of squares can stick out (a width of 276 holds 34.5 squares of 8), and the
    // clip keeps it off the bezel.
    ctx.rectClip(inside);
    if (color.alphaComponent() < 1) {
      const double square = 8;
      for (int row = 0; row * square < inside.size.height; ++row)
        for (int col = 0; col * square < inside.size.width; ++col) {
          ctx.setColor((row + col) % 2 ? HVColor::lightGrayColor() : HVColor::whiteColor());
          ctx.rectFill(HVMakeRect(HVMinX(inside) + col * square, HVMinY(inside) + row * square, square, square));
        }
    }
    ctx.setColor(color);
    ctx.rectFill(inside);
    ctx.grestore();
  }
};

// A slider that tells the panel when its drag is over.
class PanelSlider : public HVSlider {
 public:
  explicit PanelSlider(const HVRect& frame) : HVSlider(frame) {}
  HVWeak<HVColorPanel> panel;
  void mouseDown(HVEvent* e) override {
    // The base call follows the whole drag, so the release is reported after the last sliderMoved.
    HVSlider::mouseDown(e);
    if (HVColorPanel* p = panel.get()) p->sliderReleased();
  }
};

}  // namespace

HVColorPanel::HVColorPanel() : HVPanel(HVMakeRect(600, 120, 300, 214), HVTitledWindowMask | HVClosableWindowMask) {
  setTitle("Colors");
  setReleasedWhenClosed(false);
  setFloatingPanel(true);
  setHidesOnDeactivate(true);
  setBecomesKeyOnlyIfNeeded(true);
  setWorksWhenModal(true);

  swatch_ = HVMake<Swatch>(HVMakeRect(10, 144, 280, 60));
  contentView()->addSubview(swatch_);
  for (int i = 0; i < 4; ++i) {
    // The rows go down from the top: y is 104, 72, 40 and 8.
    double y = 104 - 32.0 * i;
    auto label = HVMake<HVTextField>(HVMakeRect(10, y + 2, 56, 18));
    label->setStringValue(kLabels[i]);
    label->setAlignment(HVTextAlignment::Right);
    contentView()->addSubview(label);
    auto slider = HVMake<PanelSlider>(HVMakeRect(74, y + 1, 150, 20));
    slider->panel = this;
    slider->setContinuous(true);
    slider->setTarget(this);
    slider->setAction("sliderMoved:");
    slider->setTag(i);
    sliders_[static_cast<std::size_t>(i)] = slider;
    contentView()->addSubview(slider);
    auto field = HVMake<HVTextField>(HVMakeRect(234, y, 56, 22));
    field->setEditable(true);
    field->setBezeled(true);
    field->setAlignment(HVTextAlignment::Right);
    field->setTarget(this);
    field->setAction("fieldEntered:");
    // fieldEntered uses the tag as the index of the component to change.
    field->setTag(i);
    fields_[static_cast<std::size_t>(i)] = field;
    contentView()->addSubview(field);
  }
  // Needs the swatch and all four rows, so it comes last.
  showComponents();
}

HVColorPanel* HVColorPanel::sharedColorPanel() {
  if (!sharedSlot().get()) {
    // The application's window list keeps the panel; the slot only links to it.
    HVRef<HVColorPanel> panel = HVMake<HVColorPanel>();
    sharedSlot() = panel.get();
  }
  return sharedSlot().get();
}

bool HVColorPanel::sharedColorPanelExists() { return sharedSlot().get() != nullptr; }

void HVColorPanel::setColor(const HVColor& c) {
  // The rows show red, green and blue parts, so the colour is converted first; one that cannot be
  // converted is kept as given.
  auto rgb = c.colorUsingColorSpaceName(HVColor::HVCalibratedRGBColorSpace);
  color_ = rgb ? *rgb : c;
  showComponents();
}

void HVColorPanel::showComponents() {
  const double parts[] = {color_.redComponent(), color_.greenComponent(), color_.blueComponent(),
                          color_.alphaComponent()};
  for (std::size_t i = 0; i < 4; ++i) {
    sliders_[i]->setDoubleValue(parts[i]);
    // The field shows a rounded number while color_ and the slider keep the exact value.
    fields_[i]->setStringValue(HVFormat("%d", byteOf(parts[i])));
  }
  static_cast<Swatch*>(swatch_.get())->color = color_;
  swatch_->setNeedsDisplay(true);
}

void HVColorPanel::sliderMoved(HVObject*) {
  HVColor c = HVColor::colorWithCalibratedRed(sliders_[0]->doubleValue(), sliders_[1]->doubleValue(),
                                              sliders_[2]->doubleValue(), sliders_[3]->doubleValue());
  userChanged(c, false);
}

// color_ already holds the last slider value, so this call changes nothing and just lets waiting
// wells report.
void HVColorPanel::sliderReleased() { userChanged(color_, true); }

void HVColorPanel::fieldEntered(HVObject* sender) {
  auto* f = dynamic_cast<HVTextField*>(sender);
  if (!f) return;
  int i = f->tag();
  if (i < 0 || i > 3) return;
  std::string text = f->stringValue();
  const char* begin = text.c_str();
  char* end = nullptr;
  long v = std::strtol(begin, &end, 10);
  while (end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  // Spaces after the number are accepted, but "12a" or 256 beeps and puts the fields back to
  // color_.
  if (end == begin || (end && *end) || v < 0 || v > 255) {
    HVBeep();
    showComponents();
    return;
  }
  // The other three parts come from color_, not from their fields, so they are not rounded to
  // bytes. An entry of 128 becomes about 0.502.
  double parts[] = {color_.redComponent(), color_.greenComponent(), color_.blueComponent(), color_.alphaComponent()};
  parts[i] = static_cast<double>(v) / 255;
  userChanged(HVColor::colorWithCalibratedRed(parts[0], parts[1], parts[2], parts[3]), true);
}

// A drag with three changes and then a release makes a continuous well send three actions and any
// other well one, at the release. A click that changes nothing sends none, because both changed
// and unreported_ are false.
void HVColorPanel::userChanged(const HVColor& c, bool done) {
  HVRef<HVColorPanel> hold(this);
  bool changed = !(c == color_);
  color_ = c;
  showComponents();
  // Holds the wells strongly in a list of its own, since an action sent below may release a well
  // or change which ones are active.
  std::vector<HVRef<HVColorWell>> wells;
  for (HVColorWell* w : HVColorWell::activeColorWells()) wells.emplace_back(w);
  if (wells.empty()) {
    // Without a well the receiver follows the drag as it goes.
    if (changed) HVApplication::sharedApplication()->sendAction(action_, target_.get(), this);
    return;
  }
  if (changed) unreported_ = true;
  for (auto& w : wells) {
    // The well's setColor does not call back into the panel, so this cannot loop.
    if (changed) w->setColor(c);
    // A well that is not continuous reports only the finished colour.
    if (w->isContinuous() ? changed : done && unreported_) w->sendAction(w->action(), w->target());
  }
  // Cleared after the loop, so that each waiting well still sees it set.
  if (done) unreported_ = false;
}
