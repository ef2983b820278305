/*
 * Lays buttons out from left to right and turns their clicks into actions on a delegate. Every
 * button targets the tool bar itself; itemClicked finds the item by its tag and performs the
 * stored action on the delegate. A tool bar file is checked in full before it adds buttons through
 * the same addItem, then pictures are attached and the delegate is asked which buttons to enable.
 * Items, actions and image names are parallel vectors, so an index must mean the same button in
 * all three.
 */
#include "zarvoapps/HVToolBar.h"

#include "dps/HVGraphicsContext.h"
#include "dps/HVImage.h"
#include "panelor/controls/HVCell.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVPropertyList.h"

HV_CLASS_DEFINE(HVToolBar, {"itemClicked:", HVMethodOf(&HVToolBar::itemClicked)})

namespace {
constexpr double kGap = 4.0;
constexpr double kItemHeight = 22.0;
}  // namespace

HVToolBar::HVToolBar(const HVRect& frame) : HVView(frame) {}

HVButton* HVToolBar::addItem(const std::string& title, int tag, const std::string& action) {
  double x = kGap;
  // Leaves x one gap past the last button, or at the first gap when there is none.
  for (const auto& b : items_) x = b->frame().origin.x + b->frame().size.width + kGap;
  // The width is estimated from the title's bytes: "Build" gives 12 + 7 * 5 = 47, so it spans 4 to
  // 51 and the next button starts at 55.
  double width = 12.0 + 7.0 * static_cast<double>(title.size());
  double y = (frame().size.height - kItemHeight) / 2.0;
  auto button = HVMake<HVButton>(HVRect{{x, y < 0 ? 0 : y}, {width, kItemHeight}});
  button->setTitle(title);
  button->setTag(tag);
  button->setTarget(this);
  button->setAction(HVSelector("itemClicked:"));
  button->setAutoresizingMask(HVViewMinYMargin);
  addSubview(button);
  items_.push_back(button);
  actions_.push_back(action);
  // An empty name keeps the vectors in step; initWithContentsOfFile overwrites it for buttons from
  // a file.
  imageNames_.emplace_back();
  return button.get();
}

bool HVToolBar::initWithContentsOfFile(const std::string& path) {
  auto data = HVFileManager::defaultManager().contentsAtPath(path);
  if (!data) return false;
  std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
  auto plist = HVPropertyListTryFromString(text);
  if (!plist || !plist->isDictionary()) return false;
  auto it = plist->dictionary().find("buttons");
  if (it == plist->dictionary().end() || !it->second.isArray()) return false;
  struct Entry {
    std::string image, title;
  };
  // Entries are gathered first, so a bad one late in the array returns false before any button has
  // been added.
  std::vector<Entry> entries;
  for (const HVValue& v : it->second.array()) {
    if (!v.isDictionary()) return false;
    const HVDictionary& d = v.dictionary();
    auto field = [&](const char* key) {
      auto f = d.find(key);
      return f != d.end() && f->second.isString() ? f->second.stringValue() : std::string();
    };
    Entry e{field("image"), field("title")};
    if (e.image.empty() && e.title.empty()) return false;
    entries.push_back(e);
  }
  if (entries.empty()) return false;
  // Set before the loop, because imageNamed looks for the pictures in this directory.
  imageDirectory_ = HVPathByDeletingLastComponent(path);
  for (const Entry& e : entries) {
    // The tag is the number of items before the call, so buttons from a file count on from those
    // already there.
    HVButton* b = addItem(e.title.empty() ? e.image : e.title, static_cast<int>(items_.size()), "toolBarAction:");
    imageNames_.back() = e.image;
    if (HVRef<HVImage> image = imageNamed(e.image)) {
      b->setImage(image);
      b->setImagePosition(HVCellImagePosition::ImageOnly);
      // The width follows the picture: 16 wide gives 26. It must be set before the next addItem,
      // which places its button by this frame.
      HVRect f = b->frame();
      b->setFrame(HVRect{f.origin, {image->size().width + 10.0, f.size.height}});
    }
  }
  // Runs last, since a validator may ask for the image name of any button.
  validateItems();
  return true;
}

HVRef<HVImage> HVToolBar::imageNamed(const std::string& name) const {
  // A slash or a leading dot is refused, so a name can only mean a file directly in the tool bar's
  // directory.
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') return {};
  if (HVRef<HVImage> known = HVImage::imageNamed(name)) return known;
  if (imageDirectory_.empty()) return {};
  std::string path = HVPathByAppendingComponent(imageDirectory_, name + ".png");
  if (!HVFileManager::defaultManager().fileExistsAtPath(path)) return {};
  HVRef<HVImage> image = HVImage::imageWithContentsOfFile(path);
  // When the name cannot be given to the new image, the image registered under it is returned
  // instead.
  if (image && !image->setName(name)) return HVImage::imageNamed(name);
  return image;
}

std::string HVToolBar::imageNameOfItem(const HVButton* button) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == button) return imageNames_[i];
  return "";
}

void HVToolBar::validateItems() {
  // The cast gives null both without a delegate and for one that is no validator.
  auto* validator = dynamic_cast<HVToolBarValidator*>(delegate_.get());
  if (!validator) return;
  for (const auto& b : items_) b->setEnabled(validator->validateToolBarButton(b.get()));
}

HVButton* HVToolBar::itemWithTag(int tag) const {
  for (const auto& b : items_)
    if (b->tag() == tag) return b.get();
  return nullptr;
}

// The first item with the tag decides. Clicks come this way too, so items that share a tag would
// all act as the first of them.
bool HVToolBar::performClickOnItemWithTag(int tag) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->tag() != tag) continue;
    HVObject* d = delegate_.get();
    if (!d || !d->respondsToSelector(HVSelector(actions_[i]))) return false;
    d->perform(HVSelector(actions_[i]), HVValue(HVRef<HVObject>(items_[i].get())));
    return true;
  }
  return false;
}

void HVToolBar::itemClicked(HVObject* sender) {
  if (auto* b = dynamic_cast<HVButton*>(sender)) performClickOnItemWithTag(b->tag());
}

void HVToolBar::drawRect(const HVRect& rect) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(HVControlColor());
  ctx.rectFill(rect);
}
