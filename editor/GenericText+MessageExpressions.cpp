// Message expressions: the keywords of an expression or a method header, and
// reformatting an expression with one keyword part per line.
#include "editor/GenericText.h"
#include "editor/IndentCommands.h"
#include "editor/IndentEngine.h"

namespace {
bool isIdent(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}
}  // namespace

// One pass tracks bracket depth and takes words only at the selector's own level: depth 1 in a
// message, whose "[" is counted first, and depth 0 in a method header. "[r a: x b: y]" gives {3,2}
// and {8,2}; text that starts with none of "[", "+" and "-" gives an empty list.
std::vector<std::pair<long, long>> GenericText::selectorPositions(const std::u16string& t) {
  std::vector<std::pair<long, long>> out;
  if (t.empty()) return out;
  bool message = t[0] == u'[';
  if (!message && t[0] != u'+' && t[0] != u'-') return out;
  int outer = message ? 1 : 0;
  int depth = 0;
  long lastWord = -1, lastLen = 0;
  int wordsAtOuter = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char16_t c = t[i];
    // A string literal is skipped whole, escaped quotes included, so brackets and colons inside it
    // have no effect.
    if (c == u'"') {
      for (++i; i < t.size() && t[i] != u'"'; ++i)
        if (t[i] == u'\\') ++i;
      continue;
    }
    if (c == u'[' || c == u'(' || c == u'{') {
      ++depth;
    } else if (c == u']' || c == u')' || c == u'}') {
      --depth;
    } else if (isIdent(c) && depth == outer) {
      std::size_t j = i;
      while (j < t.size() && isIdent(t[j])) ++j;
      // Blanks may stand between the word and its colon; the range then runs from the word's first
      // letter through the colon.
      std::size_t k = j;
      while (k < t.size() && (t[k] == u' ' || t[k] == u'\t' || t[k] == u'\n')) ++k;
      if (k < t.size() && t[k] == u':')
        out.emplace_back(static_cast<long>(i), static_cast<long>(k + 1 - i));
      ++wordsAtOuter;
      lastWord = static_cast<long>(i);
      lastLen = static_cast<long>(j - i);
      i = j - 1;
    }
  }
  // A selector without arguments: its one word (after the receiver).
  if (out.empty() && lastWord >= 0 && (!message || wordsAtOuter >= 2)) out.emplace_back(lastWord, lastLen);
  return out;
}

void GenericText::reformatMessageExpression(HVObject*) {
  batchUndos();
  pushExcursion();
  if (getSelectionEndPos() > getSelectionStartPos()) {
    reformatMethod();
  } else {
    ViewIndentText text(*this);
    IndentEngine engine(text, IndentParameters::fromDefaults());
    // The innermost "[" before the caret whose bracket is closed.
    for (long p = getSelectionStartPos(); p > 0;) {
      OpenConstruct o = engine.findOpenPosition(p - 1, true, false);
      if ((o.kind != OpenConstruct::Open && o.kind != OpenConstruct::Head) || o.position < 0) break;
      long end = getCharacterAtPosition(o.position) == '[' ? matchCharAtPosition(o.position) : -1;
      if (end > o.position) {
        setSelStartEnd(o.position, end);
        reformatMethod();
        break;
      }
      // An open construct that is no "[", or has no match, is passed over and the search goes on
      // outward from it.
      p = o.position;
    }
  }
  popExcursion();
  unbatchUndos();
}

void GenericText::reformatMethod() {
  long p = getSelectionStartPos();
  auto keywords = [&] {
    std::u16string t = getTextForPositions(p, getSelectionEndPos());
    return t.empty() || t[0] != u'[' ? std::vector<std::pair<long, long>>{} : selectorPositions(t);
  };
  std::vector<std::pair<long, long>> parts = keywords();
  if (parts.size() < 2) return;  // not a message with two keyword parts
  compressWhitespace(nullptr);
  // Compressing may have moved the keywords, so their offsets are read again.
  parts = keywords();
  for (std::size_t k = 1; k < parts.size(); ++k) {
    // By now k - 1 newlines are in, and the last - 1 steps back over the blank before the keyword.
    // With p 0 and "[r a: x b: y c: z]", b: at 8 gives position 7, and c: at 13 gives 13, where
    // its blank has moved from 12.
    setSel(p + parts[k].first + static_cast<long>(k) - 1 - 1);
    HVTextView::replaceCharactersInRange(selectedRange(), u"\n");
  }
  // The newlines lengthened the expression, so its end is looked up afresh.
  long end = matchCharAtPosition(p);
  if (end <= p) return;
  setSelStartEnd(p, end);
  IndentCommands(*this).indentSelection();
}
