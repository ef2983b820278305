/*
 * Dresses up the sample views of a palette and ties to them the objects that a drag delivers. The
 * class table lets the parts be set by selector name, and finishInstantiate then works on whatever
 * has been set. It skips a missing text view, image view or formatter, so the setters have to run
 * before it.
 */
#include "plugins/GXDataViewsPalette/GXDataViewsPalette.h"

#include "dps/HVFont.h"
#include "glassan/GXConstants.h"

HV_CLASS_DEFINE(GXDataViewsPalette, {"finishInstantiate", HVMethodOf(&GXDataViewsPalette::finishInstantiate)},
                {"setTextView:", HVMethodOf(&GXDataViewsPalette::setTextView)},
                {"setImageView:", HVMethodOf(&GXDataViewsPalette::setImageView)},
                {"setDateFormatterView:", HVMethodOf(&GXDataViewsPalette::setDateFormatterView)},
                {"setDateFormatter:", HVMethodOf(&GXDataViewsPalette::setDateFormatter)},
                {"setNumberFormatterView:", HVMethodOf(&GXDataViewsPalette::setNumberFormatterView)},
                {"setNumberFormatter:", HVMethodOf(&GXDataViewsPalette::setNumberFormatter)},
                {"textView", HVMethodOf(&GXDataViewsPalette::textView)},
                {"imageView", HVMethodOf(&GXDataViewsPalette::imageView)},
                {"dateFormatterView", HVMethodOf(&GXDataViewsPalette::dateFormatterView)},
                {"dateFormatter", HVMethodOf(&GXDataViewsPalette::dateFormatter)},
                {"numberFormatterView", HVMethodOf(&GXDataViewsPalette::numberFormatterView)},
                {"numberFormatter", HVMethodOf(&GXDataViewsPalette::numberFormatter)})

void GXDataViewsPalette::finishInstantiate() {
  if (textView_) textView_->setFont(HVFont::userFontOfSize(12.0));
  if (imageView_) {
    // The sample alone gets the picture; the view made for the drag below copies its frame and
    // frame style but starts with no image.
    imageView_->setImageFrameStyle(HVImageFrameStyle::Photo);
    imageView_->setImage(imageNamed("sampleImage_gxf"));
    // What a drag from the sample gives: an image view of its own.
    auto dragged = HVMake<HVImageView>(imageView_->frame());
    dragged->setImageFrameStyle(HVImageFrameStyle::Photo);
    associateObject(dragged.get(), GXViewPboardType, imageView_.get());
  }
  // A formatter is no view and cannot be shown itself, so it is tied to the view that stands for
  // it, under the formatter type instead of the view type.
  if (dateFormatter_) associateObject(dateFormatter_.get(), GXFormatterPboardType, dateFormatterView_.get());
  if (numberFormatter_) associateObject(numberFormatter_.get(), GXFormatterPboardType, numberFormatterView_.get());
}
