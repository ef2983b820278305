/*
 * Finds and replaces by moving a text view's selection: each step searches from the current
 * selection and selects the hit. A step goes either to the method search or to the text search.
 * The non-incremental find repeats steps until a whole word is selected, when that is asked for,
 * and replace-all repeats that find over a range inside one undo batch. The view stores the state
 * of the series (first hit, last selection, text, flags), which must be compared with the
 * selection before a search moves it.
 */
#include "find/TextViewFind.h"

#include "core/BWAlerts.h"
#include "editor/CodeEditText.h"
#include "editor/GenericText.h"
#include "editor/KillRing.h"
#include "editor/TextDocument.h"
#include "find/FindOptions.h"
#include "find/SelectorParsing.h"
#include "find/TextMatch.h"
#include "plinthar/HVString.h"

namespace {

// The series state the text view keeps for find.
struct State : GenericText {
  // A member pointer named through State still has the type of a GenericText member, so it applies
  // to any view without a cast; t need not be a State.
  static long& first(GenericText& t) { return t.*(&State::firstFindStart_); }
  static long& lastStart(GenericText& t) { return t.*(&State::lastFindStart_); }
  static long& lastEnd(GenericText& t) { return t.*(&State::lastFindEnd_); }
  static std::u16string& text(GenericText& t) { return t.*(&State::lastFindText_); }
  static unsigned& flags(GenericText& t) { return t.*(&State::lastFindFlags_); }
};

// One bit per setting, so that a mask can leave some out of a comparison: the incremental search
// ignores kMethod and kWholeWord.
constexpr unsigned kBackward = 1, kRegex = 2, kIgnoreCase = 4, kMethod = 8, kWholeWord = 16;

unsigned flagsOf(FindOptions& o, bool backwards) {
  return (backwards ? kBackward : 0) | (o.regularExpression() ? kRegex : 0) | (o.ignoreCase() ? kIgnoreCase : 0) |
         (o.methodSearch() ? kMethod : 0) | (o.wholeWordOnly() ? kWholeWord : 0);
}

// True while the selection is exactly what the last find left and the text and masked flags are
// unchanged. A moved caret or a different pattern therefore starts a new series.
bool isRepeat(GenericText& t, const std::u16string& s, unsigned flags, unsigned mask) {
  return t.getSelectionStartPos() == State::lastStart(t) && t.getSelectionEndPos() == State::lastEnd(t) &&
         s == State::text(t) && (State::flags(t) & mask) == (flags & mask);
}

TextDocument* documentOf(GenericText& t) { return dynamic_cast<TextDocument*>(t.myTextStorage()->textDelegate()); }

// The batch belongs to the document when there is one, otherwise to the view. closeBatch makes the
// same choice again, so the text delegate must stay the same in between.
void openBatch(GenericText& t) {
  if (TextDocument* d = documentOf(t)) d->batchUndos();
  else t.batchUndos();
}
void closeBatch(GenericText& t) {
  if (TextDocument* d = documentOf(t)) d->unbatchUndos();
  else t.unbatchUndos();
}

// The whole-word setting is not passed on: findNonIncremental tests each hit with isWordSelected
// instead.
bool oneStep(GenericText& t, FindOptions& o, bool backwards) {
  if (o.methodSearch()) return findMethodInView(t, o, backwards);
  return findTextInView(t, o.findText(), o.ignoreCase(), backwards, o.wrap(), o.regularExpression());
}

}  // namespace

bool findTextInView(GenericText& t, const std::string& text, bool ignoreCase, bool backwards, bool wrap,
                    bool regularExpression) {
  if (text.empty()) return false;
  if (!regularExpression) return t.findText(HVUTF16FromUTF8(text), ignoreCase, backwards, wrap);
  std::string error;
  auto m = TextMatcher::compile({text, ignoreCase, false, true}, &error);
  if (!m) {
    BWRunAlertPanel(nullptr, "%s", "OK", nullptr, nullptr, error);
    return false;
  }
  // One byte per character, so the offsets of a match serve unchanged as selection positions.
  std::string s = eightBitForm(t.getFileAsString());
  long n = static_cast<long>(s.size());
  // Forward starts behind the selection and backward before it, so the present hit is not simply
  // found again.
  long from = backwards ? t.getSelectionStartPos() : t.getSelectionEndPos();
  std::vector<std::pair<long, long>> g;
  bool found;
  if (!backwards) {
    found = m->searchOnce(s, from, n, false, &g);
    if (!found && wrap) found = m->searchOnce(s, 0, from, false, &g);
  } else {
    // Backward: the first match starting before the selection start.
    found = from > 0 && m->searchOnce(s, from - 1, 0, true, &g);
    // Wrapping backward runs from the end of the text down to the selection start. With 10 to 13
    // selected, the first pass began at 9 and this one covers n down to 10.
    if (!found && wrap) found = m->searchOnce(s, n, from, true, &g);
  }
  if (!found) return false;
  t.setSelectionStart(g[0].first, g[0].second);
  t.scrollSelToVisible();
  return true;
}

