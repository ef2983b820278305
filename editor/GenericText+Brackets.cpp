// Bracket matching: scanners that step over escapes, character constants
// and (on request) comments; a stack matcher across nested brackets and
// double-quoted strings; select-to-match and the flash of the opening
// bracket; the one-line quote and comment scanner.
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>

#include "editor/GenericText.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVString.h"

namespace {
// Index i here pairs with index i of kClosers; partnerOf relies on it, so the two must change
// together.
constexpr const char* kOpeners = "([{";
constexpr const char* kClosers = ")]}";
constexpr const char* kBracketsAndQuotes = "([{)]}'\"";
double flashDelay = 0.2;

// Zero is kept out because strchr would find the set's own terminator, and codes above 127 because
// strchr narrows to char: 0x128 would pass for "(" (0x28).
bool inSet(int c, const char* set) { return c > 0 && c <= 127 && std::strchr(set, c) != nullptr; }
int partnerOf(int c) {
  if (const char* o = std::strchr(kOpeners, c)) return kClosers[o - kOpeners];
  if (const char* cl = std::strchr(kClosers, c)) return kOpeners[cl - kClosers];
  return -1;
}
}  // namespace

void GenericText::setFlashDelay(double seconds) { flashDelay = seconds; }

// Returns the next character of set, or any character when set is null, and -1 at the end of the
// text. *p is left just past the character returned, so a further call carries on from there.
int GenericText::nextMatchCharacter(long* p, const CharacterSource& text, bool ignoreComments, const char* set) {
  while (true) {
    int c = text.getCharacterAtPosition(*p);
    ++*p;
    if (c < 0) return -1;
    if (c == '\\') {
      ++*p;
      continue;
    }
    // *p is already past the opening quote: for a constant at 10 to 12 it is 11, the closing quote
    // is seen at 12 and the scan resumes at 13. A bracket between the quotes is thus never
    // returned.
    if (c == '\'' && text.getCharacterAtPosition(*p + 1) == '\'') {
      *p += 2;
      continue;
    }
    if (ignoreComments && c == '/') {
      int next = text.getCharacterAtPosition(*p);
      if (next == '*') {
        long i = *p + 1;  // the opening star is not also the closing one
        while (true) {
          int a = text.getCharacterAtPosition(i);
          if (a < 0) return -1;
          if (a == '*' && text.getCharacterAtPosition(i + 1) == '/') break;
          ++i;
        }
        *p = i + 2;
        continue;
      }
      if (next == '/') {
        long i = *p + 1;
        while (true) {
          int a = text.getCharacterAtPosition(i);
          if (a < 0) return -1;
          if (a == '\n') break;
          ++i;
        }
        *p = i + 1;
        continue;
      }
    }
    if (!set) return c;
    if (c > 127) continue;
    if (inSet(c, set)) return c;
  }
}

// Walks back no further than the start of the line and returns the first slash of the "//", or -1:
// in "x // (" from position 5 the answer is 2.
long GenericText::commentStartPos(long position, const CharacterSource& text) {
  for (long i = position;; --i) {
    int c = text.getCharacterAtPosition(i);
    if (c < 0 || c == '\n') return -1;
    if (c == '/' && text.getCharacterAtPosition(i - 1) == '/') return i - 1;
  }
}

// The backward twin steps before it reads, so the character at the starting *p is not looked at,
// and on return *p is on the character found, not past it.
int GenericText::prevMatchCharacter(long* p, const CharacterSource& text, bool ignoreComments, const char* set,
                                    bool stopAtOpenComment) {
  while (true) {
    --*p;
    int c = text.getCharacterAtPosition(*p);
    if (c < 0) return -1;
    if (c == '\'' && text.getCharacterAtPosition(*p - 2) == '\'') {
      *p -= 2;
      continue;
    }
    // A quote after one backslash is escaped and skipped; after two, the backslash itself is the
    // escaped one and the quote is real.
    if (c == '"' && text.getCharacterAtPosition(*p - 1) == '\\' && text.getCharacterAtPosition(*p - 2) != '\\') {
      --*p;
      continue;
    }
    if (ignoreComments) {
      // commentStartPos may walk the whole line, so it is asked only about a character that would
      // be returned.
      bool wouldAnswer = !set || inSet(c, set);
      if (wouldAnswer) {
        long cs = commentStartPos(*p, text);
        if (cs >= 0 && cs < *p) {
          *p = cs;
          continue;
        }
      }
      if (c == '/' && text.getCharacterAtPosition(*p - 1) == '*') {
        long i = *p - 3;  // the closing star is not also the opening one
        while (true) {
          int a = text.getCharacterAtPosition(i);
          if (a < 0) return -1;
          if (a == '/' && text.getCharacterAtPosition(i + 1) == '*') break;
          --i;
        }
        *p = i;
        continue;
      }
      if (c == '*' && text.getCharacterAtPosition(*p - 1) == '/' && stopAtOpenComment) {
        --*p;
        return '/';
      }
    }
    if (!set) return c;
    if (c > 127) continue;
    if (inSet(c, set)) return c;
  }
}

