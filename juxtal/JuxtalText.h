// JuxtalText: how the comparison engine reads files as text: bytes, their
// decoding (UTF-16 with a byte-order mark, else UTF-8, else one character a
// byte), the 8-bit form of the word comparison and the rich-text test.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace juxtal {

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> readFileBytes(const std::string& path);

std::u16string decodeText(std::string_view bytes);
std::string utf8FromText(std::u16string_view text);
std::u16string textFromUtf8(std::string_view utf8);

// True when the bytes begin with "{\rtf".
bool isRichText(std::string_view bytes);

// A file as text. With richAsPlain, a rich-text file gives its plain text.
std::optional<std::u16string> readFileText(const std::string& path, bool richAsPlain);

// The 8-bit form of a text, one byte per unit; false when a unit is above 255.
bool eightBitForm(std::u16string_view text, std::string& out);

}  // namespace juxtal
