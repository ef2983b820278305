/*
 * Parses a piece of text from memory and lets an action object gather the selector while the
 * parser runs. The parser calls the actions for each name and colon, and they append to the
 * selector and keep the tokens. Afterwards positionsOf maps those tokens back to offsets in the
 * same text. A parse error gives an empty selector, even if part of one was gathered, and
 * positions of -1 alone.
 */
#include "find/SelectorParsing.h"

#include <algorithm>
#include <mutex>
#include <sstream>

#include "plinthar/HVUserDefaults.h"

using toolvane::Token;

void MethodInterfaceActions::addUnaryArgument(Value, Token* t) {
  if (!t) return;
  selector_ += text(t);
  keywords_.push_back(t);
}

// A keyword without a name still adds an entry, null here, so the list keeps step with the colons:
// foo:(int)a :(int)b gives "foo::" and the entries foo and null.
void MethodInterfaceActions::addKeywordArgument(Value, Token* keyword, Value, Token*) {
  if (keyword) selector_ += text(keyword);
  selector_ += ":";
  keywords_.push_back(keyword);
}

// The base record belongs to no message. It gives top_ a target from the start and stops the
// unwinding in doEndMessageExpression.
MessageActions::MessageActions() {
  records_.push_back(std::make_shared<Record>());
  top_ = records_.back().get();
}

// Records stay in records_ until the actions die, so the raw top_, enclosing and outermost_
// pointers remain valid after a message ends. For [[a b] c:d] the outer record is opened first and
// becomes outermost_; "b" goes to the inner one and, after that ends, "c:" to the outer.
MessageActions::Value MessageActions::doObjcMessageExpression() {
  auto r = std::make_shared<Record>();
  r->enclosing = top_;
  records_.push_back(r);
  top_ = r.get();
  if (!outermost_) outermost_ = top_;
  return Value::of(r);
}

// The base record has no enclosing one, so a surplus end leaves top_ there.
void MessageActions::doEndMessageExpression(Value) {
  if (top_ && top_->enclosing) top_ = top_->enclosing;
}

void MessageActions::doUnaryArgument(Value, Token* t) {
  if (!top_ || !t) return;
  top_->text += text(t);
  top_->keywords.push_back(t);
}

void MessageActions::doKeyWordArgument(Value, Token* keyword) {
  if (!top_) return;
  if (keyword) top_->text += text(keyword);
  top_->text += ":";
  // Without a name the colon itself, which the parser stands on now.
  top_->keywords.push_back(keyword ? keyword : parser()->current());
}

// Later identifiers, such as arguments, do not replace the first.
MessageActions::Value MessageActions::doIdentifier(Token* t) {
  if (!receiver_ && t) receiver_ = t;
  return {};
}

namespace {

// Offsets of the text's line starts (lines from 1).
std::vector<size_t> lineStarts(const std::string& text) {
  std::vector<size_t> starts{0, 0};
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(i + 1);
  return starts;
}

// Token columns are kept in 8 bits: on a longer line the keyword is the
// first place at or after the previous keyword whose column agrees with
// the token's modulo 256 and that holds the keyword's text.
SelectorParser::Positions positionsOf(const std::string& text, toolvane::Lex& lex,
                                      const std::vector<const Token*>& keywords) {
  SelectorParser::Positions out;
  const auto starts = lineStarts(text);
  size_t lastEnd = 0;
  for (const Token* k : keywords) {
    size_t start = std::string::npos;
    std::string word = ":";
    if (k && k->line() < starts.size()) {
      word = lex.tokenText(k);
      const size_t base = starts[k->line()];
      const size_t lineEnd = std::min(text.find('\n', base), text.size());
      // Columns count from 1. A keyword at column 300 is stored as 44, so 44 is tried and then
      // 300; a stored 0 stands for 256 or a multiple of it, so the search starts at 256.
      for (size_t c = k->column() ? k->column() : 256; base + c - 1 < lineEnd; c += 256) {
        const size_t at = base + c - 1;
        // Places before lastEnd belong to earlier keywords; skipping them keeps a repeated keyword
        // from matching the same text twice.
        if (at >= lastEnd && text.compare(at, word.size(), word) == 0) {
          start = at;
          break;
        }
      }
    } else {
      // A lone colon the parser does not hand over: the next one.
      start = text.find(':', lastEnd);
    }
    // A keyword that is not found adds no pair, and lastEnd stays put for the next one.
    if (start == std::string::npos) continue;
    // The keyword runs through its colon; a unary selector is the word alone.
    size_t end = start + (word == ":" ? 0 : word.size());
    size_t colon = end;
    while (colon < text.size() && (text[colon] == ' ' || text[colon] == '\t' || text[colon] == '\n')) ++colon;
    // For "foo :" at offset 3 the word ends at 6 and the colon is at 7, so end is 8 and the pair
    // is (3, 5). A lone colon starts with end at its own offset and gets length 1.
    if (colon < text.size() && text[colon] == ':') end = colon + 1;
    out.push_back(int(start));
    out.push_back(int(end - start));
    lastEnd = end;
  }
  out.push_back(-1);
  return out;
}

// Read anew for each parse, so a changed default counts from the next one.
bool logErrors() {
  auto defaults = HVUserDefaults::standardUserDefaults();
  return defaults && defaults->boolForKey("logParserErrors");
}

}  // namespace

