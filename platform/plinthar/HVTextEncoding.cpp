/*
 * Turns file bytes into UTF-16 text and back, remembering the encoding and byte order mark so that
 * a file can be written as it was read. Decoding tries the strictest evidence first: a UTF-16
 * mark, then well-formed UTF-8, then Latin-1, which accepts any bytes. Encoding can fail only for
 * Latin-1, and HVCanEncodeText tells beforehand whether it would.
 */
#include "plinthar/HVTextEncoding.h"

#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVString.h"

const char* HVTextEncodingName(HVTextEncoding encoding) {
  switch (encoding) {
    case HVTextEncoding::UTF8: return "UTF-8";
    case HVTextEncoding::UTF16LE: return "UTF-16LE";
    case HVTextEncoding::UTF16BE: return "UTF-16BE";
    case HVTextEncoding::Latin1: return "ISO-8859-1";
  }
  return "UTF-8";
}

HVDecodedText HVDecodeText(std::string_view bytes) {
  HVDecodedText out;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // A UTF-16 file has a mark and a whole number of units; with an odd byte
  // count it is something else and is read byte for byte below.
  if (bytes.size() >= 2 && bytes.size() % 2 == 0 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
    bool little = b(0) == 0xFF;
    out.encoding = little ? HVTextEncoding::UTF16LE : HVTextEncoding::UTF16BE;
    out.byteOrderMark = true;
    // One unit less than the byte count suggests, for the mark that is not kept in the text.
    out.text.reserve(bytes.size() / 2 - 1);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      out.text += static_cast<char16_t>(little ? (b(i) | (b(i + 1) << 8)) : ((b(i) << 8) | b(i + 1)));
    return out;
  }
  // Plain ASCII and empty input end here as UTF-8.
  if (HVIsValidUTF8(bytes)) {
    out.encoding = HVTextEncoding::UTF8;
    if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
      out.byteOrderMark = true;
      // The mark is recorded, not decoded, so it does not appear as U+FEFF in the text.
      bytes.remove_prefix(3);
    }
    out.text = HVUTF16FromUTF8(bytes);
    return out;
  }
  out.encoding = HVTextEncoding::Latin1;
  out.text.resize(bytes.size());
  // Each byte value is its own code point in Latin-1: E9 becomes U+00E9.
  for (std::size_t i = 0; i < bytes.size(); ++i) out.text[i] = b(i);
  return out;
}

bool HVCanEncodeText(std::u16string_view text, HVTextEncoding encoding) {
  if (encoding != HVTextEncoding::Latin1) return true;
  for (char16_t c : text)
    if (c > 0xFF) return false;
  return true;
}

std::string HVEncodeText(std::u16string_view text, HVTextEncoding encoding, bool byteOrderMark) {
  std::string out;
  switch (encoding) {
    case HVTextEncoding::UTF8:
      if (byteOrderMark) out = "\xEF\xBB\xBF";
      out += HVUTF8FromUTF16(text);
      break;
    case HVTextEncoding::UTF16LE:
    case HVTextEncoding::UTF16BE: {
      bool little = encoding == HVTextEncoding::UTF16LE;
      out.reserve(2 * text.size() + 2);
      // Writes one unit in the chosen order: U+20AC is AC 20 little-endian and 20 AC big-endian.
      // The mark goes through it too, coming out as FF FE or FE FF.
      auto put = [&](char16_t c) {
        char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out += little ? lo : hi;
        out += little ? hi : lo;
      };
      if (byteOrderMark) put(0xFEFF);
      for (char16_t c : text) put(c);
      break;
    }
    case HVTextEncoding::Latin1:
      out.resize(text.size());
      for (std::size_t i = 0; i < text.size(); ++i) {
        // The first unit that does not fit stops the encoding, and no partial result is returned.
        // The position counts UTF-16 units from 0.
        if (text[i] > 0xFF)
          throw HVException(HVCharacterConversionException,
                            HVFormat("the character U+%04X at position %u cannot be written in ISO-8859-1",
                                     static_cast<unsigned>(text[i]), static_cast<unsigned>(i)),
                            HVDictionary{{"position", static_cast<std::int64_t>(i)}});
        out[i] = static_cast<char>(text[i]);
      }
      break;
  }
  return out;
}
