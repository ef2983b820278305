// The lexer and declaration parser that clients of the index server use
// for pieces of source text (selectors of declarations and messages): the
// suite has one parser, kestrun's, and these are its names here.
#pragma once

#include "kestrun/Lex.h"
#include "kestrun/ObjcActions.h"
#include "kestrun/ObjcParse.h"
#include "kestrun/Token.h"
#include "kestrun/ZRNamedStream.h"

namespace toolvane {
using Lex = kestrun::Lex;
using ObjcParse = kestrun::ObjcParse;
using ParserActions = kestrun::ObjcActions;
using ParserValue = kestrun::ObjcValue;
using Token = kestrun::Token;
using ZRNamedStream = kestrun::ZRNamedStream;
}  // namespace toolvane
