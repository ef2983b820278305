/*
 * Reads one side of the image's size, giving 0 for a null image.
 */
#include "core/HVImage+CodeEditSpecials.h"

double BWImageWidth(const HVImage* image) { return image ? image->size().width : 0; }
double BWImageHeight(const HVImage* image) { return image ? image->size().height : 0; }
