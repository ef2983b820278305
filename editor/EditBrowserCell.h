// EditBrowserCell: a row of the project browser showing one file (or a
// project window): a small icon that tells the file's edited and index
// state, then its short name. The icons come from an image set: the plain
// images for states 0 to 3 and the same images darkened for an edited file.
// The class keeps a default set and a table of sets by key.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "dps/HVImage.h"
#include "panelor/controls/HVActionCell.h"
#include "plinthar/HVClass.h"

class BWShortNames;

class EditBrowserCell : public HVActionCell {
  HV_CLASS(EditBrowserCell, HVActionCell)
 public:
  // [0] for a file without unsaved changes, [1] darkened for an edited one;
  // each indexed by index state.
  using ImageSet = std::array<std::vector<HVRef<HVImage>>, 2>;
  static constexpr const char* kDefaultImageSetKey = "DEFAULT";
  static constexpr double kImageSize = 18.0;

  EditBrowserCell() = default;

  // Each image scaled to 18 by 18, and its darkened copy.
  static ImageSet makeImageSet(const std::vector<HVRef<HVImage>>& images);
  static const ImageSet& defaultImageSet();
  static HVRef<HVImage> defaultImageForState(int state, bool modified);
  static void addImageSetForKey(const std::vector<HVRef<HVImage>>& images, const std::string& key);

  // The title is the item's short name ("" without a namer); a name with a
  // directory part shows as "name - directory". The item is kept.
  void setFile(HVObject* item, BWShortNames* namer);
  HVObject* file() const { return file_.get(); }
  // The image for the item's edited and index state (the index state of
  // the window of the view the cell is drawn in; 0 when drawn in none).
  HVRef<HVImage> imageForView(const HVView* view) const;
  const ImageSet& imageSet() const { return imageSet_ ? *imageSet_ : defaultImageSet(); }
  // Adopts the set registered under the key; an unknown key answers null
  // and changes nothing.
  const ImageSet* useImageSetForKey(const std::string& key);

  HVSize cellSizeForBounds(const HVRect& bounds) const override { return {bounds.size.width, 20.0}; }
  void drawInteriorWithFrame(const HVRect& frame, HVView* view) override;
  void highlight(bool flag, const HVRect& frame, HVView* view) override;

  // The title cell every file row shares: Helvetica 12, one line, black.
  static HVCell& nameCell();

 private:
  HVRef<HVObject> file_;
  const ImageSet* imageSet_ = nullptr;
};
