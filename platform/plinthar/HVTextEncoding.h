// HVTextEncoding: how the bytes of a text file become UTF-16 text and back.
// A file is read as UTF-16 when it has a byte-order mark, else as UTF-8, else
// (bytes that are not valid UTF-8) one character per byte. The encoding found
// is kept with the text so that saving unchanged text writes the same bytes.
#pragma once

#include <string>
#include <string_view>

enum class HVTextEncoding { UTF8, UTF16LE, UTF16BE, Latin1 };

// "UTF-8", "UTF-16LE", "UTF-16BE", "ISO-8859-1".
const char* HVTextEncodingName(HVTextEncoding encoding);

struct HVDecodedText {
  std::u16string text;
  HVTextEncoding encoding = HVTextEncoding::UTF8;
  bool byteOrderMark = false;  // the file began with one (not part of text)
};

// Never fails: every byte sequence has a decoding.
HVDecodedText HVDecodeText(std::string_view bytes);

// True when every unit of text can be written in the encoding (Latin-1
// holds only units below 256; the others hold everything).
bool HVCanEncodeText(std::u16string_view text, HVTextEncoding encoding);

// The bytes of text in the encoding, with a byte-order mark first when asked.
// UTF-16 writes the units as they are (a lone surrogate read from a file goes
// back unchanged). Raises HVException "HVCharacterConversionException" when
// the text holds a unit that Latin-1 cannot hold: the caller chooses another
// encoding rather than losing characters.
std::string HVEncodeText(std::u16string_view text, HVTextEncoding encoding, bool byteOrderMark = false);
inline std::string HVEncodeText(const HVDecodedText& t) { return HVEncodeText(t.text, t.encoding, t.byteOrderMark); }

inline constexpr const char* HVCharacterConversionException = "HVCharacterConversionException";
