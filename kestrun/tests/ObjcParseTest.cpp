/*
 * Parses short Objective-C sources and checks what the parser hands to its actions object, which
 * errors it reports and how it meets extreme nesting. parse() runs the text through Lex and
 * ObjcParse into a Recorder, which turns callbacks into a one-line transcript where later entries
 * refer to earlier results by number. The DeclActions tests go through Decls instead, which runs
 * the same parser with DeclActions and compares the declarations, tags and methods collected.
 * Decls holds on to its lexer because those records are read after parsing and point at its
 * tokens.
 */
#include "kestrun/DeclActions.h"
#include "kestrun/Lex.h"
#include "kestrun/ObjcParse.h"
#include "kestrun/ZRNamedStream.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kestrun;

namespace {

// Logs every callback with its arguments: tokens by text, values by the
// number the callback that made them answered.
class Recorder : public ObjcActions {
 public:
  // Entries are separated by a trailing space each; parse() removes the last one so the tables can
  // end without it.
  std::string log;
  // Only made() spends a number. Void callbacks go through note(), so numbers count results and
  // not entries, and adding a void callback to a transcript leaves the numbers after it unchanged.
  long next = 1;

  std::string t(const Token* k) { return k ? text(k) : "-"; }
  // An absent value logs as a dash, just as an absent token does, and a minus token has the same
  // text. In 'method(-,-)' the first dash is the method's sign and the second the missing return
  // type.
  static std::string v(const Value& x) { return x ? std::to_string(x.number()) : "-"; }
  // The number is logged before it is returned and advanced, so an entry and its result always
  // agree. In 'array(2,3)=4 ptr(4)=5' the 4 inside ptr is the array just made.
  Value made(const std::string& entry) {
    log += entry + "=" + std::to_string(next) + " ";
    return Value::of(next++);
  }
  void note(const std::string& entry) { log += entry + " "; }

