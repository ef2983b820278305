// QvSymbolInfo: one symbol record as the index holds it and as it crosses
// the connection (a dictionary value). Lines and columns count from 1; the
// file is "UNKNOWN" when the index has none.
#pragma once

#include <cstdint>
#include <string>

#include "plinthar/HVValue.h"

struct QvSymbolInfo {
  std::int64_t id = 0;        // the index's number of the record (0: none)
  std::string name;
  std::string display;        // accessorizedSymbolName
  int positionOfName = 0;     // where the name starts in display
  std::uint32_t type = 0;     // kind, scope and role bits (QvSymbolKind.h)
  std::string file = "UNKNOWN";
  int startLine = 0, startColumn = 0, endLine = 0, endColumn = 0;
  std::int64_t fileTime = 0;  // modification time of the file when indexed
  std::int64_t parent = 0;    // the enclosing record, 0 for none
  std::string target;         // a reference: the name it refers to
  std::string superName;      // a class: its superclass; a category: its class

  std::uint32_t kind() const { return type & 0xFFFF; }
  bool contains(int line, int column) const;

  HVValue toValue() const;
  static QvSymbolInfo fromValue(const HVValue& v);
};

// An index error or warning: severity 2 is an error.
struct QvIndexError {
  std::string message;
  int severity = 2;
  std::string file;
  int startLine = 0, startColumn = 0, endLine = 0, endColumn = 0;

  HVValue toValue() const;
  static QvIndexError fromValue(const HVValue& v);
};
