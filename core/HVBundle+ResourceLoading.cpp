/*
 * Finds resources in a given bundle; the overloads taking an object first find the bundle of its
 * class, then call the bundle versions. Tables are read from disk on each call, whereas images
 * stay registered by name with HVImage and nested bundles stay in a static list. A missing
 * resource gives an empty result, but a property list that is not a dictionary or a directory that
 * cannot be listed raises.
 */
#include "core/HVBundle+ResourceLoading.h"

#include <mutex>
#include <vector>

#include "panelor/HVGxfLoader.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVPropertyList.h"

namespace {
std::optional<HVDictionary> loadTable(HVBundle* bundle, const std::string& name, const std::string& type) {
  if (!bundle) return std::nullopt;
  std::string path = bundle->pathForResource(name, type);
  if (path.empty()) return std::nullopt;
  auto data = HVFileManager::defaultManager().contentsAtPath(path);
  if (!data) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
  // The first character that is not white space picks the format: a text starting with a newline
  // and then "{" is parsed as a property list, "a = b;" as a strings file. An empty or blank file
  // has no such character and also goes to the strings parser.
  std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && text[start] == '{') {
    HVValue v = HVPropertyListFromData(text);
    if (!v.isDictionary())
      throw HVException(HVParseErrorException, HVFormat("%@ does not hold a dictionary", path));
    return v.dictionary();
  }
  return HVStringsFileFromData(text);
}

// Nested bundles live as long as the process, like the images they register.
std::vector<HVRef<HVBundle>>& keptBundles() {
  static std::vector<HVRef<HVBundle>> kept;
  return kept;
}

// The comparison is exact, so "png" is accepted and "PNG" is not.
bool isImageType(const std::string& ext) {
  for (const char* t : BWImageFileTypes)
    if (ext == t) return true;
  return false;
}
}  // namespace

std::optional<HVDictionary> BWLoadStringsNamed(HVBundle* bundle, const std::string& name) {
  return loadTable(bundle, name, "strings");
}

std::optional<HVDictionary> BWLoadTableNamed(HVBundle* bundle, const std::string& name) {
  return loadTable(bundle, name, "table");
}

HVRef<HVImage> BWImageNamed(HVBundle* bundle, const std::string& name) {
  // The registry is shared by all bundles, so a name already registered from another bundle wins
  // over this bundle's own file.
  if (HVRef<HVImage> known = HVImage::imageNamed(name)) return known;
  if (!bundle) return {};
  for (const char* type : BWImageFileTypes) {
    std::string path = bundle->pathForResource(name, type);
    if (path.empty()) continue;
    HVRef<HVImage> image = HVImage::imageWithContentsOfFile(path);
    // A file that cannot be read as an image does not end the search; the next type is tried.
    if (!image) continue;
    // When the name is refused, the caller gets whatever image is registered under it instead of
    // an unregistered copy.
    if (!image->setName(name)) return HVImage::imageNamed(name);
    return image;
  }
  return {};
}

HVRef<HVBundle> BWLoadBundleNamed(HVBundle* bundle, const std::string& name) {
  if (!bundle) return {};
  std::string path = bundle->pathForResource(name, "bundle");
  if (path.empty()) return {};
  HVRef<HVBundle> nested = HVBundle::bundleWithPath(path);
  if (!nested) return {};
  // This may raise when the resource directory cannot be listed, and then the bundle is not kept.
  BWRegisterImages(nested.get());
  keptBundles().push_back(nested);
  return nested;
}

HVBundle* BWRegisterImages(HVBundle* bundle) {
  if (bundle) BWRegisterImagesInDir(bundle->resourcePath());
  return bundle;
}

void BWRegisterImagesInDir(const std::string& directory) {
  auto entries = HVFileManager::defaultManager().directoryContentsAtPath(directory);
  if (!entries)
    throw HVException(HVInvalidArgumentException,
                      HVFormat("Invalid directory \"%@\" passed to [HVBundle registerImagesInDir:]", directory));
  for (const std::string& entry : *entries) {
    if (!isImageType(HVPathExtension(entry))) continue;
    std::string name = HVPathByDeletingExtension(entry);
    // With "a.tiff" and "a.png" in one directory, whichever is listed first takes the name "a";
    // the order of BWImageFileTypes plays no part here, unlike in BWImageNamed.
    if (HVImage::imageNamed(name)) continue;
    std::string path = HVPathByAppendingComponent(directory, entry);
    HVRef<HVImage> image = HVImage::imageByReferencingFile(path);
    if (!image) HVLog("+[HVBundle registerImagesInDir:] could not init image for: %@", path);
    // A null image logs both messages, and the loop goes on to the next entry.
    if (!image || !image->setName(name)) HVLog("+[HVBundle registerImagesInDir:] could not set name for image: %@", path);
  }
}

HVRef<HVBundle> BWBundleOfClass(const HVClass& cls) {
  HVRef<HVBundle> b = HVBundle::bundleForClass(cls);
  // A class for which no bundle is found uses the main bundle's resources.
  return b ? b : HVBundle::mainBundle();
}

HVRef<HVBundle> BWBundleOf(const HVObject* object) {
  return object ? BWBundleOfClass(object->hvClass()) : HVBundle::mainBundle();
}

std::optional<HVDictionary> BWLoadStringsNamed(const HVObject* object, const std::string& name) {
  return BWLoadStringsNamed(BWBundleOf(object).get(), name);
}

std::optional<HVDictionary> BWLoadTableNamed(const HVObject* object, const std::string& name) {
  return BWLoadTableNamed(BWBundleOf(object).get(), name);
}

HVRef<HVImage> BWImageNamed(const HVObject* object, const std::string& name) {
  return BWImageNamed(BWBundleOf(object).get(), name);
}

HVRef<HVBundle> BWLoadBundleNamed(const HVObject* object, const std::string& name) {
  return BWLoadBundleNamed(BWBundleOf(object).get(), name);
}

const HVClass* BWLookUpClass(const HVObject* object, const std::string& className) {
  if (const HVClass* cls = HVClass::named(className)) return cls;
  // Reached only for a class not yet known. Loading the nested bundle's code is what can make the
  // class known, hence the second lookup by name. The bundle's images are registered even if that
  // load then fails.
  HVRef<HVBundle> nested = BWLoadBundleNamed(object, className);
  if (!nested || !nested->load()) return nullptr;
  return HVClass::named(className);
}

bool BWLoadGxfNamed(HVObject* object, const std::string& name, HVObject* owner) {
  // The bundle is that of the object even when a different owner is passed.
  return HVLoadGxfNamed(name, owner ? owner : object, BWBundleOf(object).get());
}
