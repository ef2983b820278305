// An image's width and height, for the views that lay out icons.
#pragma once

#include "dps/HVImage.h"

double BWImageWidth(const HVImage* image);
double BWImageHeight(const HVImage* image);
