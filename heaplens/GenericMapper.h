// The rules of a category mapping: each moves heap groups into a named
// category (its "color"): a text rule the groups passing through a function
// named like its argument, a path rule those under a browser path, a zone
// rule those in a zone. A mapping is an ordered list of rules; mapping files
// and the pasteboard keep it as a text property list, one entry per rule of
// three strings: type name, category, argument. Used by the mapping editor
// and the process window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plinthar/HVValue.h"

class GenericMapper {
 public:
  enum Type { Text = 0, Path = 1, Zone = 2 };

  // A rule of the type (Text, Path, Zone); null for any other.
  static std::unique_ptr<GenericMapper> make(int mapType, const std::string& color, const std::string& arg);
  virtual ~GenericMapper() = default;

  virtual int mapType() const { return -1; }
  const std::string& color() const { return color_; }
  const std::string& arg() const { return arg_; }
  // "Text", "Path", "Zone"; empty for another number.
  static std::string typeName(int mapType);
  // The type of a name, or -1.
  static int typeNamed(const std::string& name);

  // Rules <-> property list entries; an entry whose type name is none of the
  // three is skipped, its text added to *badEntries.
  HVValue propertyListRepresentation() const;
  static HVValue mappingToPropertyList(const std::vector<std::unique_ptr<GenericMapper>>& mapping);
  static std::vector<std::unique_ptr<GenericMapper>> propertyListToMapping(const HVValue& list,
                                                                           std::vector<std::string>* badEntries);
  static std::unique_ptr<GenericMapper> instanceWithPropertyList(const HVValue& entry, std::string* badType);
  std::unique_ptr<GenericMapper> copy() const { return make(mapType(), color_, arg_); }

 protected:
  GenericMapper(std::string color, std::string arg) : color_(std::move(color)), arg_(std::move(arg)) {}

 private:
  std::string color_;
  std::string arg_;
};

class TextMapper : public GenericMapper {
 public:
  TextMapper(std::string color, std::string arg) : GenericMapper(std::move(color), std::move(arg)) {}
  int mapType() const override { return Text; }
};

class PathMapper : public GenericMapper {
 public:
  PathMapper(std::string color, std::string arg) : GenericMapper(std::move(color), std::move(arg)) {}
  int mapType() const override { return Path; }
};

class ZoneMapper : public GenericMapper {
 public:
  ZoneMapper(std::string color, std::string arg) : GenericMapper(std::move(color), std::move(arg)) {}
  int mapType() const override { return Zone; }
};

using Mapping = std::vector<std::unique_ptr<GenericMapper>>;