  // This override and the next also call the base version, which the others do not. The parser has
  // to know a name as a type before it meets it again: in the size_t case the second declaration
  // must log typedefRef(5,size_t), not an error.
  void addTypedefName(const Token* k) override { ObjcActions::addTypedefName(k), note("typedefName(" + t(k) + ")"); }
  void addClassName(const Token* k) override { ObjcActions::addClassName(k), note("className(" + t(k) + ")"); }
  Value beginCompoundStmt(Token*) override { return made("{"); }
  Value endCompoundStmt(Token*, Value a) override { return made("}" + v(a)); }
  Value beginWhileStmt(Token*, Token*, Value c, Token*) override { return made("while(" + v(c) + ")"); }
  Value endWhileStmt(Value a) override { return made("endWhile(" + v(a) + ")"); }
  void addStatement(Value a, Value b) override { note("stmt(" + v(a) + "," + v(b) + ")"); }
  Value doIdentifier(Token* k) override { return made(t(k)); }
  // A constant is logged by its spelling, so '4=3' in the char *p[4] case means that the token 4
  // became value 3, not a comparison or an assignment.
  Value doConstant(Token* k) override { return made(t(k)); }
  Value doParenExpr(Token*, Value a, Token*) override { return made("paren(" + v(a) + ")"); }
  Value beginFunctionCall(Value a) override { return made("call(" + v(a) + ")"); }
  void addArgumentExpr(Value a, Value b) override { note("arg(" + v(a) + "," + v(b) + ")"); }
  Value endFunctionCall(Value a) override { return made("endCall(" + v(a) + ")"); }
  Value doMemberReference(Token* o, Value a, Token* m) override { return made(v(a) + t(o) + t(m)); }
  Value doArrayElement(Value a, Value b) override { return made(v(a) + "[" + v(b) + "]"); }
  Value doPostfixExpr(Token* o, Value a) override { return made(v(a) + t(o)); }
  Value doUnaryExpr(Token* o, Value a) override { return made(t(o) + v(a)); }
  Value doCastExpr(Value a, Value b) override { return made("cast(" + v(a) + "," + v(b) + ")"); }
  // Operands are shown by value number, not by source text. '5*10=11' multiplies value 5, the
  // sizeof, by value 10, the parenthesised conditional.
  Value doBinaryExpr(Token* o, Value a, Value b) override { return made(v(a) + t(o) + v(b)); }
  Value doConditionalExpr(Value a, Value b, Value c) override { return made(v(a) + "?" + v(b) + ":" + v(c)); }
  Value doAssignmentExpr(Token* o, Value a, Value b) override { return made(v(a) + t(o) + v(b)); }
  Value doCommaExpr(Value a, Value b) override { return made(v(a) + "," + v(b)); }
  Value doObjcMessageExpression() override { return made("msg"); }
  void doUnaryArgument(Value a, Token* k) override { note("unaryArg(" + v(a) + "," + t(k) + ")"); }
  // Logged when the keyword is met, ahead of its argument: 'kwArg(4,b) 1=7' names b first and only
  // then parses the constant 1.
  void doKeyWordArgument(Value a, Token* k) override { note("kwArg(" + v(a) + "," + t(k) + ")"); }
  void doEndMessageExpression(Value a) override { note("endMsg(" + v(a) + ")"); }
  // The digit after decl is the context the parser passes. In the tables below 0 is file level, 1
  // an instance variable, 2 a struct member, 3 an old-style parameter declaration, 4 a prototype
  // parameter and 5 a type name in parentheses, as in sizeof(int) or a method's types.
  Value beginDeclaration(Token* k, int c) override { return made("decl" + std::to_string(c) + "(" + t(k) + ")"); }
  Value endDeclaration(Token* k, Value d) override { return made("endDecl(" + t(k) + "," + v(d) + ")"); }
  void addDeclaration(Value a, Value b) override { note("add(" + v(a) + "," + v(b) + ")"); }
  void addStorageClass(Value d, Token* k) override { note("storage(" + v(d) + "," + t(k) + ")"); }
  void addBasicType(Value d, Token* k) override { note("basic(" + v(d) + "," + t(k) + ")"); }
  void addTypeQualifier(Value d, Token* k) override { note("qual(" + v(d) + "," + t(k) + ")"); }
  void addTypedefReference(Value d, Token* k) override { note("typedefRef(" + v(d) + "," + t(k) + ")"); }
  void addUserTypeReference(Value d, Token* a, Token* b) override {
    note("userRef(" + v(d) + "," + t(a) + " " + t(b) + ")");
  }
  Value beginUserType(Value d, Token* a, Token* b) override {
    return made("userType(" + v(d) + "," + t(a) + " " + t(b) + ")");
  }
  Value endUserType(Value d, Value u, Token*) override { return made("endUserType(" + v(d) + "," + v(u) + ")"); }
  Value beginDeclarator(Value d, Token* k) override { return made("dtor(" + v(d) + "," + t(k) + ")"); }
  // The second value is absent when the declaration has no declarator: the lone void in
  // (*fp)(void) gives endDtor(5,-) with no dtor entry before it.
  Value endDeclarator(Value d, Value x) override { return made("endDtor(" + v(d) + "," + v(x) + ")"); }
  Value addPointer(Value a) override { return made("ptr(" + v(a) + ")"); }
  Value addArray(Value a, Value b) override { return made("array(" + v(a) + "," + v(b) + ")"); }
  Value addFunction(Value a, Value b) override { return made("func(" + v(a) + "," + v(b) + ")"); }
  Value beginFunctionPrototype(Value a) override { return made("proto(" + v(a) + ")"); }
  Value endFunctionPrototype(Value a, Value b) override { return made("endProto(" + v(a) + "," + v(b) + ")"); }
  void addInitializer(Value a, Value b) override { note("init(" + v(a) + "," + v(b) + ")"); }
  void addBitfield(Value a, Value b) override { note("bits(" + v(a) + "," + v(b) + ")"); }
  Value doEnumConstant(Token* k) override { return made("enumConst(" + t(k) + ")"); }
  // The third value is the explicit initializer. For enum e { A, B = 2 } the log has
  // addEnum(2,3,-) for A and addEnum(2,4,5) for B, where 5 is the value made for the constant 2.
  void addEnumConstant(Value a, Value b, Value c) override { note("addEnum(" + v(a) + "," + v(b) + "," + v(c) + ")"); }
  Value beginFunctionDefinition(Value a) override { return made("funcDef(" + v(a) + ")"); }
  Value endFunctionDefinition(Value a, Value b, Token*) override {
    return made("endFuncDef(" + v(a) + "," + v(b) + ")");
  }
  void addObjectReference(Value d, Token* k, Value l) override {
    note("objRef(" + v(d) + "," + t(k) + "," + v(l) + ")");
  }
  Value beginClass(Token* a, Token* b, Token* c) override {
    return made("class(" + t(a) + " " + t(b) + " " + t(c) + ")");
  }
  Value endClass(Value a, Token*) override { return made("endClass(" + v(a) + ")"); }
  Value beginCategory(Token* a, Token* b, Token* c) override {
    return made("category(" + t(a) + " " + t(b) + " " + t(c) + ")");
  }
  Value endCategory(Value a, Token*) override { return made("endCategory(" + v(a) + ")"); }
  Value beginProtocol(Token* a, Token* b, Value l) override {
    return made("protocol(" + t(a) + " " + t(b) + "," + v(l) + ")");
  }
  Value endProtocol(Value a, Token*) override { return made("endProtocol(" + v(a) + ")"); }
  // A protocol list is complete before the construct that carries it begins, so '<=1 ... >1=2'
  // comes ahead of class, category and protocol. Of these three, only beginProtocol is handed the
  // list's value.
  Value beginProtocolList(Token*) override { return made("<"); }
  void addProtocolRef(Value a, Token* k) override { note("protoRef(" + v(a) + "," + t(k) + ")"); }
  Value endProtocolList(Value a, Token*) override { return made(">" + v(a)); }
  Value beginMethodPrototype(Token* s, Value r) override { return made("method(" + t(s) + "," + v(r) + ")"); }
  Value endMethodPrototype(Value a, Token*) override { return made("endMethod(" + v(a) + ")"); }
  void addUnaryArgument(Value a, Token* k) override { note("unary(" + v(a) + "," + t(k) + ")"); }
  // A keyword argument without a type in parentheses passes no value for it, hence kw(12,with,-,x)
  // beside kw(12,at,14,i) in the same method.
  void addKeywordArgument(Value a, Token* k, Value ty, Token* n) override {
    note("kw(" + v(a) + "," + t(k) + "," + v(ty) + "," + t(n) + ")");
  }
  // The method is named by the value beginMethodPrototype gave, not the one from its end:
  // addMethod(3,12) follows endMethod(12)=15. Plain declarations differ, since add(3,7) uses the
  // result of endDecl.
  void addMethodDeclaration(Value a, Value b) override { note("addMethod(" + v(a) + "," + v(b) + ")"); }
  Value beginMethodDefinition(Token* s, Value r) override { return made("methodDef(" + t(s) + "," + v(r) + ")"); }
  Value endMethodDefinition(Value a) override { return made("endMethodDef(" + v(a) + ")"); }
  Value beginClassDecl(Token*) override { return made("@class"); }
  Value endClassDecl(Value a, Token* k) override { return made("endClassDecl(" + v(a) + "," + t(k) + ")"); }
};

struct Parsed {
  std::string log, diag;
  int errors;
};

template <class Actions>
int parseWith(const std::string& src, Actions& a, std::string& diag, std::shared_ptr<StringTable> strings = nullptr) {
  // Lexer and parser write to the same stream, so diag holds the messages of both in the order
  // they came up.
  std::ostringstream d;
  // The name given here is what the expected messages start with, as in 't.m:1:'. The lexer is
  // local and goes away on return, so an actions object used with this function must copy what it
  // needs from a token during the callback, as Recorder does.
  Lex lex(ZRNamedStream::fromText("t.m", src), &d, std::move(strings), 0);
  ObjcParse p(lex, &d, a);
  p.translationUnit();
  diag = d.str();
  return p.errorCount();
}

Parsed parse(const std::string& src) {
  Recorder r;
  Parsed out;
  out.errors = parseWith(src, r, out.diag);
  out.log = r.log;
  // The guard matters for input that triggers no callback, because pop_back on an empty string is
  // undefined.
  if (!out.log.empty()) out.log.pop_back();
  return out;
}

}  // namespace

