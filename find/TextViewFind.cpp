#include "find/TextViewFind.h"

#include "core/BWAlerts.h"
#include "editor/GenericText.h"
#include "editor/KillRing.h"
#include "editor/TextDocument.h"
#include "find/FindOptions.h"
#include "find/TextMatch.h"
#include "plinthar/HVString.h"

namespace {

// The series state the text view keeps for find.
struct State : GenericText {
  static long& first(GenericText& t) { return t.*(&State::firstFindStart_); }
  static long& lastStart(GenericText& t) { return t.*(&State::lastFindStart_); }
  static long& lastEnd(GenericText& t) { return t.*(&State::lastFindEnd_); }
  static std::u16string& text(GenericText& t) { return t.*(&State::lastFindText_); }
  static unsigned& flags(GenericText& t) { return t.*(&State::lastFindFlags_); }
};

constexpr unsigned kBackward = 1, kRegex = 2, kIgnoreCase = 4, kMethod = 8, kWholeWord = 16;

unsigned flagsOf(FindOptions& o, bool backwards) {
  return (backwards ? kBackward : 0) | (o.regularExpression() ? kRegex : 0) | (o.ignoreCase() ? kIgnoreCase : 0) |
         (o.methodSearch() ? kMethod : 0) | (o.wholeWordOnly() ? kWholeWord : 0);
}

bool isRepeat(GenericText& t, const std::u16string& s, unsigned flags, unsigned mask) {
  return t.getSelectionStartPos() == State::lastStart(t) && t.getSelectionEndPos() == State::lastEnd(t) &&
         s == State::text(t) && (State::flags(t) & mask) == (flags & mask);
}

TextDocument* documentOf(GenericText& t) { return dynamic_cast<TextDocument*>(t.myTextStorage()->textDelegate()); }

void openBatch(GenericText& t) {
  if (TextDocument* d = documentOf(t)) d->batchUndos();
  else t.batchUndos();
}
void closeBatch(GenericText& t) {
  if (TextDocument* d = documentOf(t)) d->unbatchUndos();
  else t.unbatchUndos();
}

bool oneStep(GenericText& t, FindOptions& o, bool backwards) {
  if (o.methodSearch()) return false;  // method names are the code view's search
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
  std::string s = eightBitForm(t.getFileAsString());
  long n = static_cast<long>(s.size());
  long from = backwards ? t.getSelectionStartPos() : t.getSelectionEndPos();
  std::vector<std::pair<long, long>> g;
  bool found;
  if (!backwards) {
    found = m->searchOnce(s, from, n, false, &g);
    if (!found && wrap) found = m->searchOnce(s, 0, from, false, &g);
  } else {
    // Backward: the first match starting before the selection start.
    found = from > 0 && m->searchOnce(s, from - 1, 0, true, &g);
    if (!found && wrap) found = m->searchOnce(s, n, from, true, &g);
  }
  if (!found) return false;
  t.setSelectionStart(g[0].first, g[0].second);
  t.scrollSelToVisible();
  return true;
}

bool isWordSelected(GenericText& t) {
  long a = t.getSelectionStartPos(), b = t.getSelectionEndPos();
  if (a == b) return false;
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
  bool repeat = isRepeat(t, s, flags, ~0u);
  bool found;
  if (!o.wholeWordOnly()) {
    found = oneStep(t, o, backwards);
  } else {
    HVRange saved = t.selectedRange();
    long firstHit = -1;
    found = false;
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
      t.setSelectedRange(saved);
      t.scrollSelToVisible();
    }
  }
  if (found) {
    if (repeat) {
      if (t.getSelectionStartPos() == State::first(t) && o.tinkOnWrap()) t.tink();
    } else {
      State::first(t) = t.getSelectionStartPos();
      State::flags(t) = flags;
      State::text(t) = s;
    }
  }
  State::lastStart(t) = t.getSelectionStartPos();
  State::lastEnd(t) = t.getSelectionEndPos();
  return found;
}

bool replaceInView(GenericText& t, FindOptions& o) {
  std::u16string r = HVUTF16FromUTF8(o.replaceText());
  long a = t.getSelectionStartPos();
  if (!t.replaceCharactersInRange(t.selectedRange(), r)) return false;
  t.setSelectionStart(a, a + static_cast<long>(r.size()));
  return true;
}

bool replaceAndFind(GenericText& t, FindOptions& o) {
  replaceInView(t, o);
  findNextNonIncremental(t, o);
  return true;
}

namespace {
// Options that never wrap: replace-all walks the text once.
struct NoWrap : FindOptions {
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
  long replacementLength = static_cast<long>(HVUTF16FromUTF8(o.replaceText()).size());
  int count = 0;
  t.setSel(from);
  while (findNextNonIncremental(t, o)) {
    long a = t.getSelectionStartPos(), b = t.getSelectionEndPos();
    if (a < from || a >= limit || (a == b && a > limit)) break;
    if (a == b && a == limit && limit < static_cast<long>(t.textLength())) break;
    replaceInView(t, o);
    ++count;
    long delta = replacementLength - (b - a);
    limit += delta;
    long next = a + replacementLength;
    if (a == b) {
      // An empty match: step over one character of the old text.
      if (next >= static_cast<long>(t.textLength())) break;
      next += 1;
    }
    from = next;
    t.setSel(next);
  }
  return count;
}

template <class Body>
int replaceAllSafely(GenericText& t, FindOptions& o, Body body) {
  HVRect visible = t.visibleRect();
  HVRange saved = t.selectedRange();
  openBatch(t);
  t.pushExcursion();
  t.killRing().disableBeep();
  int count = body();
  t.killRing().reenableBeep();
  if (count == 0 && o.okToBeep()) t.beep("None found.");
  long n = static_cast<long>(t.textLength());
  t.setSelectedRange(std::min<long>(saved.location, n), 0);
  t.popExcursion();
  t.scrollRectToVisible(visible);
  closeBatch(t);
  return count;
}
}  // namespace

int replaceEach(GenericText& t, FindOptions& o) {
  if (o.findText().empty()) return 0;
  return replaceAllSafely(t, o, [&] { return replaceRange(t, o, 0, static_cast<long>(t.textLength()) + 1); });
}

int replaceEachInSelection(GenericText& t, FindOptions& o) {
  long s = t.getSelectionStartPos(), e = t.getSelectionEndPos();
  if (s == e || o.findText().empty()) return 0;
  return replaceAllSafely(t, o, [&] { return replaceRange(t, o, s, e); });
}

namespace {
bool incremental(GenericText& t, IsearchFindOptions& o, bool backwards) {
  long s = t.getSelectionStartPos(), e = t.getSelectionEndPos();
  std::u16string text = HVUTF16FromUTF8(o.findText());
  unsigned flags = flagsOf(o, backwards);
  bool repeat = isRepeat(t, text, flags, kBackward | kIgnoreCase | kRegex);
  std::u16string last = HVUTF16FromUTF8(o.lastIsearchString());
  bool extended = false;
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
  bool found = !o.methodSearch() && t.findText(text, o.ignoreCase(), backwards, o.wrap());
  if (!found) {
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
  if (!backwards && t.getSelectionStartPos() != s) t.noteCursorMoved();
  return true;
}
}  // namespace

bool findNextIncremental(GenericText& t, IsearchFindOptions& o) { return incremental(t, o, false); }
bool findPrevIncremental(GenericText& t, IsearchFindOptions& o) { return incremental(t, o, true); }
