// The text match engine: every occurrence of a string or a GNU regular
// expression (the Emacs syntax: \( \) groups, \| alternation, * + ?, bracket
// sets, ^ and $) in one text, as FindResults handed to a handler.
//
// Texts are searched in their 8-bit form: one byte per character, characters
// above 255 replaced by a byte that is no token character, so byte offsets
// are character offsets. Bytes above 127 are word delimiters.
//
// After a match the next search starts at the match's end (one byte later
// for an empty match), and "^" matches only at real line starts: adjacent
// matches are all found and a restart is never taken for a line start.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "find/FindMatch.h"

// Receives the results of a search as they are found.
class FindMatchHandler {
 public:
  virtual ~FindMatchHandler() = default;
  virtual void addResult(FindMatch result) = 0;
};

struct MatchSettings {
  std::string pattern;  // 8-bit form
  bool ignoreCase = false;
  bool wholeWord = false;
  bool regularExpression = false;
};

// The case-folding table: a..z map to A..Z, every other byte to itself.
const unsigned char* translateTable(bool ignoreCase);

bool isTokChar(unsigned char c);
inline bool isWordDelimiter(unsigned char c) { return !isTokChar(c); }
// The byte before position (if any) and the byte after the match (or the
// end of the text) are delimiters.
bool isWholeWord(long position, long length, std::string_view text);
long countNewlines(const char* from, const char* to);
// The line holding position, without its newline; column is set.
std::string startOfLine(std::string_view text, long position, long* column);

// The 8-bit form of a text (characters above 255 become 0x1A).
std::string eightBitForm(const std::u16string& text);
// A plain text from a rich text beginning "{\rtf0\"; the text itself otherwise.
bool isRichText(std::string_view text);
std::string rtfToAscii(std::string_view rtf);

// Shell-style match: ? * [a-z] sets; prefixOK accepts a pattern that is a
// prefix of the string.
bool globMatch(std::string_view string, std::string_view pattern, bool foldCase, bool prefixOK);

// One compiled search. Made once per find, used for every file (and from
// the worker thread: matching is const and keeps its state on the stack).
class TextMatcher {
 public:
  // Null with *error set when the pattern is empty or does not compile
  // (the compiler's own message).
  static std::unique_ptr<TextMatcher> compile(const MatchSettings& settings, std::string* error);
  ~TextMatcher();
  TextMatcher(const TextMatcher&) = delete;
  TextMatcher& operator=(const TextMatcher&) = delete;

  const MatchSettings& settings() const { return settings_; }

  // Every match in text (rich text converted first); answers the count.
  int match(FindMatchHandler& handler, const std::string& fileName, std::string_view text, int internalTime,
            long externalTime) const;
  // The first match of group 0 in text[from, to) searching forward (or
  // backward from `from` down to `to`); false when none. Registers are
  // absolute offsets.
  bool searchOnce(std::string_view text, long from, long to, bool backward, std::vector<std::pair<long, long>>* groups) const;

 private:
  explicit TextMatcher(MatchSettings s);
  int matchString(FindMatchHandler& handler, const std::string& fileName, std::string_view text, int internalTime,
                  long externalTime) const;
  int matchRegularExpression(FindMatchHandler& handler, const std::string& fileName, std::string_view text,
                             int internalTime, long externalTime) const;

  MatchSettings settings_;
  struct Regex;
  std::unique_ptr<Regex> regex_;
  std::string folded_;  // the pattern lower-cased when ignoring case
};