TEST(ObjcParse, CallbacksForDeclarations) {
  // The tables fix the exact order of callbacks. Suffixes bind before a pointer in char *p[4],
  // giving array(2,3)=4 then ptr(4)=5, while the parentheses in int (*fp)(void) put ptr(2)=3 ahead
  // of proto(3)=4. In the old-style definition of f, the declaration ends at the int after the
  // closing parenthesis, hence endDecl(int,1), and the name list (a) leaves no entry of its own.
  struct Case {
    const char* src;
    const char* log;
  } cases[] = {
      {"int x;", "decl0(int)=1 basic(1,int) dtor(1,x)=2 endDtor(1,2)=3 endDecl(;,1)=4"},
      {"typedef unsigned long size_t; size_t n;",
       "decl0(typedef)=1 storage(1,typedef) basic(1,unsigned) basic(1,long) dtor(1,size_t)=2 typedefName(size_t) "
       "endDtor(1,2)=3 endDecl(;,1)=4 decl0(size_t)=5 typedefRef(5,size_t) dtor(5,n)=6 endDtor(5,6)=7 endDecl(;,5)=8"},
      {"char *p[4];",
       "decl0(char)=1 basic(1,char) dtor(1,p)=2 4=3 array(2,3)=4 ptr(4)=5 endDtor(1,5)=6 endDecl(;,1)=7"},
      {"int (*fp)(void);",
       "decl0(int)=1 basic(1,int) dtor(1,fp)=2 ptr(2)=3 proto(3)=4 decl4(void)=5 basic(5,void) endDtor(5,-)=6 "
       "endDecl(),5)=7 add(4,7) endProto(3,4)=8 endDtor(1,8)=9 endDecl(;,1)=10"},
      {"struct s { int a : 3; } v = { 1 };",
       "decl0(struct)=1 userType(1,struct s)=2 decl2(int)=3 basic(3,int) dtor(3,a)=4 3=5 bits(4,5) endDtor(3,4)=6 "
       "endDecl(;,3)=7 add(2,7) endUserType(1,2)=8 dtor(1,v)=9 1=10 init(9,10) endDtor(1,9)=11 endDecl(;,1)=12"},
      {"enum e { A, B = 2 };",
       "decl0(enum)=1 userType(1,enum e)=2 enumConst(A)=3 addEnum(2,3,-) enumConst(B)=4 2=5 addEnum(2,4,5) "
       "endUserType(1,2)=6 endDecl(;,1)=7"},
      {"int f(a) int a; { return a + 1; }",
       "decl0(int)=1 basic(1,int) dtor(1,f)=2 endDtor(1,2)=3 endDecl(int,1)=4 funcDef(4)=5 decl3(int)=6 basic(6,int) "
       "dtor(6,a)=7 endDtor(6,7)=8 endDecl(;,6)=9 {=10 a=11 1=12 11+12=13 }10=14 endFuncDef(4,5)=15"},
      {"int x = sizeof(int) * (2 ? 3 : 4);",
       "decl0(int)=1 basic(1,int) dtor(1,x)=2 decl5(int)=3 basic(3,int) endDecl(),3)=4 sizeof4=5 2=6 3=7 4=8 6?7:8=9 "
       "paren(9)=10 5*10=11 init(2,11) endDtor(1,2)=12 endDecl(;,1)=13"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.src);
    // The diagnostics are printed with a failure here, since a transcript cut short by a syntax
    // error says little about its cause.
    EXPECT_EQ(p.errors, 0) << c.src << "\n" << p.diag;
    EXPECT_EQ(p.log, c.log) << c.src;
  }
}

