// RichTextReader: the plain text of a rich-text (RTF) document, keeping its
// line structure (each paragraph or line break ends a line), read by the
// text system's one rich-text reader (HVRichText in panelortext, which has
// no user interface). The rich-text filter and the engine's line counts and
// word marks read rich text through it.
#pragma once

#include <string>
#include <string_view>

namespace juxtal {

std::u16string plainTextOfRichText(std::string_view rtf);

}  // namespace juxtal
