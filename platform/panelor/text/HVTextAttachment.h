// HVTextAttachment: a file carried in rich text (an image or any other
// file) at an attachment character. It holds the file's name and bytes;
// an RTFD directory stores each one as a file beside the rich text. The
// layout manager sets it as a box of size cellSize().
#pragma once

#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

#include "dps/HVImage.h"

class HVTextAttachment : public HVObject {
  HV_CLASS(HVTextAttachment, HVObject)
 public:
  HVTextAttachment() = default;
  HVTextAttachment(std::string fileName, HVData contents);
  ~HVTextAttachment() override;

  const std::string& fileName() const { return fileName_; }
  void setFileName(std::string name) { fileName_ = std::move(name); }
  const HVData& contents() const { return contents_; }
  void setContents(HVData data);

  // The picture of a PNG attachment, or null for other files.
  HVRef<HVImage> image() const;
  // The box the attachment takes in a line: the image's size, otherwise
  // a 32 by 32 icon.
  virtual HVSize cellSize() const;
  // Draws the image (or a framed box) into the rectangle of the current
  // context's user space.
  virtual void drawInRect(const HVRect& rect) const;

  std::string description() const override;

 private:
  std::string fileName_;
  HVData contents_;
  mutable HVRef<HVImage> image_;
  mutable bool imageTried_ = false;
};