// Keeps a stack of the partners still awaited and returns when it empties. Forward, the result is
// just past the match; backward, it is the match itself: in "(a)", forward from 0 gives 3 and
// backward from 3 gives 0. On a mismatch the result is -1, unmatched1 gets the wrong bracket and
// unmatched2 the one left open.
long GenericText::matchCharAtPosition(long p, bool forward, bool strict, long* unmatched1, long* unmatched2,
                                      const CharacterSource& text) {
  std::string starters = forward ? kOpeners : kClosers;
  std::string enders = forward ? kClosers : kOpeners;
  if (unmatched1) *unmatched1 = -1;
  if (unmatched2) *unmatched2 = -1;
  try {
    if (!strict) {
      // Only the pair of the first bracket found counts.
      long q = p;
      int c;
      do
        c = forward ? nextMatchCharacter(&q, text, false, kBracketsAndQuotes)
                    : prevMatchCharacter(&q, text, false, kBracketsAndQuotes, false);
      while (c == '"' || c == '\'');
      // In "(])" a strict scan fails at "]"; here the sets shrink to "(" and ")", so "]" is
      // ignored and the forward result is 3.
      std::size_t i = c > 0 ? starters.find(static_cast<char>(c)) : std::string::npos;
      if (i != std::string::npos) {
        starters = std::string(1, starters[i]);
        enders = std::string(1, static_cast<char>(partnerOf(starters[0])));
      }
    }
    struct Item {
      // The character that will close the item, not the one that opened it.
      int kind;
      long position;
    };
    std::vector<Item> stack;
    stack.reserve(16);
    long pos = p;
    while (true) {
      int c = forward ? nextMatchCharacter(&pos, text, false, kBracketsAndQuotes)
                      : prevMatchCharacter(&pos, text, false, kBracketsAndQuotes, false);
      if (c < 0) return -1;
      long item = forward ? pos - 1 : pos;
      if (c == '"') {
        if (!stack.empty() && stack.back().kind == '"')
          stack.pop_back();
        else {
          if (stack.size() >= kMatchStackSize) return -1;
          stack.push_back({'"', item});
        }
      } else if (c == '\'') {
        continue;
      } else if (!stack.empty() && stack.back().kind == '"') {
        // Brackets inside a string are plain text: in ("(") the inner one is passed over and the
        // forward result is 5.
        continue;
      } else if (starters.find(static_cast<char>(c)) != std::string::npos) {
        // Nesting deeper than the stack holds is refused.
        if (stack.size() >= kMatchStackSize) return -1;
        stack.push_back({partnerOf(c), item});
      } else if (enders.find(static_cast<char>(c)) != std::string::npos) {
        // A closing bracket with nothing open encloses the starting point, so it is the answer.
        if (stack.empty()) return pos;
        if (stack.back().kind != c) {
          if (unmatched1) *unmatched1 = item;
          if (unmatched2) *unmatched2 = stack.back().position;
          return -1;
        }
        stack.pop_back();
      } else {
        continue;
      }
      if (stack.empty()) return pos;
    }
  } catch (const std::exception&) {
    return -1;
  }
}

long GenericText::matchCharAtPosition(long position) {
  int c = getCharacterAtPosition(position);
  if (inSet(c, kOpeners)) return matchCharAtPosition(position, true);
  // The backward scan reads the character before its start; the + 1 makes the closer itself the
  // first one read.
  if (inSet(c, kClosers)) return matchCharAtPosition(position + 1, false);
  return -1;
}

