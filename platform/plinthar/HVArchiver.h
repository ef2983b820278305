// HVArchiver / HVUnarchiver: HVValue trees in a versioned binary form, used
// for documentation indexes, stored settings and anything kept as data.
//
// Layout (little-endian): "HVAR", a 16-bit version (1), then one record. A
// record is a tag byte and its body: 0 none, 1 NO, 2 YES, 3 integer (8 bytes),
// 4 real (8 bytes, IEEE), 5 string and 6 data (32-bit length, bytes), 7 date
// (8-byte real seconds), 8 array (32-bit count, records), 9 dictionary
// (32-bit count, then key length, key bytes and record for each entry).
//
// Only values are archived: an object reference is refused with
// HVInvalidArgumentException (its state is not a value, and a description
// read back as a string would pass for data it never was). The reader checks
// every length and count against the bytes left and the nesting depth, and
// raises HVInconsistentArchiveException on anything malformed.
#pragma once

#include <string>
#include <string_view>

#include "plinthar/HVValue.h"

inline constexpr const char* HVInconsistentArchiveException = "HVInconsistentArchiveException";

class HVArchiver {
 public:
  static constexpr unsigned version = 1;
  static constexpr int maxDepth = 512;  // as deep as a property list may be

  static HVData archivedDataWithRootObject(const HVValue& root);
  // Writes the archive atomically. False when the file cannot be written;
  // raises like archivedDataWithRootObject for a value that cannot be archived.
  static bool archiveRootObject(const HVValue& root, const std::string& path);
};

class HVUnarchiver {
 public:
  static HVValue unarchiveObjectWithData(const HVData& data);
  static HVValue unarchiveObjectWithBytes(std::string_view bytes);
  // None when the file cannot be read; raises when it is not a sound archive.
  static HVValue unarchiveObjectWithFile(const std::string& path);
};
