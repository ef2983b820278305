#include "zarvoapps/HVToolBar.h"

#include "dps/HVGraphicsContext.h"
#include "panelor/controls/HVCell.h"

HV_CLASS_DEFINE(HVToolBar, {"itemClicked:", HVMethodOf(&HVToolBar::itemClicked)})

namespace {
constexpr double kGap = 4.0;
constexpr double kItemHeight = 22.0;
}  // namespace

HVToolBar::HVToolBar(const HVRect& frame) : HVView(frame) {}

HVButton* HVToolBar::addItem(const std::string& title, int tag, const std::string& action) {
  double x = kGap;
  for (const auto& b : items_) x = b->frame().origin.x + b->frame().size.width + kGap;
  double width = 12.0 + 7.0 * static_cast<double>(title.size());
  double y = (frame().size.height - kItemHeight) / 2.0;
  auto button = HVMake<HVButton>(HVRect{{x, y < 0 ? 0 : y}, {width, kItemHeight}});
  button->setTitle(title);
  button->setTag(tag);
  button->setTarget(this);
  button->setAction(HVSelector("itemClicked:"));
  button->setAutoresizingMask(HVViewMinYMargin);
  addSubview(button);
  items_.push_back(button);
  actions_.push_back(action);
  return button.get();
}

HVButton* HVToolBar::itemWithTag(int tag) const {
  for (const auto& b : items_)
    if (b->tag() == tag) return b.get();
  return nullptr;
}

bool HVToolBar::performClickOnItemWithTag(int tag) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->tag() != tag) continue;
    HVObject* d = delegate_.get();
    if (!d || !d->respondsToSelector(HVSelector(actions_[i]))) return false;
    d->perform(HVSelector(actions_[i]), HVValue(HVRef<HVObject>(items_[i].get())));
    return true;
  }
  return false;
}

void HVToolBar::itemClicked(HVObject* sender) {
  if (auto* b = dynamic_cast<HVButton*>(sender)) performClickOnItemWithTag(b->tag());
}

void HVToolBar::drawRect(const HVRect& rect) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(HVControlColor());
  ctx.rectFill(rect);
}
