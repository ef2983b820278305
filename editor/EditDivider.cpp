/*
 * Draws the bars above text panes and keeps them in step with their file. setFileEditor stores the
 * file and calls the virtual revert, through which the taller kind refreshes its file well and
 * close button. The star after an edited file's name is looked up at each drawing, but the
 * button's picture changes only when revert or setDocumentEdited runs.
 */
#include "editor/EditDivider.h"

#include "core/services/BWDocumentServices.h"
#include "dps/HVFont.h"
#include "editor/FileIcons.h"
#include "dps/HVGraphicsContext.h"
#include "panelor/controls/HVCell.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVRunLoop.h"

HV_CLASS_DEFINE(EditDivider)
HV_CLASS_DEFINE(FullEditDivider, {"closeClicked:", HVMethodOf(&FullEditDivider::closeClicked)})

void EditDivider::setFileEditor(HVObject* file) {
  // Compared before the assignment, and reverted after it, because revert reads the new file
  // through fileEditor.
  bool changed = file_.get() != file;
  file_ = file;
  if (changed) revert();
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
  // The base class draws over the grey; in the other order the fill would cover it.
  Divider::drawRect(rect);
  std::string name = title();
  // Below 14 points there is no room for the name. At its own thickness of 8 the plain divider
  // shows none, while the full one at 20 does.
  if (name.empty() || bounds().size.height < 14) return;
  BWFileItem* item = BWAsFileItem(file_.get());
  HVCell cell(item && item->docEdited() ? name + " *" : name);
  if (auto font = HVFont::fontWithName("Helvetica-Bold", 12.0)) cell.setFont(font);
  HVRect b = bounds();
  double x = nameOffset();
  // The 32 points kept free at the right leave room for the close button: in a full divider 300
  // wide, the name runs from 26 to 268.
  cell.drawInteriorWithFrame(HVRect{{b.origin.x + x, b.origin.y + 2}, {b.size.width - x - 32, b.size.height - 4}}, this);
}

FullEditDivider::FullEditDivider() {
  close_ = HVMake<HVButton>(HVRect{{0, 2}, {15, 15}});
  // Without the picture the button falls back to the title "x", so it can still be seen.
  if (HVRef<HVImage> image = FileIcons::imageNamed("ZRclose")) {
    close_->setImage(image);
    close_->setAlternateImage(FileIcons::imageNamed("ZRcloseH"));
    close_->setImagePosition(HVCellImagePosition::ImageOnly);
  } else {
    close_->setTitle("x");
  }
  close_->setBordered(false);
  close_->setTarget(this);
  close_->setAction(HVSelector("closeClicked:"));
  addSubview(close_);
}

void FullEditDivider::closeClicked(HVObject*) {
  // On the next pass: the click is still being handled by this divider's button.
  HVWeak<FullEditDivider> weak(this);
  // The divider may be gone by the next pass, so the block holds it weakly and does nothing if it,
  // its window or the window's delegate is missing.
  HVRunLoop::mainRunLoop()->perform([weak] {
    FullEditDivider* d = weak.get();
    HVObject* delegate = d && d->window() ? d->window()->delegate() : nullptr;
    if (delegate) delegate->tryToPerform(HVSelector("closeViewBelow:"), HVValue(HVRef<HVObject>(d)));
  });
}

void FullEditDivider::setFrame(const HVRect& frame) {
  EditDivider::setFrame(frame);
  // Keeps the 15-point button 4 points from the right end and centred in height: in 300 by 20 its
  // origin is (281, 2.5).
  close_->setFrameOrigin({frame.size.width - 19, (frame.size.height - 15) / 2});
}

void FullEditDivider::revert() {
  // The well is made at the first revert, so well() is null until then. It spans 8 to 26, and
  // nameOffset starts the name at 26.
  if (!well_) {
    well_ = HVMake<FileWell>(HVRect{{8.0, 1.0}, {18, 18}});
    well_->setAutoresizingMask(HVViewMaxXMargin);
    addSubview(well_);
  }
  auto* doc = dynamic_cast<BWFileDocument*>(fileEditor());
  // A document with an empty canonical name shows an empty well, although it remains the divider's
  // file.
  bool empty = !fileEditor() || (doc && doc->canonicalName().empty());
  well_->setFile(empty ? nullptr : fileEditor());
  BWFileItem* item = BWAsFileItem(fileEditor());
  setDocumentEdited(item && item->docEdited());
  setNeedsDisplay(true);
}

void FullEditDivider::setDocumentEdited(bool flag) {
  // If the image can't be had, the button keeps the picture it has.
  if (HVRef<HVImage> image = FileIcons::imageNamed(flag ? "ZRediting" : "ZRclose")) close_->setImage(image);
}

void FullEditDivider::setClosable(bool flag) {
  if (flag == isClosable()) return;
  if (flag) {
    addSubview(close_);
    close_->setFrameOrigin({frame().size.width - 19, (frame().size.height - 15) / 2});
  } else {
    // close_ still holds the button after it leaves the view, so it can be added again. isClosable
    // goes by the superview; no separate flag is kept.
    close_->removeFromSuperview();
  }
}

bool FullEditDivider::isClosable() const { return close_->superview() == this; }

void FullEditDivider::setLocation(const std::string& location) {
  if (location == location_) return;
  location_ = location;
  setNeedsDisplay(true);
}

void FullEditDivider::drawRect(const HVRect& rect) {
  // Must come first, since it fills the ground and would paint over the location.
  EditDivider::drawRect(rect);
  if (location_.empty()) return;
  HVCell cell(location_);
  if (auto font = HVFont::fontWithName("Helvetica", 11.0)) cell.setFont(font);
  cell.setAlignment(HVTextAlignment::Right);
  HVRect b = bounds();
  // Leaves the button free: in a divider 300 wide the text ends at 276 and the button starts at
  // 281. Without a button only a 6-point margin is kept.
  double right = isClosable() ? 24.0 : 6.0;
  cell.drawInteriorWithFrame(HVRect{{b.size.width / 2, b.origin.y + 2}, {b.size.width / 2 - right, b.size.height - 4}},
                             this);
}
