/*
 * Forwards to HVImage's file loader; no name is looked up or registered here.
 */
#include "core/HVImage+HVStrings.h"

HVRef<HVImage> BWImageFromFile(const std::string& path) { return HVImage::imageWithContentsOfFile(path); }