TEST(ObjcParse, CallbacksForObjectConstructs) {
  // A nested message shows the order best: [[self a] b:1 c:2] opens the outer message as 4 before
  // the inner one as 5, finishes 5, then adds b and c to 4. No message callback receives the
  // receiver's value, so only this order ties a receiver to its message. The trailing ', ...' in
  // the category's method leaves no entry at all.
  struct Case {
    const char* src;
    const char* log;
  } cases[] = {
      {"@class A, B;", "@class=1 className(A) className(B) endClassDecl(1,;)=2"},
      {"@interface A : B <P> { @public int i; } + new; - (int)at:(int)i with:x; @end",
       "className(A) <=1 protoRef(1,P) >1=2 class(@interface A B)=3 decl1(int)=4 basic(4,int) dtor(4,i)=5 "
       "endDtor(4,5)=6 endDecl(;,4)=7 add(3,7) method(+,-)=8 unary(8,new) endMethod(8)=9 addMethod(3,8) "
       "decl5(int)=10 basic(10,int) endDecl(),10)=11 method(-,11)=12 decl5(int)=13 basic(13,int) endDecl(),13)=14 "
       "kw(12,at,14,i) kw(12,with,-,x) endMethod(12)=15 addMethod(3,12) endClass(3)=16"},
      {"@interface A (Cat) <P> - for:(id)x, ...; @end",
       "<=1 protoRef(1,P) >1=2 category(@interface A Cat)=3 method(-,-)=4 decl5(id)=5 objRef(5,id,-) endDecl(),5)=6 "
       "kw(4,for,6,x) endMethod(4)=7 addMethod(3,4) endCategory(3)=8"},
      {"@protocol P <Q> - run; @end",
       "<=1 protoRef(1,Q) >1=2 protocol(@protocol P,2)=3 method(-,-)=4 unary(4,run) endMethod(4)=5 addMethod(3,4) "
       "endProtocol(3)=6"},
      {"@implementation A - go { [[self a] b:1 c:2]; } @end",
       "className(A) class(@implementation A -)=1 methodDef(-,-)=2 unary(2,go) {=3 msg=4 msg=5 self=6 unaryArg(5,a) "
       "endMsg(5) kwArg(4,b) 1=7 kwArg(4,c) 2=8 endMsg(4) }3=9 endMethodDef(2)=10 endClass(1)=11"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.src);
    EXPECT_EQ(p.errors, 0) << c.src << "\n" << p.diag;
    EXPECT_EQ(p.log, c.log) << c.src;
  }
}

