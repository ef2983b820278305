#include "juxtal/RichTextReader.h"

#include "panelor/text/HVRichText.h"

namespace juxtal {

// The suite reads rich text in one place, the text system's reader. Its line
// and paragraph separators end lines here, so that the plain text keeps the
// document's lines; a document it cannot read has no text.
std::u16string plainTextOfRichText(std::string_view rtf) {
  std::u16string text = HVRichText::plainTextFromRTF(rtf).value_or(std::u16string());
  for (char16_t& c : text)
    if (c == u'\u2028' || c == u'\u2029') c = u'\n';
  return text;
}

}  // namespace juxtal
