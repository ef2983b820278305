// HVTextAttributes: the attribute dictionary of a run of text (attribute
// name to value), and the names of the standard attributes. It is a cheap
// value: copies share one immutable map and a change copies it first, so
// attribute lookups can answer it by value while the text changes under
// the caller (lazy attribute processing edits the runs during layout).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "HVAttributeValue.h"

// The standard attribute names. Values: the font an HVFont, the colours
// HVColor, the paragraph style an HVParagraphStyle, the underline an
// integer (HVUnderlineStyleSingle or 0), the attachment an HVTextAttachment.
inline const std::string HVFontAttributeName = "HVFont";
inline const std::string HVForegroundColorAttributeName = "HVColor";
inline const std::string HVBackgroundColorAttributeName = "HVBackgroundColor";
inline const std::string HVParagraphStyleAttributeName = "HVParagraphStyle";
inline const std::string HVUnderlineStyleAttributeName = "HVUnderline";
inline const std::string HVAttachmentAttributeName = "HVAttachment";

enum : int { HVUnderlineStyleNone = 0, HVUnderlineStyleSingle = 1 };

// The character that stands for an attachment in the text.
inline constexpr char16_t HVAttachmentCharacter = 0xFFFC;

class HVTextAttributes {
 public:
  using Map = std::map<std::string, HVAttributeValue, std::less<>>;

  HVTextAttributes() = default;
  HVTextAttributes(std::initializer_list<Map::value_type> items);

  bool empty() const { return !map_ || map_->empty(); }
  std::size_t size() const { return map_ ? map_->size() : 0; }
  // The value of the name, or null when absent.
  const HVAttributeValue* get(std::string_view name) const;
  bool has(std::string_view name) const { return get(name) != nullptr; }
  void set(const std::string& name, HVAttributeValue value);
  void remove(std::string_view name);
  // Every attribute of `other` set here (its values win).
  void addAll(const HVTextAttributes& other);

  const Map& map() const;
  Map::const_iterator begin() const { return map().begin(); }
  Map::const_iterator end() const { return map().end(); }

  bool operator==(const HVTextAttributes& o) const;
  std::string description() const;

 private:
  Map& mutableMap();
  std::shared_ptr<const Map> map_;
};
