// ShortNamer: the shortest trailing part of each path that tells an item
// apart from the others of its list. The project window keeps one for its
// open files, the controller one while the save-modified panel runs.
// fullPathCompare is the order of such lists: file name, then the enclosing
// directory's name, and so on up, without regard to case.
#pragma once

#include <string>
#include <vector>

#include "core/services/BWDocumentServices.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

// <0, 0, >0 as a sorts before, with, after b.
int fullPathCompare(const std::string& a, const std::string& b);
// The reverse order.
inline int alphaFileCompare(const std::string& a, const std::string& b) { return -fullPathCompare(a, b); }

// The path of an item: a BWFileItem's fileName, else what it answers to
// "fileName", else "".
std::string BWFileNameOf(HVObject* item);

class ShortNamer : public HVObject, public BWShortNames {
  HV_CLASS(ShortNamer, HVObject)
 public:
  // Forgets the old names and names exactly these items.
  void recomputeShortNames(const std::vector<HVRef<HVObject>>& items);
  std::string shortNameForFile(HVObject* file) override;
  HVObject* fileForShortName(const std::string& name) override;
  std::size_t count() const { return names_.size(); }

 private:
  std::vector<std::pair<HVRef<HVObject>, std::string>> names_;
};
