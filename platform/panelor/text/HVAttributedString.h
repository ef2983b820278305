// HVAttributedString: UTF-16 text with attribute runs (fonts, colours,
// paragraph styles, underline, attachments, custom attributes). The text
// system, rich text reading and writing and the text views work on it.
// string() and attributesAtIndex() are the primitives: a subclass that
// keeps its characters elsewhere overrides them and everything else
// follows. Indexes and ranges are in 16-bit units; an index or range past
// the text raises "HVRangeException".
#pragma once

#include <string>

#include "HVAttributeRuns.h"
#include "HVTextAttributes.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVObject.h"

class HVAttributedString : public HVObject {
  HV_CLASS(HVAttributedString, HVObject)
 public:
  HVAttributedString() = default;
  explicit HVAttributedString(std::u16string text, HVTextAttributes attrs = {});
  explicit HVAttributedString(const std::string& utf8, HVTextAttributes attrs = {});
  // A copy of any attributed string (through its primitives).
  explicit HVAttributedString(const HVAttributedString& other);

  // Primitives.
  virtual const std::u16string& string() const { return text_; }
  virtual HVTextAttributes attributesAtIndex(unsigned index, HVRange* effectiveRange) const;

  unsigned length() const { return static_cast<unsigned>(string().size()); }
  // The value of one attribute at the index (none when absent) and the
  // range over which it is the same within the run found.
  HVAttributeValue attributeAtIndex(std::string_view name, unsigned index, HVRange* effectiveRange) const;
  // The attributes at the index and the longest range within `inRange`
  // over which they are equal, joining runs that effective ranges split.
  virtual HVTextAttributes attributesAtIndexLongestEffectiveRange(unsigned index, HVRange* longest,
                                                                  const HVRange& inRange) const;
  virtual HVAttributeValue attributeAtIndexLongestEffectiveRange(std::string_view name, unsigned index,
                                                                 HVRange* longest, const HVRange& inRange) const;

  HVRef<HVAttributedString> attributedSubstringFromRange(const HVRange& range) const;
  bool isEqualToAttributedString(const HVAttributedString& other) const;
  // The range of whole lines ("\n", "\r\n", "\r", U+2028 and U+2029 end
  // them) holding the range, each line's terminator included.
  HVRange lineRangeForRange(const HVRange& range) const;
  // The paragraph range (as lineRangeForRange; U+2028 does not end one).
  HVRange paragraphRangeForRange(const HVRange& range) const;

  std::string description() const override;

 protected:
  void checkIndex(unsigned index, const char* what) const;
  void checkRange(const HVRange& range, const char* what) const;

  // The store of this class's own characters and runs; subclasses with a
  // backing store of their own leave it empty.
  std::u16string text_;
  HVAttributeRuns runs_;
};

class HVMutableAttributedString : public HVAttributedString {
  HV_CLASS(HVMutableAttributedString, HVAttributedString)
 public:
  using HVAttributedString::HVAttributedString;
  HVMutableAttributedString() = default;
  explicit HVMutableAttributedString(const HVAttributedString& other) : HVAttributedString(other) {}

  // Primitives. The new characters take the attributes of the first
  // replaced character, or of the one before an insertion (the one after
  // it at the start).
  virtual void replaceCharactersInRange(const HVRange& range, const std::u16string& text);
  virtual void setAttributes(const HVTextAttributes& attrs, const HVRange& range);

  virtual void replaceCharactersInRange(const HVRange& range, const HVAttributedString& text);
  virtual void addAttribute(const std::string& name, const HVAttributeValue& value, const HVRange& range);
  void addAttributes(const HVTextAttributes& attrs, const HVRange& range);
  virtual void removeAttribute(const std::string& name, const HVRange& range);
  void appendAttributedString(const HVAttributedString& text);
  void insertAttributedString(const HVAttributedString& text, unsigned index);
  void deleteCharactersInRange(const HVRange& range);
  void setAttributedString(const HVAttributedString& text);

  // Groups of changes; the text storage processes its edits at the end
  // of the outermost group.
  virtual void beginEditing() {}
  virtual void endEditing() {}
};
