// Plain text of a rich-text file of the old plain-ANSI form, so that headers
// kept as rich text preprocess like plain ones. Used by ZRNamedStream.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrun {

// The plain text of buffer (control words, groups and tables dropped).
std::string rtfToAscii(std::string_view buffer);
// rtfToAscii of data when it is longer than 11 bytes and begins with the
// plain-ANSI rich-text header; nothing otherwise.
std::optional<std::string> rtfToAsciiText(std::string_view data);

}  // namespace kestrun
