// The C, Objective-C and C++ lexer that colouring reads tokens from:
// kestrun's Lex over the 8-bit form of a piece of text, behind the plain
// functions colouring calls. Where a token lies is found in the text
// itself (tokenStart, tokenEnd: offsets in the piece, which are text
// positions since the 8-bit form has one byte per 16-bit unit), so lines
// past 65535 and columns past 255 need nothing of the lexer's packed line
// and column. Process-wide, main thread only.
#pragma once

#include <string>

// Languages of the lexer: 0 Objective-C, 1 C, 2 C++, 3 Objective-C++.
// .c/.h C, .m Objective-C, .cc/.cpp/.cxx/.hpp/.C C++, .mm Objective-C++
// (6 in the framework's numbering, lexed as Objective-C).
int guessAtLanguageBasedOnExtension(const std::string& fileName);

// Starts lexing `text` (the 8-bit form) under the file name's language,
// comments kept; the previous lexer goes.
void lex(const std::string& fileName, const std::string& text);
bool nextToken();
unsigned tokenType();
bool tokenIsKey();
bool tokenIsObjCKey();
bool tokenIsANSIKey();
bool tokenIsCPPDirective();
bool tokenIsConstant();
bool tokenIsComment();
// Line from 1 and position in line from 1 as the lexer counts them (kept
// for callers that want them; both wrap in the lexer's token word).
unsigned tokenLine();
unsigned tokenPositionInLine();
// The token's text as the lexer keeps it (strings without quotes,
// comments without their markers).
std::string tokenValue();
// Offsets in the lexed text of the token's first character (its quote,
// "@", "#" or the "/" of a comment) and one past its last.
long tokenStart();
long tokenEnd();
// A block comment that reached the end of the text without its "*/".
bool tokenIsOpenComment();