namespace {

// The keywords of a selector with their colons ("at:", ":"); a unary
// selector is its one keyword.
std::vector<std::string> keywordsOf(const std::string& selector) {
  std::vector<std::string> out;
  std::size_t from = 0;
  // Each piece keeps its colon: "at:put:" gives "at:" and "put:".
  for (std::size_t c; (c = selector.find(':', from)) != std::string::npos; from = c + 1)
    out.push_back(selector.substr(from, c + 1 - from));
  // Whatever follows the last colon is a keyword of its own, so "count" gives "count".
  if (from < selector.size()) out.push_back(selector.substr(from));
  return out;
}

bool sameSelector(const std::string& a, const std::string& b, bool ignoreCase) {
  if (!ignoreCase) return a == b;
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The end (from the text's start) of the last keyword the places point at.
long endOfLastKeyword(const SelectorParser::Positions& p) {
  // Places come in pairs of start and length, ended by a negative start: {1, 3, 10, 4, -1} gives
  // 14. Without any pair the answer stays -1.
  long end = -1;
  for (std::size_t i = 0; i + 1 < p.size() && p[i] >= 0; i += 2) end = p[i] + p[i + 1];
  return end;
}

}  // namespace

bool findMethodInView(GenericText& t, FindOptions& o, bool backwards) {
  if (!dynamic_cast<CodeEditText*>(&t)) return false;
  const std::string f = o.findText();
  const std::string s = eightBitForm(t.getFileAsString());
  const long n = static_cast<long>(s.size());
  const long a = t.getSelectionStartPos(), b = t.getSelectionEndPos();
  // These bounds also keep both possible starting points, a - 1 and b, inside the text.
  if (f.empty() || a <= 0 || b >= n - 1) return false;
  auto folded = [&](std::string x) {
    if (o.ignoreCase())
      for (char& c : x) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return x;
  };
  const std::vector<std::string> keywords = keywordsOf(folded(f));
  // A quick test before the parser runs: the keywords must occur in the raw text in order and
  // without overlap. It may let wrong candidates through, which the comparison of selectors then
  // drops.
  auto holdsKeywords = [&](const std::string& raw) {
    const std::string text = folded(raw);
    std::size_t at = 0;
    for (const std::string& k : keywords) {
      at = text.find(k, at);
      if (at == std::string::npos) return false;
      at += k.size();
    }
    return true;
  };
  // The end of the selection for a method named f starting at i, or -1.
  auto methodAt = [&](long i) -> long {
    std::string text, selector;
    SelectorParser::Positions places;
    if (s[static_cast<std::size_t>(i)] == '[') {
      long q = t.matchCharAtPosition(i);
      if (q <= i) return -1;
      text = s.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(q - i + 1));
      if (!holdsKeywords(text)) return -1;
      selector = SelectorParser::selectorFromMessageExpression(text, {}, nullptr, nullptr, &places);
    } else if ((s[static_cast<std::size_t>(i)] == '-' || s[static_cast<std::size_t>(i)] == '+') &&
               (i == 0 || s[static_cast<std::size_t>(i - 1)] == '\n')) {
      // Only a sign at the start of a line gets here, so a minus inside an expression is not taken
      // for a method. The text runs through the first ";" or "{", or to the end when neither
      // follows.
      std::size_t q = s.find_first_of(";{", static_cast<std::size_t>(i));
      text = s.substr(static_cast<std::size_t>(i), q == std::string::npos ? std::string::npos : q - static_cast<std::size_t>(i) + 1);
      if (!holdsKeywords(text)) return -1;
      selector = SelectorParser::selectorFromMethodDeclaration(SelectorParser::methodDeclarationFromMethodDefinition(text),
                                                               &places);
    } else {
      return -1;
    }
    if (selector.empty() || !sameSelector(selector, f, o.ignoreCase())) return -1;
    // The places count from the start of the extracted text, so i is added to get a position in
    // the view.
    long end = endOfLastKeyword(places);
    return end < 0 ? -1 : i + end;
  };
  // One character at a time from the selection, round the text when wrapping.
  const long start = backwards ? a - 1 : b;
  // n steps visit each position at most once, and shifting by n once is enough to come back into
  // range: with n = 100 and b = 90, step 10 gives 100, which becomes 0. A full round includes the
  // selection's own start, so a lone match is found again.
  for (long step = 0; step < n; ++step) {
    long i = backwards ? start - step : start + step;
    if (i < 0 || i >= n) {
      if (!o.wrap()) break;
      i = backwards ? i + n : i - n;
    }
    long end = methodAt(i);
    if (end > i) {
      t.setSelectionStart(i, std::min(end, n));
      t.scrollSelToVisible();
      return true;
    }
  }
  return false;
}

bool isWordSelected(GenericText& t) {
  long a = t.getSelectionStartPos(), b = t.getSelectionEndPos();
  if (a == b) return false;
  // Negative answers and characters above 255 are settled before the cast, which would otherwise
  // fold them onto some unrelated byte.
  auto delim = [&](long p) {
    int c = t.getCharacterAtPosition(p);
    return c < 0 || c > 255 || isWordDelimiter(static_cast<unsigned char>(c));
  };
  return (a == 0 || delim(a - 1)) && (b >= static_cast<long>(t.textLength()) || delim(b));
}

bool findNextNonIncremental(GenericText& t, FindOptions& o) { return findNonIncremental(t, o, false); }
bool findPreviousNonIncremental(GenericText& t, FindOptions& o) { return findNonIncremental(t, o, true); }

bool findNonIncremental(GenericText& t, FindOptions& o, bool backwards) {
  std::u16string s = HVUTF16FromUTF8(o.findText());
  unsigned flags = flagsOf(o, backwards);
  // Must be taken before the search moves the selection. Here every flag has to agree.
  bool repeat = isRepeat(t, s, flags, ~0u);
  bool found;
  if (!o.wholeWordOnly()) {
    found = oneStep(t, o, backwards);
  } else {
    HVRange saved = t.selectedRange();
    long firstHit = -1;
    found = false;
    // Each pass goes on from the previous hit. Hits at 4, 20 and 4 again, none of them a whole
    // word, end the loop; without wrap it ends when a step fails.
    while (oneStep(t, o, backwards)) {
      long at = t.getSelectionStartPos();
      if (isWordSelected(t)) {
        found = true;
        break;
      }
      if (at == firstHit) break;  // all the way round
      if (firstHit < 0) firstHit = at;
    }
    if (!found) {
      // The rejected hits have moved the selection, so the original one is put back.
      t.setSelectedRange(saved);
      t.scrollSelToVisible();
    }
  }
  if (found) {
    if (repeat) {
      // A repeat leaves the first hit of the series alone; that is why landing on it means the
      // search has gone round.
      if (t.getSelectionStartPos() == State::first(t) && o.tinkOnWrap()) t.tink();
    } else {
      State::first(t) = t.getSelectionStartPos();
      State::flags(t) = flags;
      State::text(t) = s;
    }
  }
  // Stored after a failure too, whereas the first hit, text and flags change only when a
  // successful find begins a new series.
  State::lastStart(t) = t.getSelectionStartPos();
  State::lastEnd(t) = t.getSelectionEndPos();
  return found;
}

bool replaceInView(GenericText& t, FindOptions& o) {
  std::u16string r = HVUTF16FromUTF8(o.replaceText());
  // Read before the text changes, since the replacement is selected from this position afterwards.
  long a = t.getSelectionStartPos();
  if (!t.replaceCharactersInRange(t.selectedRange(), r)) return false;
  t.setSelectionStart(a, a + static_cast<long>(r.size()));
  return true;
}

bool replaceAndFind(GenericText& t, FindOptions& o) {
  // The replacement is left selected, so the find that follows continues from it.
  replaceInView(t, o);
  findNextNonIncremental(t, o);
  return true;
}

namespace {
// Options that never wrap: replace-all walks the text once.
struct NoWrap : FindOptions {
  // Held by reference: the base options must outlive this object, as they do in replaceRange.
  FindOptions& o;
  explicit NoWrap(FindOptions& base) : o(base) {}
  std::string findText() override { return o.findText(); }
  std::string replaceText() override { return o.replaceText(); }
  bool ignoreCase() override { return o.ignoreCase(); }
  bool wrap() override { return false; }
  bool regularExpression() override { return o.regularExpression(); }
  bool tinkOnWrap() override { return false; }
  bool methodSearch() override { return o.methodSearch(); }
  bool okToBeep() override { return o.okToBeep(); }
  bool wholeWordOnly() override { return o.wholeWordOnly(); }
};

// Replaces every match that starts in [from, limit) once, left to right.
// The search goes on after the text each replacement inserted, and an
// empty match moves on by one character, so the walk always ends.
int replaceRange(GenericText& t, FindOptions& base, long from, long limit) {
  NoWrap o(base);
  // replaceInView inserts the replacement literally, without expanding group references, so one
  // length holds for all matches.
  long replacementLength = static_cast<long>(HVUTF16FromUTF8(o.replaceText()).size());
  int count = 0;
  t.setSel(from);
  while (findNextNonIncremental(t, o)) {
    long a = t.getSelectionStartPos(), b = t.getSelectionEndPos();
    if (a < from || a >= limit || (a == b && a > limit)) break;
    if (a == b && a == limit && limit < static_cast<long>(t.textLength())) break;
    replaceInView(t, o);
    ++count;
    // The limit is moved along with the text it marks. Replacing "ab" at 2 by "xyz" with limit 8
    // gives a delta of 1, so the limit becomes 9 and the search goes on at 5.
    long delta = replacementLength - (b - a);
    limit += delta;
    long next = a + replacementLength;
    if (a == b) {
      // An empty match: step over one character of the old text.
      if (next >= static_cast<long>(t.textLength())) break;
      // Replacing "^" by ">" in "ab" inserts at 0 and makes next 1, then 2, so the same line start
      // is not matched again.
      next += 1;
    }
    from = next;
    t.setSel(next);
  }
  return count;
}

template <class Body>
int replaceAllSafely(GenericText& t, FindOptions& o, Body body) {
  // The finds inside body select and scroll, so the visible part and the selection are noted first
  // and brought back at the end.
  HVRect visible = t.visibleRect();
  HVRange saved = t.selectedRange();
  openBatch(t);
  t.pushExcursion();
  t.killRing().disableBeep();
  int count = body();
  t.killRing().reenableBeep();
  if (count == 0 && o.okToBeep()) t.beep("None found.");
  long n = static_cast<long>(t.textLength());
  // The text may have become shorter: a caret saved at 50 goes to 30 when only 30 characters are
  // left.
  t.setSelectedRange(std::min<long>(saved.location, n), 0);
  t.popExcursion();
  t.scrollRectToVisible(visible);
  closeBatch(t);
  return count;
}
}  // namespace

int replaceEach(GenericText& t, FindOptions& o) {
  if (o.findText().empty()) return 0;
  // The limit is one past the end, so that an empty match at the very end of the text, as for "$",
  // still starts below it.
  return replaceAllSafely(t, o, [&] { return replaceRange(t, o, 0, static_cast<long>(t.textLength()) + 1); });
}

int replaceEachInSelection(GenericText& t, FindOptions& o) {
  long s = t.getSelectionStartPos(), e = t.getSelectionEndPos();
  if (s == e || o.findText().empty()) return 0;
  // s and e were read before the walk, which moves the selection they came from.
  return replaceAllSafely(t, o, [&] { return replaceRange(t, o, s, e); });
}

namespace {
bool incremental(GenericText& t, IsearchFindOptions& o, bool backwards) {
  long s = t.getSelectionStartPos(), e = t.getSelectionEndPos();
  std::u16string text = HVUTF16FromUTF8(o.findText());
  unsigned flags = flagsOf(o, backwards);
  // Compared before the caret is moved below, or a repeat would no longer be recognised.
  bool repeat = isRepeat(t, text, flags, kBackward | kIgnoreCase | kRegex);
  std::u16string last = HVUTF16FromUTF8(o.lastIsearchString());
  bool extended = false;
  // True when the new string begins with the last one. With "fo" selected at 10 to 12 and "foo"
  // typed, a forward search restarts at 10 and can select 10 to 13; a backward one restarts at 13,
  // one past the old end. An empty last string is a beginning of any text.
  if (last.size() < text.size()) {
    std::u16string head = text.substr(0, last.size());
    if (!backwards && o.ignoreCase()) {
      auto low = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
      extended = std::equal(head.begin(), head.end(), last.begin(), [&](char16_t a, char16_t b) { return low(a) == low(b); });
    } else {
      extended = head == last;
    }
  }
  // The user typed more: the longer string may match where the shorter did.
  if (extended) t.setSel(backwards ? std::min(e + 1, static_cast<long>(t.textLength())) : s);
  bool found = o.methodSearch() ? findMethodInView(t, o, backwards) : t.findText(text, o.ignoreCase(), backwards, o.wrap());
  if (!found) {
    // Undoes the caret move made for a longer string. The series state is left as it was.
    t.setSelectionStart(s, e);
    return false;
  }
  if (repeat && t.getSelectionStartPos() == State::first(t) && o.tinkOnWrap()) {
    t.tink();
  } else if (!repeat) {
    State::first(t) = t.getSelectionStartPos();
    State::flags(t) = flags;
    State::text(t) = text;
  }
  State::lastStart(t) = t.getSelectionStartPos();
  State::lastEnd(t) = t.getSelectionEndPos();
  // A match that only grew in place has not moved the cursor and is not reported.
  if (!backwards && t.getSelectionStartPos() != s) t.noteCursorMoved();
  return true;
}
}  // namespace

bool findNextIncremental(GenericText& t, IsearchFindOptions& o) { return incremental(t, o, false); }
bool findPrevIncremental(GenericText& t, IsearchFindOptions& o) { return incremental(t, o, true); }
