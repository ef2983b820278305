// IndentEngine: answers, for C and Objective-C source, the column at which
// a line should begin, or -1 to leave the line as it is. It works back from
// the line to the innermost unclosed construct (a bracket, a brace, a case
// label, the head of a method, an open block comment) and forward from
// there over the statements before the line, reading characters through an
// IndentText. Nothing is cached between lines; columns are tab-expanded.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "editor/GenericText.h"

// What the engine reads: characters, and lines numbered from 1.
class IndentText : public CharacterSource {
 public:
  virtual long length() const = 0;
  // The position of the line's first character; the text's length for a
  // line past the end.
  virtual long lineStart(int line) const = 0;
  virtual int lineOf(long position) const = 0;
};

// A plain string with its own line index (tests, tools, the benchmark).
class StringIndentText : public IndentText {
 public:
  explicit StringIndentText(const std::u16string& text);
  int getCharacterAtPosition(long p) const override;
  long length() const override { return static_cast<long>(text_.size()); }
  long lineStart(int line) const override;
  int lineOf(long position) const override;
  const std::u16string& text() const { return text_; }

 private:
  const std::u16string& text_;
  std::vector<long> starts_;
};

// The text of a view, through its storage's line index.
class ViewIndentText : public IndentText {
 public:
  explicit ViewIndentText(GenericText& view) : view_(view) {}
  int getCharacterAtPosition(long p) const override { return view_.getCharacterAtPosition(p); }
  long length() const override { return static_cast<long>(view_.string().size()); }
  long lineStart(int line) const override;
  int lineOf(long position) const override;

 private:
  GenericText& view_;
};

struct IndentParameters {
  int spacesPerLevel = 4;
  int caseIndent = -2;   // IndentCaseStatement minus spacesPerLevel
  int braceIndent = -2;  // IndentBrace minus spacesPerLevel
  int tabWidth = 8;
  bool alignConsecutiveSlashSlashComments = false;
  bool indentSlashSlashComments = false;
  // The parameters the user defaults give now.
  static IndentParameters fromDefaults();
};

// What lies open before a position.
struct OpenConstruct {
  enum Kind {
    None,      // nothing open (or the brackets do not match)
    Open,      // a bracket, brace, block comment or case label at position
    Head,      // a method head, a top-level "}" or a directive at position
    TooDeep,   // nesting beyond what the engine follows
  };
  Kind kind = None;
  long position = -1;
};

class IndentEngine {
 public:
  static constexpr int kMaxClosers = 100;
  static constexpr int kMaxQuestions = 100;
  static constexpr int kMaxConstructs = 1000;

  IndentEngine(const IndentText& text, IndentParameters params);

  // The column for line (from 1), or -1 to leave it unchanged.
  int getIndentForLine(int line);

  // The innermost unclosed construct before position.
  OpenConstruct findOpenPosition(long position, bool stopAtOpenComment, bool stopAtCaseStatement);

  // Tokens (the text of the token; one byte per character, bytes above
  // 127 stand for characters outside 7-bit ASCII).
  std::string currentToken(long p, long* start) const;
  std::string currentToken(long p) const { return currentToken(p, nullptr); }
  std::string prevToken(long* p) const;
  std::string nextToken(long* p) const;
  std::string prevTokenSkippingComments(long* p) const;
  std::optional<std::string> currentTokenSkippingComments(long* p) const;
  std::optional<std::string> nextTokenSkippingComments(long* p) const;

  long commentStartPosForPosition(long p, bool checkSlashSlash) const;
  long firstOpenColonPositionAfter(long p, int depth, long limit) const;
  int getTernaryIndentationFor(long from, long to) const;

  // Tab-expanded column of a position, and a line's indentation.
  int columnOf(long position) const;
  int indentationOfLine(int line) const;
  // The line's text without leading and trailing spaces and tabs and
  // without its newline.
  std::u16string lineSansBlanks(int line) const;

  // Line tests.
  static bool isLabelStatement(const std::u16string& text);
  static bool isCaseStatement(const std::u16string& text);
  static int lineContainsToken(const std::u16string& line, const std::string& token);
  static bool positionInCommentForLine(long offset, const std::u16string& line);
  bool isObjcLine(int line) const;

  // The trace file while the environment asks for one (nullptr otherwise).
  static std::FILE* debugFile();

 private:
  struct Construct {
    std::string token;
    long p1, p2;
  };
  bool statementInfo(long p, int line, long* pos1, long* pos2, bool* continues, std::string* token);
  int indentForStatement(long r, int line);
  int indentForOpenFuncal(long paren, int line);
  int indentForOpenMethod(long r, int line, bool declaration);
  int getIndentForRightBraceLine(int line);
  long matchForward(long p) const;
  long matchBackward(long closer) const;
  long consumeString(long p) const;
  long openCommentBefore(long p) const;
  long slashSlashInLine(long lineStart) const;
  bool lineStartsWithPound(long p) const;
  bool atLineStart(long p) const { return p == 0 || text_.getCharacterAtPosition(p - 1) == '\n'; }

  const IndentText& text_;
  IndentParameters params_;
};
