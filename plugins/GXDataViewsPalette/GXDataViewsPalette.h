// GXDataViewsPalette: the palette of data views: a text view, an image
// view, and a date and a number formatter offered from views of their own.
#pragma once

#include "glassan/GXPalette.h"
#include "glassan/HVFormatters.h"
#include "panelor/controls/HVImageView.h"
#include "panelor/text/view/HVTextView.h"

// Holds the palette's parts by reference and gives them out as plain pointers. Each getter answers
// null until its setter has run, so a caller has to test the result. A formatter and the view that
// stands for it are set separately, and finishInstantiate joins them.
class GXDataViewsPalette : public GXPalette {
  HV_CLASS(GXDataViewsPalette, GXPalette)
 public:
  // Reads the parts as they are at the time of the call. A part set later is stored, but gets no
  // font, image or drag association until this runs again.
  void finishInstantiate() override;

  void setTextView(HVTextView* v) { textView_ = HVRef<HVTextView>(v); }
  void setImageView(HVImageView* v) { imageView_ = HVRef<HVImageView>(v); }
  void setDateFormatterView(HVView* v) { dateFormatterView_ = HVRef<HVView>(v); }
  void setDateFormatter(HVDateFormatter* f) { dateFormatter_ = HVRef<HVDateFormatter>(f); }
  void setNumberFormatterView(HVView* v) { numberFormatterView_ = HVRef<HVView>(v); }
  void setNumberFormatter(HVNumberFormatter* f) { numberFormatter_ = HVRef<HVNumberFormatter>(f); }

  HVTextView* textView() const { return textView_.get(); }
  HVImageView* imageView() const { return imageView_.get(); }
  HVView* dateFormatterView() const { return dateFormatterView_.get(); }
  HVDateFormatter* dateFormatter() const { return dateFormatter_.get(); }
  HVView* numberFormatterView() const { return numberFormatterView_.get(); }
  HVNumberFormatter* numberFormatter() const { return numberFormatter_.get(); }

 private:
  HVRef<HVTextView> textView_;
  HVRef<HVImageView> imageView_;
  HVRef<HVView> dateFormatterView_;
  HVRef<HVDateFormatter> dateFormatter_;
  HVRef<HVView> numberFormatterView_;
  HVRef<HVNumberFormatter> numberFormatter_;
};