// Attributes before a class, protocol or @class declaration belong to it:
// the same callbacks as without them, and no error.
TEST(ObjcParse, AttributesBeforeObjectDeclarations) {
  // Each source is parsed twice, bare and with its attributes, so the expected transcript comes
  // from the parser itself and need not be written out here.
  struct Case {
    const char* attributes;
    const char* src;
  } cases[] = {
      {"__attribute__((objc_root_class))", "@interface Greeter { Class isa; const char *name; } + (id)alloc; @end"},
      {"__attribute__((visibility(\"default\"), deprecated)) __attribute((unused))", "@interface A : B - run; @end"},
      {"__attribute__((deprecated))", "@protocol P - run; @end"},
      {"__attribute__((unavailable))", "@class A, B;"},
      {"__attribute__((objc_root_class))", "@implementation A - go { } @end"},
  };
  for (const auto& c : cases) {
    // The typedef lets 'Class isa;' parse as an instance variable. It is put before both variants
    // so that numbering starts from the same point and the logs can be compared directly.
    const Parsed plain = parse(std::string("typedef struct objc_class *Class; ") + c.src);
    const Parsed attributed = parse(std::string("typedef struct objc_class *Class; ") + c.attributes + "\n" + c.src);
    // Fatal, because if the bare source already fails, an equal log would prove nothing about
    // attributes.
    ASSERT_EQ(plain.errors, 0) << c.src << "\n" << plain.diag;
    EXPECT_EQ(attributed.errors, 0) << c.src << "\n" << attributed.diag;
    EXPECT_EQ(attributed.log, plain.log) << c.src;
  }
  // Before a C declaration they are still its own, and a clause cut off
  // at the end is an error, not a hang.
  EXPECT_EQ(parse("__attribute__((unused)) static int x;").errors, 0);
  EXPECT_GT(parse("__attribute__((objc_root_class)").errors, 0);
}

