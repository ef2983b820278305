// HVRichText: rich text in and out. RTF is read into an attributed string
// (fonts, sizes, bold and italic, underline, text and background colours,
// paragraph alignment, indents, spacing and tab stops, attachments) and
// written back in a form this reader reads to an equal string (line
// spacing, the tab interval after the last stop and line breaking are not
// carried; text without a font is written in Helvetica 12). An RTFD
// is a directory holding "TXT.rtf" and each attachment as a file beside
// it. Documents, the pasteboard and text views read and write through it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "HVAttributedString.h"

class HVRichText {
 public:
  // The text of RTF data; null with a reason in `error` when the data is
  // not RTF. Text after a missing closing brace is kept.
  static HVRef<HVMutableAttributedString> readRTF(std::string_view rtf, std::string* error = nullptr);
  static std::string writeRTF(const HVAttributedString& text);

  // An RTFD directory. Attachments are named by their file names, made
  // unique and stripped of any directory part; on reading, a name that
  // would leave the directory loads nothing.
  static HVRef<HVMutableAttributedString> readRTFD(const std::string& directory, std::string* error = nullptr);
  static bool writeRTFD(const HVAttributedString& text, const std::string& directory, std::string* error = nullptr);

  // The characters without attributes and without attachment characters.
  static std::u16string plainText(const HVAttributedString& text);
  static std::optional<std::u16string> plainTextFromRTF(std::string_view rtf, std::string* error = nullptr);

  // The name of the rich text inside an RTFD directory.
  static constexpr const char* kRTFDTextName = "TXT.rtf";
};
