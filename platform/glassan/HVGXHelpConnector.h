// HVGXHelpConnector: a help connector of an interface document: it ties an
// object of the document (its destination) to a context-help file, or, when
// its file is HVToolTipHelpKey, to a tool-tip text kept as its marker.
// Documents keep their connectors and store them in their interface file.
#pragma once

#include <string>

#include "plinthar/HVClass.h"

class HVGXHelpConnector : public HVObject {
  HV_CLASS(HVGXHelpConnector, HVObject)
 public:
  HVGXHelpConnector() = default;
  HVGXHelpConnector(std::string file, std::string marker, HVObject* destination)
      : file_(std::move(file)), marker_(std::move(marker)), destination_(destination) {}

  const std::string& file() const { return file_; }
  void setFile(const std::string& file) { file_ = file; }
  const std::string& marker() const { return marker_; }
  void setMarker(const std::string& marker) { marker_ = marker; }
  // The object it belongs to (held by the document, not by the connector).
  HVObject* destination() const { return destination_.get(); }
  void setDestination(HVObject* destination) { destination_ = destination; }
  // What it shows: the help file's name ("" for none).
  std::string label() const { return file_; }
  bool isToolTip() const;

 private:
  std::string file_, marker_;
  HVWeak<HVObject> destination_;
};
