// Small string, path and character operations that Brimwork uses everywhere.
// They work on UTF-8 strings (paths, keys) and on UTF-16 text alike, a
// character being one unit of the string. Results are new strings; "none" is
// an empty std::optional.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "plinthar/HVGeometry.h"

namespace bw_detail {
template <class C>
constexpr C lower(C c) {
  return c >= 'A' && c <= 'Z' ? static_cast<C>(c - 'A' + 'a') : c;
}
template <class C>
std::basic_string<C> lit(const char* s) {
  std::basic_string<C> out;
  for (; *s; ++s) out.push_back(static_cast<C>(static_cast<unsigned char>(*s)));
  return out;
}
}  // namespace bw_detail

// "/" appended, always.
template <class C>
std::basic_string<C> stringByAppendingPathSeparator(const std::basic_string<C>& s) {
  return s + static_cast<C>('/');
}

// At least two characters and the last one is '/' or '\\'.
template <class C>
bool endsWithPathSeparator(const std::basic_string<C>& s) {
  return s.size() >= 2 && (s.back() == '/' || s.back() == '\\');
}

// Starts with prefix (over the prefix's length), ignoring ASCII case when asked.
template <class C>
bool hasPrefix(const std::basic_string<C>& s, const std::basic_string<C>& prefix, bool caseInsensitive) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    C a = s[i], b = prefix[i];
    if (caseInsensitive ? bw_detail::lower(a) != bw_detail::lower(b) : a != b) return false;
  }
  return true;
}

// Component ranges, each with its trailing separator, then the end marker
// (HVNotFound, 0). The block is allocated with malloc; the caller frees it.
// An empty separator separates nothing: the whole string is one component.
template <class C>
HVRange* rangesForComponentsSeparatedByString(const std::basic_string<C>& s, const std::basic_string<C>& sep,
                                              int* numRanges = nullptr) {
  std::size_t capacity = 10, used = 0;
  auto* ranges = static_cast<HVRange*>(std::malloc(capacity * sizeof(HVRange)));
  if (!ranges) return nullptr;
  auto push = [&](HVRange r) {
    ranges[used++] = r;
    if (used == capacity) {
      capacity *= 2;
      auto* grown = static_cast<HVRange*>(std::realloc(ranges, capacity * sizeof(HVRange)));
      if (!grown) std::abort();
      ranges = grown;
    }
  };
  std::size_t start = 0;
  if (!sep.empty()) {
    for (std::size_t found; (found = s.find(sep, start)) != std::basic_string<C>::npos; start = found + sep.size())
      push(HVMakeRange(static_cast<unsigned>(start), static_cast<unsigned>(found + sep.size() - start)));
  }
  push(HVMakeRange(static_cast<unsigned>(start), static_cast<unsigned>(s.size() - start)));
  push(HVMakeRange(HVNotFound, 0));
  if (numRanges) *numRanges = static_cast<int>(used);
  return ranges;
}

// The first index characters, then with.
template <class C>
std::basic_string<C> stringByReplacingStringFromIndex(const std::basic_string<C>& s, std::size_t index,
                                                      const std::basic_string<C>& with) {
  return s.substr(0, std::min(index, s.size())) + with;
}

// The range (index, length) replaced by with.
template <class C>
std::basic_string<C> stringByReplacingStringFromIndex(const std::basic_string<C>& s, std::size_t index,
                                                      std::size_t length, const std::basic_string<C>& with) {
  std::basic_string<C> out = s;
  index = std::min(index, s.size());
  return out.replace(index, length, with);
}

// with, then the receiver from index on.
template <class C>
std::basic_string<C> stringByReplacingStringToIndex(const std::basic_string<C>& s, std::size_t index,
                                                    const std::basic_string<C>& with) {
  return with + s.substr(std::min(index, s.size()));
}

// The first occurrence of old replaced by replacement; unchanged when absent.
template <class C>
std::basic_string<C> stringByReplacingString(const std::basic_string<C>& s, const std::basic_string<C>& old,
                                             const std::basic_string<C>& replacement) {
  std::size_t at = old.empty() ? std::basic_string<C>::npos : s.find(old);
  if (at == std::basic_string<C>::npos) return s;
  std::basic_string<C> out = s;
  return out.replace(at, old.size(), replacement);
}

