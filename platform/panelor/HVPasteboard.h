// HVPasteboard: named pasteboards (general, find, drag, font, ruler, or any
// name) holding data by type. declareTypes:owner: starts new contents and
// counts a change; the owner may give the data only when it is first asked
// for (provideData). Copy and paste, find-text sharing and drags use it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

inline constexpr const char* HVGeneralPboard = "HVGeneralPboard";
inline constexpr const char* HVFindPboard = "HVFindPboard";
inline constexpr const char* HVDragPboard = "HVDragPboard";
inline constexpr const char* HVFontPboard = "HVFontPboard";
inline constexpr const char* HVRulerPboard = "HVRulerPboard";

inline constexpr const char* HVStringPboardType = "HVStringPboardType";
inline constexpr const char* HVFilenamesPboardType = "HVFilenamesPboardType";
inline constexpr const char* HVRTFPboardType = "HVRTFPboardType";
inline constexpr const char* HVTabularTextPboardType = "HVTabularTextPboardType";
inline constexpr const char* HVFontPboardType = "HVFontPboardType";
inline constexpr const char* HVRulerPboardType = "HVRulerPboardType";
inline constexpr const char* HVColorPboardType = "HVColorPboardType";
inline constexpr const char* HVTIFFPboardType = "HVTIFFPboardType";
inline constexpr const char* HVPNGPboardType = "HVPNGPboardType";

class HVPasteboard;

// The owner of declared contents. An owner is an HVObject that also derives
// from this interface; it is not retained.
class HVPasteboardOwner {
 public:
  virtual ~HVPasteboardOwner() = default;
  // "pasteboard:provideDataForType:": set the data of `type` now (setData,
  // setString, setPropertyList).
  virtual void pasteboardProvideDataForType(HVPasteboard* pasteboard, const std::string& type) {}
  // Another declaration replaced this owner's contents.
  virtual void pasteboardChangedOwner(HVPasteboard* pasteboard) {}
};

class HVPasteboard : public HVObject {
  HV_CLASS(HVPasteboard, HVObject)
 public:
  // The pasteboard of that name, made on first use; it lives for the process.
  static HVRef<HVPasteboard> pasteboardWithName(const std::string& name);
  static HVRef<HVPasteboard> generalPasteboard() { return pasteboardWithName(HVGeneralPboard); }
  // A pasteboard of a new, unique name.
  static HVRef<HVPasteboard> pasteboardWithUniqueName();

  explicit HVPasteboard(std::string name = HVGeneralPboard) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  // New contents of these types; answers the new change count. The owner
  // (may be null) is asked for data not set by the time it is read.
  int declareTypes(const std::vector<std::string>& types, HVObject* owner);
  // More types for the present contents (the change count stays); their
  // owner may differ from the first one.
  int addTypes(const std::vector<std::string>& types, HVObject* owner);
  int changeCount() const { return changeCount_; }
  const std::vector<std::string>& types() const { return types_; }
  // The first of `types` the pasteboard holds, or nullopt.
  std::optional<std::string> availableTypeFromArray(const std::vector<std::string>& types) const;

  // False when the type has not been declared.
  bool setData(const HVData& data, const std::string& type);
  bool setString(const std::string& text, const std::string& type = HVStringPboardType);
  // Stored as property-list text (file names are a list of paths).
  bool setPropertyList(const HVValue& plist, const std::string& type);

  // The data of a declared type, asking its owner when it has not been set;
  // nullopt when the type is not there or nobody provides it.
  std::optional<HVData> dataForType(const std::string& type);
  std::optional<std::string> stringForType(const std::string& type = HVStringPboardType);
  std::optional<HVValue> propertyListForType(const std::string& type);

 private:
  std::string name_;
  int changeCount_ = 0;
  std::vector<std::string> types_;
  std::map<std::string, HVData> data_;
  std::map<std::string, HVWeak<HVObject>> owners_;
  bool providing_ = false;
};
