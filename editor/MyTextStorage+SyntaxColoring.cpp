// Colouring of C, Objective-C and C++ text by token kind. Colours never
// change the layout, so colouring is not reported as an edit (that would
// make the layout managers set the lines again); the views just redraw. A range is
// widened to whole lines and lexed from the state the text before it
// leaves (inside a block comment or not, found by a scan cached per
// block); when the lines after it would now read differently (a comment
// opened or closed), colouring goes on over them, and only over them.
#include <algorithm>

#include "editor/MyTextStorage.h"
#include "editor/SyntaxColors.h"
#include "editor/SyntaxLexer.h"
#include "kestrun/TokenType.h"
#include "panelor/HVView.h"
#include "panelor/text/HVTextContainer.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVString.h"

namespace {
// Scanner states; the state at a position is that before its character.
enum ScanState : uint8_t { Code, Block, Line, Str, Chr };

// Advances the state over text[from, to); answers where it stopped (a
// two-character step may pass `to` by one).
unsigned scanState(const std::u16string& s, unsigned from, unsigned to, ScanState& st) {
  unsigned i = from, n = static_cast<unsigned>(s.size());
  const char16_t* p = s.data();
  while (i < to) {
    // Runs of characters that change nothing go by in tight loops.
    switch (st) {
      case Code:
        while (i < to && p[i] != u'/' && p[i] != u'"' && p[i] != u'\'') ++i;
        break;
      case Block:
        while (i < to && p[i] != u'*') ++i;
        break;
      case Line:
        while (i < to && p[i] != u'\n' && p[i] != u'\\') ++i;
        break;
      case Str:
        while (i < to && p[i] != u'"' && p[i] != u'\\' && p[i] != u'\n') ++i;
        break;
      case Chr:
        while (i < to && p[i] != u'\'' && p[i] != u'\\' && p[i] != u'\n') ++i;
        break;
    }
    if (i >= to) break;
    char16_t c = p[i];
    char16_t d = i + 1 < n ? p[i + 1] : 0;
    switch (st) {
      case Code:
        if (c == u'/' && d == u'*') {
          st = Block;
          i += 2;
          continue;
        }
        if (c == u'/' && d == u'/') {
          st = Line;
          i += 2;
          continue;
        }
        if (c == u'"') st = Str;
        else if (c == u'\'') st = Chr;
        break;
      case Block:
        if (c == u'*' && d == u'/') {
          st = Code;
          i += 2;
          continue;
        }
        break;
      case Line:
        if (c == u'\\' && d == u'\n') {
          i += 2;
          continue;
        }
        if (c == u'\n') st = Code;
        break;
      case Str:
      case Chr:
        if (c == u'\\') {
          i += 2;
          continue;
        }
        if (c == u'\n' || c == (st == Str ? u'"' : u'\'')) st = Code;
        break;
    }
    ++i;
  }
  return i;
}

bool hasMarker(const HVTextAttributes& a, const std::string& name) { return a.has(name); }
}  // namespace

bool MyTextStorage::isInsideBlockComment(unsigned position) {
  const std::u16string& s = string();
  position = std::min<unsigned>(position, static_cast<unsigned>(s.size()));
  unsigned b = position / kBlockSize;
  // blockState_ holds pairs: the state at the block's start and how far
  // past the start it is valid (0 or 1).
  if (blockState_.size() < 2 * (b + 1)) blockState_.resize(2 * (b + 1), 0);
  if (stateValid_ == 0) {
    blockState_[0] = Code;
    blockState_[1] = 0;
    stateValid_ = 1;
  }
  while (stateValid_ <= b) {
    unsigned k = stateValid_ - 1;
    ScanState st = static_cast<ScanState>(blockState_[2 * k]);
    unsigned at = scanState(s, k * kBlockSize + blockState_[2 * k + 1], (k + 1) * kBlockSize, st);
    blockState_[2 * (k + 1)] = st;
    blockState_[2 * (k + 1) + 1] = static_cast<uint8_t>(at - (k + 1) * kBlockSize);
    ++stateValid_;
  }
  ScanState st = static_cast<ScanState>(blockState_[2 * b]);
  unsigned from = b * kBlockSize + blockState_[2 * b + 1];
  if (from > position) {
    // A "/*" or "*/" straddles the position: look from the block before.
    if (b == 0) return false;
    st = static_cast<ScanState>(blockState_[2 * (b - 1)]);
    from = (b - 1) * kBlockSize + blockState_[2 * (b - 1) + 1];
  }
  unsigned at = scanState(s, from, position, st);
  if (at > position) return false;  // the position is the second character of an opener or closer
  return st == Block;
}

void MyTextStorage::applyPlain(const HVRange& range) {
  const HVTextAttributes& plain = attributesForTokenType(SyntaxPlain);
  unsigned i = range.location, end = HVMaxRange(range);
  while (i < end) {
    HVRange r;
    HVTextAttributes a = _stringContents->attributesAtIndex(i, &r);
    unsigned e = std::min(HVMaxRange(r), end);
    a.remove(MTSCommentAttributeName);
    a.remove(MTSLongSpanAttributeName);
    a.remove(MTSAnsiCommentAttributeName);
    a.remove(MTSLongStringAttributeName);
    a.addAll(plain);
    _stringContents->setAttributes(a, {i, e - i});
    i = e;
  }
}

void MyTextStorage::addMarked(unsigned kind, unsigned type, const HVRange& range) {
  HVTextAttributes add = attributesForTokenType(static_cast<int>(kind));
  static const HVAttributeValue marker{HVData()};
  if (kestrun::is_Comment(type)) add.set(MTSCommentAttributeName, marker);
  if (type == kestrun::ansiComment || type == kestrun::stringObject || type == kestrun::stringConstant)
    add.set(MTSLongSpanAttributeName, marker);
  if (type == kestrun::ansiComment) add.set(MTSAnsiCommentAttributeName, marker);
  if (type == kestrun::stringConstant || type == kestrun::stringObject) add.set(MTSLongStringAttributeName, marker);
  _stringContents->addAttributes(add, range);
}

