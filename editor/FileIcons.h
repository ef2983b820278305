// FileIcons: the small pictures the file cells, dividers and file wells
// show. Each is the named image when the application has one, else drawn
// here once and registered under its name: the small file in its four index
// states ("smallFileImage", "smallFileImageLoaded", "smallFileImageStale",
// "smallFileImageLoading"), several files ("Documents_color"), the close
// button ("ZRclose", pressed "ZRcloseH", edited "ZRediting") and the index
// tabs ("yellowTab", "redTab", "greenTab").
#pragma once

#include <string>

#include "dps/HVImage.h"

class FileIcons {
 public:
  static HVRef<HVImage> imageNamed(const std::string& name);
  // A copy of the image at the size with black at a third of full strength
  // laid over its opaque parts: the picture of an edited file.
  static HVRef<HVImage> darkened(HVImage* image, const HVSize& size);
  static HVRef<HVImage> darkened(HVImage* image) { return darkened(image, image ? image->size() : HVSize{}); }
};
