// BWSymbolRecord: one symbol of a file as the index server reported it,
// the way the project browser's symbol column reads it. Lines and columns
// count from 1; an extent covers its start column through its end column.
#pragma once

#include <cstdint>
#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

struct BWSymbolExtent {
  std::string file;  // "UNKNOWN" when the server does not know it
  unsigned startLine = 0, startColumn = 0, endLine = 0, endColumn = 0;
};

class BWSymbolRecord : public HVObject {
  HV_CLASS(BWSymbolRecord, HVObject)
 public:
  BWSymbolRecord() = default;
  std::string name;
  std::uint32_t kind = 0;  // the server's type word
  BWSymbolExtent nameExtent;
  BWSymbolExtent fullExtent;
  std::string displayName;  // the text the cell shows
  long fileTime = 0;        // the file's modification time (seconds) when the server read it; 0: unknown
};
