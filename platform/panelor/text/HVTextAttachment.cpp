/*
 * Sizes and draws an attachment through image(), which decodes the bytes on first request and
 * remembers the outcome until setContents() replaces them.
 */
#include "HVTextAttachment.h"

#include "dps/HVColor.h"
#include "dps/HVImage.h"
#include "dps/PSOperators.h"
#include "plinthar/HVFormat.h"

HV_CLASS_DEFINE(HVTextAttachment)

HVTextAttachment::HVTextAttachment(std::string fileName, HVData contents)
    : fileName_(std::move(fileName)), contents_(std::move(contents)) {}

HVTextAttachment::~HVTextAttachment() = default;

void HVTextAttachment::setContents(HVData data) {
  contents_ = std::move(data);
  image_ = {};
  imageTried_ = false;
}

HVRef<HVImage> HVTextAttachment::image() const {
  static const unsigned char png[] = {0x89, 'P', 'N', 'G'};
  // Marked as tried before decoding, so bytes that yield no image are not examined again at each
  // cellSize() or drawInRect() call.
  if (!imageTried_) {
    imageTried_ = true;
    // The size test comes first, so the four bytes compared are there to read; contents of 8 bytes
    // or fewer give null.
    if (contents_.size() > 8 && std::equal(png, png + 4, contents_.data())) {
      auto img = HVImage::imageWithData(contents_);
      if (img && img->isValid()) image_ = img;
    }
  }
  return image_;
}

HVSize HVTextAttachment::cellSize() const {
  if (auto img = image()) return img->size();
  return {32, 32};
}

void HVTextAttachment::drawInRect(const HVRect& rect) const {
  if (auto img = image()) {
    img->drawInRect(rect);
    return;
  }
  HVColor::darkGrayColor().set();
  HVFrameRect(rect);
}

std::string HVTextAttachment::description() const {
  return HVFormat("HVTextAttachment(%@, %d bytes)", fileName_, static_cast<int>(contents_.size()));
}