// The exact count shows that one mistake does not set off a chain of further errors: foo *p; int
// ok; reports only foo, although p and a second declaration follow it.
TEST(ObjcParse, ErrorsAreReportedOncePerTokenAndParsingGoesOn) {
  struct Case {
    const char* src;
    int errors;
    const char* diag;
  } cases[] = {
      {"foo *p; int ok;", 1, "t.m:1: undefined type, found `foo'\n"},
      {"struct s { int a int b; };", 1, "t.m:1: illegal declaration, missing `;' after `a'\n"},
      {"int f(int x) int y;", 1, "t.m:1: illegal external declaration, missing `;' after `)'\n"},
      {"int f(int x) y;", 1, "t.m:1: illegal function definition, found `y'\n"},
      {"@interface A - m;", 1, "t.m:1: illegal interface declaration, missing `@end'\n"},
      {"@end", 1, "t.m:1: `@end' must appear in an implementation context, found `@end'\n"},
      {"void f(void) { x = 1 }", 1, "t.m:1: illegal statement, missing `;' after `1'\n"},
      {"int x = ;", 1, "t.m:1: illegal expression, found `;'\n"},
      {"int a[", 1, "t.m:1: illegal expression: encountered end of stream\n"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.src);
    EXPECT_EQ(p.errors, c.errors) << c.src << "\n" << p.diag;
    // Only the start of the diagnostics is compared, which pins the first message with its file
    // and line but leaves room for text after it.
    EXPECT_EQ(p.diag.substr(0, std::string(c.diag).size()), c.diag) << c.src;
  }
}

TEST(ObjcParse, PragmasAndMarkersNeverReachTheRules) {
  Parsed p = parse("#pragma once\nextern int a;\nvoid f(void) {\n#pragma mark x y\n a = 1; }\n");
  EXPECT_EQ(p.errors, 0) << p.diag;
}

TEST(ObjcParse, DeepNestingIsRefusedNotFatal) {
  // Each input drives a different recursive rule: parenthesised expressions, nested initializers,
  // nested blocks, parenthesised declarators, prefix operators and nested structs. A parser
  // recursing without a limit could exhaust the stack and take down the whole test program, so
  // getting past parse() is already part of the check.
  const std::string n(20000, '(');
  for (const std::string& deep :
       {"int x = " + n + "1;", "int x = " + std::string(20000, '{') + "1;", "void f(void) " + std::string(20000, '{'),
        "int " + n + "x;", "int x = " + std::string(20000, '-') + "1;", [] {
          // A lambda called on the spot builds the repeated text, because std::string's fill
          // constructor repeats a single character only. The result is a std::string like the
          // other elements, which the braced list needs to have one element type.
          std::string s;
          for (int i = 0; i < 5000; ++i) s += "struct s { ";
          return s;
        }()}) {
    Parsed p = parse(deep);
    EXPECT_GT(p.errors, 0);
    // An error count alone would not do, since all these inputs are also left unclosed or
    // malformed and would fail anyway; the message shows that the depth limit was what stopped
    // them.
    EXPECT_NE(p.diag.find("nesting too deep"), std::string::npos);
  }
}

namespace {

// Parses in its constructor and keeps everything the collected records refer to. Parser and lexer
// messages end up in diag with their count in errors, while DeclActions writes to diagStream and
// keeps its own count, so a test for a clean parse must look at both.
struct Decls {
  // Shared with the lexer, so that the names in the records can be turned back into text through
  // this same table.
  std::shared_ptr<StringTable> strings = std::make_shared<StringTable>();
  std::ostringstream diagStream;
  // Built from the two members above, so it has to stay declared after them: members are
  // initialized in declaration order.
  DeclActions actions{&diagStream, *strings};
  std::unique_ptr<Lex> lex;  // the records point at its tokens
  std::string diag;
  int errors = 0;
  explicit Decls(const std::string& src) {
    std::ostringstream d;
    lex = std::make_unique<Lex>(ZRNamedStream::fromText("t.m", src), &d, strings, 0);
    ObjcParse p(*lex, &d, actions);
    p.translationUnit();
    diag = d.str();
    errors = p.errorCount();
  }
  // Gives 'name:kind/mustKeep' for each record, or 'name@class' when method is set, separated by
  // single spaces. A record without a name shows as a question mark.
  std::string describe(const std::vector<DeclActions::Record>& recs, bool method = false) const {
    std::string s;
    for (const auto& r : recs) {
      s += r.named ? strings->text(r.name) : "?";
      s += method ? std::string("@") + strings->text(r.clas)
                  : ":" + std::to_string(r.kind) + "/" + std::to_string(r.mustKeep);
      s += " ";
    }
    if (!s.empty()) s.pop_back();
    return s;
  }
};

}  // namespace