// Colours [start, end) lexed from its own start; answers whether the
// piece ends inside an unclosed block comment.
unsigned MyTextStorage::colorWorkRange(unsigned start, unsigned end, bool inComment) {
  const std::u16string& s = string();
  applyPlain({start, end - start});
  unsigned from = start;
  if (inComment) {
    // The piece continues a comment opened before it.
    std::u16string_view v(s.data() + start, end - start);
    std::size_t close = v.find(u"*/");
    unsigned stop = close == std::u16string_view::npos ? end : start + static_cast<unsigned>(close) + 2;
    if (stop > start) addMarked(SyntaxComment, kestrun::ansiComment, {start, stop - start});
    if (close == std::u16string_view::npos) return 1;
    from = stop;
  }
  if (from >= end) return 0;
  MyTextStorageDelegate* d = textDelegate();
  lex(d ? d->fileNameForColoring() : std::string(), HVEightBitForm(std::u16string_view(s.data() + from, end - from)));
  long directiveLineEnd = -1;
  bool open = false;
  while (nextToken()) {
    unsigned type = tokenType();
    long ts = tokenStart(), te = tokenEnd();
    open = false;
    if (ts >= static_cast<long>(end - from)) break;
    if (ts < directiveLineEnd) continue;  // the rest of a directive line stays plain
    if (type <= 1) continue;
    unsigned kind = SyntaxPlain;
    if (tokenIsKey() || tokenIsObjCKey() || tokenIsANSIKey() || tokenIsCPPDirective() || kestrun::isKeywordType(type)) {
      kind = SyntaxKeyword;
      if (tokenIsCPPDirective()) {
        std::u16string_view v(s.data() + from + ts, end - from - ts);
        std::size_t nl = v.find(u'\n');
        directiveLineEnd = nl == std::u16string_view::npos ? static_cast<long>(end - from) : ts + static_cast<long>(nl);
      }
    } else if (tokenIsConstant()) {
      kind = (type == kestrun::intConstant || type == kestrun::floatConstant) ? SyntaxNumber : SyntaxString;
    } else if (tokenIsComment()) {
      kind = SyntaxComment;
      open = tokenIsOpenComment();
    }
    if (kind == SyntaxPlain) continue;
    te = std::min<long>(te, end - from);
    if (te > ts) addMarked(kind, type, {from + static_cast<unsigned>(ts), static_cast<unsigned>(te - ts)});
  }
  return open ? 1 : 0;
}

void MyTextStorage::processTokensInRange(const HVRange& range, bool expand) {
  unsigned n = length();
  unsigned start = std::min(range.location, n), end = std::min(HVMaxRange(range), n);
  if (expand && end < n) ++end;
  if (end <= start) return;
  colorWorkRange(start, end, isInsideBlockComment(start));
  markColored({start, end - start});
  redisplayViews({start, end - start});
}

void MyTextStorage::doSyntaxColoringInRange(const HVRange& range) {
  const std::u16string& s = string();
  unsigned n = static_cast<unsigned>(s.size());
  if (n == 0) return;
  unsigned loc = std::min(range.location, n), stop = std::min(HVMaxRange(range), n);
  // Whole lines.
  unsigned start = loc;
  while (start > 0 && s[start - 1] != u'\n') --start;
  unsigned end = stop;
  while (end < n && s[end] != u'\n') ++end;
  bool inComment = isInsideBlockComment(start);
  unsigned span = std::max(end - start, 4096u);
  unsigned first = start;
  bool extended = false;
  while (true) {
    // Whether the old colouring had a comment running on past the end.
    bool oldCarries = end < n && hasMarker(_stringContents->attributesAtIndex(end, nullptr), MTSAnsiCommentAttributeName) &&
                      end > 0 && hasMarker(_stringContents->attributesAtIndex(end - 1, nullptr), MTSAnsiCommentAttributeName);
    bool newCarries = end > start && colorWorkRange(start, end, inComment) != 0;
    if (end < n && s[end] == u'\n') {
      // The newline that ends the piece belongs to a comment that runs on.
      if (newCarries) addMarked(SyntaxComment, kestrun::ansiComment, {end, 1});
      else applyPlain({end, 1});
    }
    if (end >= n || newCarries == oldCarries) {
      // Colouring of text after an uncoloured stretch may rest on the state
      // this change altered: it is done again when drawn.
      if (extended && end < n && !isRangeColored({end, 1})) unmarkColored({end, n - end});
      markColored({first, std::min(end + 1, n) - first});
      if (shouldProcessEditing_) redisplayViews({first, std::min(end + 1, n) - first});
      break;
    }
    extended = true;
    // A comment opened or closed here changes the lines after: colour on.
    inComment = newCarries;
    start = std::min(end + 1, n);
    span *= 2;
    end = std::min(n, start + span);
    while (end < n && s[end] != u'\n') ++end;
  }
}

void MyTextStorage::redisplayViews(const HVRange& range) {
  for (const auto& lm : layoutManagers())
    for (const auto& tc : lm->textContainers())
      if (auto* view = dynamic_cast<HVTextView*>(tc->textView()))
        view->setNeedsDisplayForCharacterRange(range);
      else if (auto* other = dynamic_cast<HVView*>(tc->textView()))
        other->setNeedsDisplay(true);
}

void MyTextStorage::recolorAll() {
  colored_.clear();
  if (length()) doSyntaxColoringInRange({0, length()});
}
