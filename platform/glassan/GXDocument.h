// GXDocument: one interface document open in the design application: the
// objects of its interface file, its project, and its connectors (help
// connectors and tool tips). The file is the layer's interface format; the
// connectors are stored under "helpConnectors", each naming its
// destination object, so that a document written and read back holds the
// same connectors.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "glassan/GXProject.h"
#include "glassan/HVGXHelpConnector.h"
#include "panelor/HVGxfLoader.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVValue.h"

class GXDocument : public HVObject {
  HV_CLASS(GXDocument, HVObject)
 public:
  GXDocument() = default;

  // Reads an interface file (objects, connections and connectors); false
  // with the reason in error when it is not one or a connector names no
  // object of the file.
  bool readFromFile(const std::string& path, std::string* error = nullptr);
  bool readFromString(const std::string& text, std::string* error = nullptr);
  // Writes the document back atomically; false with the reason when it cannot.
  bool writeToFile(const std::string& path, std::string* error = nullptr) const;
  std::string interfaceText() const;

  HVObject* objectNamed(const std::string& name) const { return contents_.objectNamed(name); }
  // "" for an object that is not part of the document.
  std::string nameOfObject(const HVObject* object) const;

  GXProject* project() const { return project_.get(); }
  void setProject(HVRef<GXProject> project) { project_ = std::move(project); }

  // The connectors whose source is the object (every one for null) and
  // whose class is cls or a subclass, in the order they were added.
  std::vector<HVRef<HVObject>> connectorsForSource(HVObject* source, const HVClass& cls) const;
  void addConnector(HVObject* connector);
  void removeConnector(HVObject* connector);
  // Whether the document changed since it was read or written.
  bool isEdited() const { return edited_; }
  void touch() { edited_ = true; }

 private:
  HVGxfContents contents_;
  HVDictionary root_;
  HVRef<GXProject> project_;
  std::vector<HVRef<HVObject>> connectors_;
  mutable bool edited_ = false;
};