template <class C>
std::basic_string<C> stringByInsertingString(const std::basic_string<C>& s, const std::basic_string<C>& insert,
                                             std::size_t index) {
  std::basic_string<C> out = s;
  return out.insert(std::min(index, s.size()), insert);
}

// Leading / trailing ' ' removed; tabs and line ends stay.
template <class C>
std::basic_string<C> stringByDeletingLeadingWhitespaces(const std::basic_string<C>& s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}
template <class C>
std::basic_string<C> stringByDeletingTrailingWhitespaces(const std::basic_string<C>& s) {
  std::size_t n = s.size();
  while (n && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

// The range of the first occurrence; location HVNotFound when absent.
template <class C>
HVRange indexOfSubstring(const std::basic_string<C>& s, const std::basic_string<C>& sub) {
  std::size_t at = s.find(sub);
  if (sub.empty() || at == std::basic_string<C>::npos) return HVMakeRange(HVNotFound, 0);
  return HVMakeRange(static_cast<unsigned>(at), static_cast<unsigned>(sub.size()));
}
template <class C>
bool hasSubstring(const std::basic_string<C>& s, const std::basic_string<C>& sub) {
  return indexOfSubstring(s, sub).location != HVNotFound;
}

template <class C>
std::basic_string<C> substringFromIndexLength(const std::basic_string<C>& s, std::size_t index, std::size_t length) {
  return index > s.size() ? std::basic_string<C>() : s.substr(index, length);
}
// Characters from up to (not including) to; none when from > to.
template <class C>
std::optional<std::basic_string<C>> substringFromIndexTo(const std::basic_string<C>& s, std::size_t from,
                                                         std::size_t to) {
  if (from > to) return std::nullopt;
  return substringFromIndexLength(s, from, to - from);
}
template <class C>
std::basic_string<C> substringWithCharacterAtIndex(const std::basic_string<C>& s, std::size_t index) {
  return substringFromIndexLength(s, index, 1);
}
template <class C>
std::basic_string<C> substringWithFirstCharacter(const std::basic_string<C>& s) {
  return s.substr(0, 1);
}
template <class C>
std::basic_string<C> substringWithLastCharacter(const std::basic_string<C>& s) {
  return s.empty() ? s : s.substr(s.size() - 1);
}
template <class C>
std::basic_string<C> substringWithoutFirstCharacter(const std::basic_string<C>& s) {
  return s.empty() ? s : s.substr(1);
}
template <class C>
std::basic_string<C> substringWithoutLastCharacter(const std::basic_string<C>& s) {
  return s.empty() ? s : s.substr(0, s.size() - 1);
}

// Code points no text may hold: the noncharacters.
inline bool isIllegalCharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// A one-character UTF-16 string; none for an illegal character.
inline std::optional<std::u16string> stringWithCharacter(char16_t c) {
  if (isIllegalCharacter(c)) return std::nullopt;
  return std::u16string(1, c);
}
template <class C>
std::basic_string<C> stringWithCharacterAtIndex(const std::basic_string<C>& s, std::size_t index) {
  return substringWithCharacterAtIndex(s, index);
}
template <class C>
C firstCharacter(const std::basic_string<C>& s) {
  return s.empty() ? C(0) : s.front();
}
template <class C>
C lastCharacter(const std::basic_string<C>& s) {
  return s.empty() ? C(0) : s.back();
}
template <class C>
void appendCharacter(std::basic_string<C>& s, C c) {
  s.push_back(c);
}
template <class C>
void insertCharacter(std::basic_string<C>& s, C c, std::size_t index) {
  s.insert(s.begin() + static_cast<std::ptrdiff_t>(std::min(index, s.size())), c);
}

// Operations on the path extension of the last component.
bool hasPathExtension(const std::string& path, const std::string& extension);
bool hasTildeInPath(const std::string& path);
std::string stringByReplacingPathExtensionWith(const std::string& path, const std::string& extension);

// Expands $NAME, $(NAME), ${NAME} and $%NAME% from the environment, searching
// again from the start after each expansion (a value may name another
// variable). The expansions are capped, so a value that names itself ends.
std::string stringByExpandingEnvironmentVariables(const std::string& s);
// The same against a given environment lookup (for tests).
std::string stringByExpandingEnvironmentVariables(const std::string& s,
                                                  const char* (*lookup)(const char* name));

// True for the source and project extensions Brimwork edits, and for the
// whole string "Makefile", "Makefile.preamble" or "Makefile.postamble".
bool isEditableFile(const std::string& path);
