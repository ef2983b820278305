#include "editor/EditDivider.h"

#include "core/services/BWDocumentServices.h"
#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "panelor/controls/HVCell.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVRunLoop.h"

HV_CLASS_DEFINE(EditDivider)
HV_CLASS_DEFINE(FullEditDivider, {"closeClicked:", HVMethodOf(&FullEditDivider::closeClicked)})

void EditDivider::setFileEditor(HVObject* file) {
  file_ = file;
  setNeedsDisplay(true);
}

std::string EditDivider::title() const {
  BWFileItem* item = BWAsFileItem(file_.get());
  return item ? HVLastPathComponent(item->fileName()) : "";
}

void EditDivider::highlight(bool flag) {
  if (lit_ == flag) return;
  lit_ = flag;
  setNeedsDisplay(true);
}

void EditDivider::drawRect(const HVRect& rect) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(HVColor::colorWithCalibratedWhite(lit_ ? 0.55 : 0.67));
  ctx.rectFill(rect);
  Divider::drawRect(rect);
  std::string name = title();
  if (name.empty() || bounds().size.height < 14) return;
  BWFileItem* item = BWAsFileItem(file_.get());
  HVCell cell(item && item->docEdited() ? name + " *" : name);
  if (auto font = HVFont::fontWithName("Helvetica-Bold", 12.0)) cell.setFont(font);
  HVRect b = bounds();
  cell.drawInteriorWithFrame(HVRect{{b.origin.x + 8, b.origin.y + 2}, {b.size.width - 40, b.size.height - 4}}, this);
}

FullEditDivider::FullEditDivider() {
  close_ = HVMake<HVButton>(HVRect{{0, 2}, {15, 15}});
  close_->setTitle("x");
  close_->setBordered(false);
  close_->setTarget(this);
  close_->setAction(HVSelector("closeClicked:"));
  addSubview(close_);
}

void FullEditDivider::closeClicked(HVObject*) {
  // On the next pass: the click is still being handled by this divider's button.
  HVWeak<FullEditDivider> weak(this);
  HVRunLoop::mainRunLoop()->perform([weak] {
    FullEditDivider* d = weak.get();
    HVObject* delegate = d && d->window() ? d->window()->delegate() : nullptr;
    if (delegate) delegate->tryToPerform(HVSelector("closeViewBelow:"), HVValue(HVRef<HVObject>(d)));
  });
}

void FullEditDivider::setFrame(const HVRect& frame) {
  EditDivider::setFrame(frame);
  close_->setFrameOrigin({frame.size.width - 19, (frame.size.height - 15) / 2});
}

void FullEditDivider::drawRect(const HVRect& rect) { EditDivider::drawRect(rect); }
