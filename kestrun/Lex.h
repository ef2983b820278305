// Turns the bytes of one source file into tokens for the preprocessor
// engine: keywords, constants with their source text, comments, directive
// lines and line markers. Every token is kept in the lexer's own buffer so
// that it can be rewound and replayed.
#pragma once

#include "kestrun/Resword.h"
#include "kestrun/StringTable.h"
#include "kestrun/TokenBuffer.h"
#include "kestrun/TokenStream.h"
#include "kestrun/ZRNamedStream.h"

#include <memory>
#include <ostream>
#include <string>

namespace kestrun {

struct WordScan;

class Lex : public TokenStream {
 public:
  // Languages: 0 Objective-C, 1 C, 2 C++, other Objective-C++.
  // strings may be shared with the engine; diag receives the reports.
  Lex(ZRNamedStream stream, std::ostream* diag, std::shared_ptr<StringTable> strings, int language,
      unsigned firstLine = 1);
  ~Lex() override;

  Token* nextToken() override;
  Token* peekToken() override;
  Token* currToken() override { return current_; }
  Token* prevToken() override;
  void rewind() override;
  const char* name() override;
  uint32_t tokenValue(const Token* t) override { return hasValueWord(t->type()) ? t->value : 0; }
  const char* tokenSource(const Token*) override { return stream_.name(); }
  unsigned tokenLine(const Token* t) override { return t->line(); }
  unsigned tokenPositionInLine(const Token* t) override { return t->column(); }
  unsigned tokenPosition(const Token* t) override;
  bool tokenIsIn(const Token* t) override { return buffer_->tokenIsIn(t); }
  int tokenCmp(const Token* a, const Token* b) override { return buffer_->tokenCmp(a, b); }
  int mytype() const override { return LexStream; }
  const StringTable* stringTable() override { return strings_.get(); }

  // The rest of the current line (splices and block comments removed),
  // ended by a newline. The newline stays to be read.
  std::string getRestOfLine();
  void skipRestOfLine();
  // Skips lines up to the next directive line and returns its token (or
  // a line escape met on the way, or the end of the stream).
  Token* nextCppToken();
  // True when only blanks or comments remain on the current line, so that
  // a directive reader can stop without lexing the next line.
  bool restOfLineIsBlank() const;
  // True when no token made earlier is waiting to be replayed.
  bool atNewestToken() const { return current_ == buffer_->lastToken(); }

  void setLang(int language);
  void setNoAsm(bool flag);
  void setTraditional(bool flag);
  void setPedantic(bool f) { pedantic_ = f; }
  void setKeepComment(bool f) { keepComments_ = f; }
  // A keyword spelled other than its own way ("__inline__" for "inline")
  // becomes an identifier, so that it is found as a macro by the name it
  // is written with and can be printed as written. The engine sets this
  // on its lexers and gives such words their keyword type on output.
  void setKeywordSpellingKept(bool f) { keywordSpellingKept_ = f; }
  void setDisableComment(bool f) { disableComments_ = f; }
  bool disableComment() const { return disableComments_; }
  void setAssembler(bool f) { assembler_ = f; }
  // Off: the tokens are read once, forward, so the lexer keeps only a
  // window of its newest tokens (a few thousand) and its memory does not
  // grow with the file. The current token and those shortly before it stay
  // valid; rewind lexes the file again. Set before the first token is read.
  void setTokensKept(bool f);
  bool tokensKept() const { return !buffer_->windowed(); }
  // Frees the text once it has been read to its end; the lexer then reads
  // as an empty file. Its name and counts stay.
  void releaseText();
  bool assembler() const { return assembler_; }

  std::shared_ptr<StringTable> sharedStringTable() const { return strings_; }
  TokenBuffer* tokenBuffer() const { return buffer_.get(); }
  int errorcount() const { return errors_; }
  int warningcount() const { return warnings_; }
  int lang() const { return language_; }
  // The full line number of the current line.
  unsigned long currentLine() const { return (unsigned long)wraps_ * 65536 + line_; }
  const ZRNamedStream& namedStream() const { return stream_; }

  void error(const char* message);
  void warning(const char* message);

 private:
  int getc() { return pos_ < size_ ? static_cast<unsigned char>(data_[pos_++]) : -1; }
  void ungetc(int c) {
    if (c >= 0) --pos_;
  }
  uint32_t intern(std::string_view s) { return strings_->lookup(s); }
  unsigned columnOfLast() const { return unsigned(pos_ - lineStart_); }
  Token* make(unsigned type, unsigned column) {
    return buffer_->addToken(Token{Token::makeWord(type, line_, column), 0});
  }
  // A token of a type below 200, which has no value word.
  Token* makeSmall(unsigned type, unsigned column) {
    return buffer_->addSmallToken(Token{Token::makeWord(type, line_, column), 0});
  }
  Token* makeText(unsigned type, unsigned column, std::string_view text);
  Token* makeEscape();
  Token* lineStart(int& c);
  Token* directive(int& c);
  Token* lineMarker(int& c, unsigned column);
  void start();
  // The steps of nextToken; each sets the current token (a null answer
  // means none was made and reading goes on).
  Token* replayNext();
  Token* nextPending();  // a line escape or a directive waiting to be read
  Token* generalStep();
  Token* operatorStep(int c, unsigned column);
  Token* quotedStep(int quote, unsigned column);
  Token* directiveStep();
  Token* commentStep(bool block, unsigned column);
  Token* integerStep(const unsigned char* start);
  Token* lexFrom(int c);  // the general step, from a character already read
  Token* lexToken(int c);
  Token* lexWord(int c, unsigned column);  // an identifier or reserved word
  Token* word(int c, unsigned column, std::string_view text, const WordScan& scan);
  Token* lexNumber(int c, unsigned column);
  Token* lexQuoted(int quote, unsigned type, unsigned column);
  Token* lexOperator(int c, unsigned column);
  Token* blockComment(unsigned column);
  Token* lineComment(unsigned column);
  void newlineInside();  // a newline consumed inside a token or comment
  // The rest of the line, into out (splices and block comments removed),
  // or skipped where out is null.
  void scanRestOfLine(std::string* out);
  void report(bool isError, const char* message);
  Resword& ownReswords();

  ZRNamedStream stream_;
  std::ostream* diag_;
  std::shared_ptr<StringTable> strings_;
  std::unique_ptr<TokenBuffer> buffer_;
  std::shared_ptr<const Resword> reswords_;
  std::shared_ptr<Resword> ownReswords_;
  const char* data_;
  size_t size_;
  size_t pos_ = 0;
  size_t lineStart_ = 0;
  Token* current_ = nullptr;
  uint32_t markerName_ = UINT32_MAX;  // file name of the last fileLine marker
  uint32_t line_ = 0;
  uint32_t wraps_ = 0;
  uint32_t pendingLines_ = 0;
  unsigned firstLine_;
  std::string text_;
  int warnings_ = 0;
  int errors_ = 0;
  int language_;
  bool inSelector_ = false;
  bool pedantic_ = false;
  bool keepComments_ = false;
  bool keywordSpellingKept_ = false;
  bool disableComments_ = false;
  bool assembler_ = false;
  // What the next token must be before anything is read: one flag word, so
  // that nextToken looks at both at once.
  static constexpr uint8_t PendingEscape = 1;     // a wrap happened inside a token or comment
  static constexpr uint8_t PendingDirective = 2;  // a "#" opened the line behind a line escape
  uint8_t pending_ = 0;
};

}  // namespace kestrun
