// Resource loading for bundles and for any object: string tables, other
// tables, images and nested bundles from the bundle a class came from, so
// code in a plug-in finds its own resources. Also interface files with an
// object as owner, and classes that live in nested bundles.
#pragma once

#include <optional>
#include <string>

#include "dps/HVImage.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVValue.h"

// Image files a bundle's images may be, in the order a lookup tries them.
// Only PNG can be drawn here; the others are tried first so that a bundle
// that carries several versions keeps its precedence.
inline constexpr const char* BWImageFileTypes[] = {"eps", "tiff", "png"};

// name.strings: a property list when the text begins with "{", else the
// strings-file format. None when the resource is missing.
std::optional<HVDictionary> BWLoadStringsNamed(HVBundle* bundle, const std::string& name);
// name.table, read the same way. A table that cannot be parsed raises.
std::optional<HVDictionary> BWLoadTableNamed(HVBundle* bundle, const std::string& name);
// The image registered under the name, else the bundle's image file of that
// name (registered under it). Null when there is none.
HVRef<HVImage> BWImageNamed(HVBundle* bundle, const std::string& name);
// The nested bundle name.bundle with its images registered; kept for the
// life of the process. Null when missing.
HVRef<HVBundle> BWLoadBundleNamed(HVBundle* bundle, const std::string& name);
// Registers every image of the bundle's Resources directory.
HVBundle* BWRegisterImages(HVBundle* bundle);
// Registers the images of a directory under their names (the first
// registration of a name wins). Raises HVInvalidArgumentException when the
// directory cannot be listed.
void BWRegisterImagesInDir(const std::string& directory);

// The same, from the bundle of an object's class.
HVRef<HVBundle> BWBundleOf(const HVObject* object);
HVRef<HVBundle> BWBundleOfClass(const HVClass& cls);
std::optional<HVDictionary> BWLoadStringsNamed(const HVObject* object, const std::string& name);
std::optional<HVDictionary> BWLoadTableNamed(const HVObject* object, const std::string& name);
HVRef<HVImage> BWImageNamed(const HVObject* object, const std::string& name);
HVRef<HVBundle> BWLoadBundleNamed(const HVObject* object, const std::string& name);
// The class linked into the program, else the one of that name from the
// nested bundle of the same name. Null when neither has it.
const HVClass* BWLookUpClass(const HVObject* object, const std::string& className);
// Loads the interface file name.gxf of the object's bundle with the owner
// (the object itself when null). True on success.
bool BWLoadGxfNamed(HVObject* object, const std::string& name, HVObject* owner = nullptr);