TEST(DeclActions, RecordsTable) {
  // mustKeep is 1 only in the two rows that expect a warning, a:10/1 and g:8/1; making the
  // function static inline brings h down to 8/0 and silences it. Enumeration constants are
  // recorded last first, so { A, B } gives B before A. A struct appears among the tags alone, with
  // kind 0 when forward declared and 1 with its body.
  struct Case {
    const char* src;
    const char* decls;
    const char* tags;
    const char* warnings;
  } cases[] = {
      {"typedef int T;", "T:0/0", "", ""},
      {"extern int e;", "e:10/0", "", ""},
      {"int a, b;", "a:10/1 b:16/0", "", "warning: non-extern in header"},
      {"int f(void);", "f:7/0", "", ""},
      {"int g(void) { return 0; }", "g:8/1", "", "warning: function definition in header"},
      {"static inline int h(void) { return 0; }", "h:8/0", "", ""},
      {"enum E { A, B };", "B:9/0 A:9/0", "E:1/0", ""},
      {"struct S; struct S { int x; };", "", "S:0/0 S:1/0", ""},
      {"@class A, B;", "A:3/0 B:3/0", "", ""},
      {"@interface C : D - m; @end", "C:1/0", "", ""},
      {"@interface C (K) @end", "C(K):4/0", "", ""},
      {"@protocol P @end", "P:6/0", "", ""},
  };
  for (const auto& c : cases) {
    Decls d(c.src);
    // Both counts must be zero even in the rows with warnings, so a warning must not be counted as
    // an error.
    EXPECT_EQ(d.errors + d.actions.errorCount(), 0) << c.src << d.diag << d.diagStream.str();
    EXPECT_EQ(d.describe(d.actions.decls()), c.decls) << c.src;
    EXPECT_EQ(d.describe(d.actions.tags()), c.tags) << c.src;
    const std::string w = d.diagStream.str();
    // Tests for a first character. A row with warning text needs it somewhere in the output; a row
    // without one needs the output to be empty, so an unexpected warning fails too.
    if (*c.warnings)
      EXPECT_NE(w.find(c.warnings), std::string::npos) << c.src << w;
    else
      EXPECT_EQ(w, "") << c.src;
  }
}

TEST(DeclActions, RangesAndMethods) {
  Decls d("@class A, B;\nenum E { X, Y };\n@interface C - one; - two:(int)a three:b; @end\n");
  // Two classes, two constants and the interface make five; the tag E and the two methods are kept
  // in their own lists. The size is asserted because the lines below index into the list.
  ASSERT_EQ(d.actions.decls().size(), 5u);
  const auto& a = d.actions.decls()[0];
  EXPECT_EQ(a.first->type(), unsigned(classKey));
  EXPECT_EQ(a.last->type(), unsigned(semiPunc));
  // Names declared together share one range: B starts at the same @class token as A, not at its
  // own name.
  EXPECT_EQ(d.actions.decls()[1].first, a.first);
  // The enumeration's constants and its tag span the whole declaration.
  const auto& x = d.actions.decls()[3];
  // Index 3 is X, because Y is recorded before it at index 2.
  EXPECT_EQ(x.first->type(), unsigned(enumKey));
  EXPECT_EQ(x.last->type(), unsigned(semiPunc));
  EXPECT_EQ(d.actions.tags()[0].first, x.first);
  // A keyword selector is joined from its parts with their colons, leaving out argument types and
  // names: two:(int)a three:b becomes two:three:.
  EXPECT_EQ(d.describe(d.actions.methods(), true), "one@C two:three:@C");
  EXPECT_EQ(d.actions.methods()[0].first->type(), unsigned(minusOp));
  EXPECT_EQ(d.actions.methods()[0].last->type(), unsigned(semiPunc));
}

TEST(DeclActions, ForwardStructInPrototypeIsAnError) {
  Decls d("int f(struct never *p);");
  // The source is valid syntax, so the error is counted by the actions object and not by the
  // parser.
  EXPECT_EQ(d.actions.errorCount(), 1);
  EXPECT_NE(d.diagStream.str().find("t.m:1: forward struct declaration in function prototype\n"), std::string::npos);
}
