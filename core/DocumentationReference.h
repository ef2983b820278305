// DocumentationReference: where the description of a symbol is: the
// framework, its reference directory, the document inside it and the tag
// of the description's marker. Made by the documentation lookup, shown by
// whoever asked.
#pragma once

#include <functional>
#include <string>

#include "plinthar/HVClass.h"

class DocumentationReference : public HVObject {
  HV_CLASS(DocumentationReference, HVObject)
 public:
  // The selector keeps its spelling.
  static HVRef<DocumentationReference> documetationReferenceForFrameworkName(const std::string& frameworkName,
                                                                             const std::string& docPath,
                                                                             const std::string& keyName,
                                                                             const std::string& tag);

  const std::string& frameworkName() const { return frameworkName_; }
  const std::string& docPath() const { return docPath_; }
  const std::string& keyName() const { return keyName_; }
  const std::string& tag() const { return tag_; }
  void setFrameworkName(const std::string& s) { frameworkName_ = s; }
  void setDocumentationPath(const std::string& s) { docPath_ = s; }
  void setKeyName(const std::string& s) { keyName_ = s; }
  void setMarkerTag(const std::string& s) { tag_ = s; }

  // The document's path: keyName inside docPath.
  std::string documentPath() const;
  // The text of the description's marker: "HV_DEV_DOCFOR:" and the tag.
  std::string markerText() const;

  // Opens the document (open answers the text view that shows it, or null)
  // and finds the marker in it. False when the document could not be shown.
  using Opener = std::function<HVObject*(const std::string& path)>;
  using MarkerFinder = std::function<bool(HVObject* textView, const std::string& marker)>;
  bool showDocumentation(const Opener& open, const MarkerFinder& findMarker) const;

 private:
  std::string frameworkName_, docPath_, keyName_, tag_;
};
