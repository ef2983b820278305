#include "juxtal/RichTextReader.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace juxtal {

namespace {

// Windows code page 1252 for 0x80-0x9F; the rest of the single bytes are
// Latin-1, which is what "\'hh" means in the documents we meet.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t fromCodePage(unsigned byte) {
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  return static_cast<char16_t>(byte);
}

// Groups whose text is not part of the document's text.
bool isIgnoredDestination(const std::string& word) {
  static const char* const names[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer",
                                      "headerl", "headerr", "footerl", "footerr", "footnote", "object",
                                      "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl",
                                      "themedata", "colorschememapping", "latentstyles", "datastore",
                                      "expandedcolortbl", "NeXTGraphic", "filetbl", "revtbl"};
  for (const char* n : names)
    if (word == n) return true;
  return false;
}

struct State {
  bool skip = false;
  int unicodeSkip = 1;
};

}  // namespace

std::u16string plainTextOfRichText(std::string_view rtf) {
  std::u16string out;
  std::vector<State> stack(1);
  int pendingSkip = 0;  // characters still to drop after a "\u"
  std::size_t i = 0;
  const std::size_t n = rtf.size();
  auto emit = [&](char16_t c) {
    if (pendingSkip > 0) {
      --pendingSkip;
      return;
    }
    if (!stack.back().skip) out.push_back(c);
  };
  while (i < n) {
    const char c = rtf[i];
    if (c == '{') {
      stack.push_back(stack.back());
      pendingSkip = 0;
      ++i;
      continue;
    }
    if (c == '}') {
      if (stack.size() > 1) stack.pop_back();
      pendingSkip = 0;
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      emit(static_cast<unsigned char>(c));
      ++i;
      continue;
    }
    // A control word, symbol or escape.
    ++i;
    if (i >= n) break;
    const char d = rtf[i];
    if (d == '\\' || d == '{' || d == '}') {
      emit(static_cast<unsigned char>(d));
      ++i;
      continue;
    }
    if (d == '\n' || d == '\r') {  // a backslash before a line end is a paragraph
      emit(u'\n');
      ++i;
      continue;
    }
    if (d == '~') {
      emit(0x00A0);
      ++i;
      continue;
    }
    if (d == '_') {
      emit(0x2011);
      ++i;
      continue;
    }
    if (d == '-') {
      ++i;
      continue;
    }
    if (d == '*') {
      stack.back().skip = true;
      ++i;
      continue;
    }
    if (d == '\'') {
      unsigned value = 0;
      int digits = 0;
      ++i;
      while (digits < 2 && i < n && std::isxdigit(static_cast<unsigned char>(rtf[i]))) {
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(rtf[i]))
                                                       ? rtf[i] - '0'
                                                       : std::tolower(static_cast<unsigned char>(rtf[i])) - 'a' + 10);
        ++digits;
        ++i;
      }
      if (digits == 2) emit(fromCodePage(value));  // a bad escape is dropped, not read as a NUL
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(d))) {
      ++i;
      continue;
    }
    std::string word;
    while (i < n && std::isalpha(static_cast<unsigned char>(rtf[i]))) word.push_back(rtf[i++]);
    bool hasParam = false;
    long param = 0;
    if (i < n && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i])))) {
      const std::size_t start = i;
      if (rtf[i] == '-') ++i;
      while (i < n && std::isdigit(static_cast<unsigned char>(rtf[i]))) ++i;
      param = std::strtol(std::string(rtf.substr(start, i - start)).c_str(), nullptr, 10);
      hasParam = true;
    }
    if (i < n && rtf[i] == ' ') ++i;  // the delimiting blank belongs to the word

    if (isIgnoredDestination(word)) {
      stack.back().skip = true;
    } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
      emit(u'\n');
    } else if (word == "tab") {
      emit(u'\t');
    } else if (word == "cell") {
      emit(u'\t');
    } else if (word == "row") {
      emit(u'\n');
    } else if (word == "uc" && hasParam) {
      stack.back().unicodeSkip = static_cast<int>(param);
    } else if (word == "u" && hasParam) {
      long v = param < 0 ? param + 65536 : param;
      emit(static_cast<char16_t>(v));
      pendingSkip = stack.back().unicodeSkip;
    } else if (word == "emdash") {
      emit(0x2014);
    } else if (word == "endash") {
      emit(0x2013);
    } else if (word == "bullet") {
      emit(0x2022);
    } else if (word == "lquote") {
      emit(0x2018);
    } else if (word == "rquote") {
      emit(0x2019);
    } else if (word == "ldblquote") {
      emit(0x201C);
    } else if (word == "rdblquote") {
      emit(0x201D);
    }
  }
  return out;
}

}  // namespace juxtal
