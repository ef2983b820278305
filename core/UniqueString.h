// UniqueString: interned C strings. `autoreleaseString` answers one shared
// copy per distinct content that stays valid until the current autorelease
// pool is emptied, and is freed once nobody holds it. Main thread only.
#pragma once

#include <cstddef>
#include <string_view>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class UniqueString : public HVObject {
  HV_CLASS(UniqueString, HVObject)
 public:
  explicit UniqueString(const char* cString);
  ~UniqueString() override;

  std::size_t length() const { return length_; }
  char characterAtIndex(std::size_t i) const { return string_[i]; }
  const char* cString() const { return string_; }
  std::string description() const override { return std::string(string_, length_); }

  // The set's member with that content, made (and its creator's hold put in
  // the current autorelease pool) when there is none.
  static HVRef<UniqueString> uniqueString(const char* cString);
  // Whether the intern set holds a member of that content. For tests.
  static bool isInterned(std::string_view text);

 private:
  char* string_;
  std::size_t length_;
  bool interned_ = false;
};

// Interned copy held until the current autorelease pool is emptied; nullptr for nullptr.
const char* autoreleaseString(const char* cString);
// Interned copy held once more by the caller, until `releaseString`.
const char* retainString(const char* cString);
// Drops one hold taken by `retainString` of the member with that content.
void releaseString(const char* cString);
// Frees a C string allocated with the C allocator (not an interned one).
void freeString(char* cString);
