/*
 * Holds the four strings that locate a symbol's description, and shows it through functions the
 * caller supplies. With docPath "/R" and keyName "F.rtf", the document opened is /R/F.rtf.
 */
#include "core/DocumentationReference.h"

#include "plinthar/HVPath.h"

// These selector names are what callers by message use, and two differ from the getters' wording:
// docPath is set by setDocumentationPath: and tag by setMarkerTag:.
HV_CLASS_DEFINE(DocumentationReference, {"frameworkName", HVMethodOf(&DocumentationReference::frameworkName)},
                {"docPath", HVMethodOf(&DocumentationReference::docPath)},
                {"keyName", HVMethodOf(&DocumentationReference::keyName)},
                {"tag", HVMethodOf(&DocumentationReference::tag)},
                {"setFrameworkName:", HVMethodOf(&DocumentationReference::setFrameworkName)},
                {"setDocumentationPath:", HVMethodOf(&DocumentationReference::setDocumentationPath)},
                {"setKeyName:", HVMethodOf(&DocumentationReference::setKeyName)},
                {"setMarkerTag:", HVMethodOf(&DocumentationReference::setMarkerTag)})

HVRef<DocumentationReference> DocumentationReference::documetationReferenceForFrameworkName(
    const std::string& frameworkName, const std::string& docPath, const std::string& keyName, const std::string& tag) {
  auto ref = HVMake<DocumentationReference>();
  ref->setFrameworkName(frameworkName);
  ref->setDocumentationPath(docPath);
  ref->setKeyName(keyName);
  ref->setMarkerTag(tag);
  return ref;
}

std::string DocumentationReference::documentPath() const { return HVPathByAppendingComponent(docPath_, keyName_); }

std::string DocumentationReference::markerText() const { return "HV_DEV_DOCFOR:" + tag_; }

bool DocumentationReference::showDocumentation(const Opener& open, const MarkerFinder& findMarker) const {
  // A missing opener counts as a document that could not be shown. The marker search is optional
  // and its result is ignored, so true says that the document opened, not that the marker was
  // found.
  HVObject* view = open ? open(documentPath()) : nullptr;
  if (!view) return false;
  if (findMarker) findMarker(view, markerText());
  return true;
}