int GenericText::isInQuoteOrComment(const std::u16string& line, long position, long* start) {
  if (position <= 0) return 0;
  enum { Code, AfterSlash, LineComment, BlockComment, AfterStar, InString, StringEscape, InChar, CharEscape };
  int state = Code, answer = 0;
  // The character just before position is the one judged and is not read itself: for a "b) and
  // position 5, indices 0 to 3 are read, the string opens at 2 and the answer is 1.
  long limit = std::min<long>(position - 1, static_cast<long>(line.size()));
  for (long i = 0; i < limit; ++i) {
    char16_t c = line[static_cast<std::size_t>(i)];
    switch (state) {
      case Code:
        if (c == u'/') state = AfterSlash;
        else if (c == u'"' || c == u'\'') {
          state = c == u'"' ? InString : InChar;
          answer = 1;
          if (start) *start = i;
        }
        break;
      case AfterSlash:
        if (c == u'/') {
          state = LineComment;
          answer = 2;
          if (start) *start = i;
        } else if (c == u'*') {
          state = BlockComment;
          answer = 2;
        } else {
          state = Code;
        }
        break;
      case LineComment: break;
      case BlockComment:
        if (c == u'*') state = AfterStar;
        break;
      case AfterStar:
        if (c == u'/') {
          state = Code;
          answer = 0;
        } else if (c != u'*') {
          state = BlockComment;
        }
        break;
      case InString:
        if (c == u'\\') state = StringEscape;
        else if (c == u'"') {
          state = Code;
          answer = 0;
        }
        break;
      case StringEscape: state = InString; break;
      case InChar:
        if (c == u'\\') state = CharEscape;
        else if (c == u'\'') {
          state = Code;
          answer = 0;
        }
        break;
      case CharEscape: state = InChar; break;
    }
  }
  return answer;
}

int GenericText::isInQuoteOrComment(long position) {
  int line = lineFromPosition(position);
  long start = positionFromLine(line);
  if (start > position) return 0;
  return isInQuoteOrComment(getTextForLine(line), position - start, nullptr);
}

std::string GenericText::nameForChar(int c) {
  switch (c) {
    case '[': case ']': return "bracket";
    case '(': case ')': return "parenthesis";
    case '{': case '}': return "brace";
    default: return "UNKNOWN";
  }
}

void GenericText::selectToMatchingParen(HVObject*) {
  HVRange r = selectedRange();
  if (r.length != 1) return beep("Selection must be a single character.");
  int c = getCharacterAtPosition(r.location);
  bool opener = inSet(c, kOpeners);
  if (!opener && !inSet(c, kClosers)) return beep("Selection must be one of: [ ] { } ( ).");
  long start = opener ? static_cast<long>(r.location) : static_cast<long>(HVMaxRange(r));
  long u1, u2;
  long m = matchCharAtPosition(start, opener, true, &u1, &u2, *this);
  // The loose pass may still find a partner when brackets of another kind are out of order; the
  // beep reports the mismatch and the selection is made all the same.
  if (m < 0) {
    m = matchCharAtPosition(start, opener, false, nullptr, nullptr, *this);
    beep(HVFormat("Mismatched %@.", nameForChar(c)));
    if (m < 0) return;
  }
  // m is past the partner for an opener and on it for a closer, so both branches select the pair
  // with all between.
  if (opener) {
    setSelectionStart(r.location, m);
    bringSelToBottom();
  } else {
    setSelectionStart(m, HVMaxRange(r));
    bringSelToTop();
  }
}

void GenericText::flashMatchingParen() {
  long caret = getSelectionStartPos();
  // The scanner judges the character before the caret, the same one the backward match reads
  // first.
  if (isInQuoteOrComment(caret) != 0) return;
  HVRange before = selectedRange();
  long m = matchCharAtPosition(caret, false, true, nullptr, nullptr, *this);
  if (m < 0) {
    m = matchCharAtPosition(caret, false, false, nullptr, nullptr, *this);
    beep(HVFormat("Mismatched %@.", nameForChar(getCharacterAtPosition(caret - 1))));
  }
  if (m >= 0) {
    int line = lineFromPosition(m);
    double y = std::round(yPositionForLine(line));
    // A partner above the visible part is shown as a message instead of being scrolled to. With
    // nothing scrolled off, origin.y is 0 and a line at y 0 would pass the first test, hence the
    // second.
    if (y <= visibleRect().origin.y && visibleRect().origin.y > 0) {
      // The line's text goes as an argument, never as a format.
      showMessage(HVUTF8FromUTF16(getEmbellishedTextForLine(line)));
    } else {
      HVTextView::setSelectedRange(HVRange{static_cast<unsigned>(m), 1});
      if (HVWindow* w = window()) {
        // The sleep blocks this thread, so the selection must be drawn and flushed first or the
        // flash would not be seen.
        display();
        w->flushWindow();
        if (flashDelay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(flashDelay));
      }
    }
  }
  // The flash uses the real selection, so the caret has to be put back afterwards.
  HVTextView::setSelectedRange(before);
}

std::u16string GenericText::getEmbellishedTextForLine(int line) {
  std::u16string text = getTextForLineSansNL(line);
  std::size_t i = text.find_first_not_of(u" ({[");
  if (i != std::u16string::npos || line == 1) return text;
  return getTextForLineSansNL(line - 1) + u"\t" + text;
}