std::ostream& SelectorParser::errorStream() {
  // Kept for the life of the process, as parse errors are few and small.
  static std::ostringstream stream;
  return stream;
}

std::string SelectorParser::selectorFromMethodDeclaration(const std::string& text, Positions* positions) {
  // Set first, so that every early return leaves the no-selector answer.
  if (positions) *positions = {-1};
  static std::mutex streamLock;
  std::lock_guard<std::mutex> g(streamLock);
  toolvane::Lex lex(toolvane::ZRNamedStream::fromText("MEMORY", text), nullptr, nullptr, 0);
  MethodInterfaceActions actions;
  toolvane::ObjcParse parser(lex, logErrors() ? &errorStream() : nullptr, actions);
  actions.setParser(&parser);
  parser.objcMethodDeclaration();
  if (parser.errorCount() > 0) return "";
  // Runs while lex is still alive, as it asks lex for the text of each token.
  if (positions && !actions.selectorName().empty()) *positions = positionsOf(text, lex, actions.keywords());
  return actions.selectorName();
}

std::string SelectorParser::selectorFromMessageExpression(const std::string& text, const ClassLookup& lookup,
                                                          std::string* receiverClass, bool* hasReceiverClass,
                                                          Positions* positions) {
  if (positions) *positions = {-1};
  if (receiverClass) receiverClass->clear();
  if (hasReceiverClass) *hasReceiverClass = false;
  static std::mutex streamLock;
  std::lock_guard<std::mutex> g(streamLock);
  toolvane::Lex lex(toolvane::ZRNamedStream::fromText("MEMORY", text), nullptr, nullptr, 0);
  MessageActions actions;
  toolvane::ObjcParse parser(lex, logErrors() ? &errorStream() : nullptr, actions);
  // The parser takes the actions when built, so the link back can be made only now. It must
  // precede parsing, since doKeyWordArgument asks the parser for its current token.
  actions.setParser(&parser);
  parser.expression();
  if (parser.errorCount() > 0 || !actions.outermost()) return "";
  const std::string selector = actions.outermost()->text;
  if (selector.empty()) return "";
  // The lookup runs only if the caller wants the class and gave a lookup. *hasReceiverClass
  // becomes true for self or super even when the lookup answers "".
  if (receiverClass && lookup) {
    const std::string receiver = actions.getReceiver();
    if (receiver == "self" || receiver == "super") {
      *receiverClass = lookup(receiver == "super");
      if (hasReceiverClass) *hasReceiverClass = true;
    }
  }
  if (positions) *positions = positionsOf(text, lex, actions.outermost()->keywords);
  return selector;
}

// Cuts at the first brace, or keeps the whole text if there is none: "- (int)a {" becomes "-
// (int)a;". Empty text gives ";".
std::string SelectorParser::methodDeclarationFromMethodDefinition(const std::string& text) {
  std::string header = text.substr(0, text.find('{'));
  while (!header.empty() && (header.back() == ' ' || header.back() == '\n' || header.back() == '\t')) header.pop_back();
  if (header.empty() || header.back() != ';') header += ";";
  return header;
}
