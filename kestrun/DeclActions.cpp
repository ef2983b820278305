/*
 * Turns a parser's callbacks over a header into flat lists of records for declarations, tags and
 * methods, each with a name, a kind and the tokens it spans, and reports constructs that do not
 * belong in a header. A begin callback appends a record and returns its index as the value later
 * callbacks pass back. Names found along the way are appended with no first token, and the closing
 * callback walks the list to give them the span of the whole construct. Depth counters for bodies
 * and parameter lists decide whether a tag or enum constant is recorded at all.
 */
#include "kestrun/DeclActions.h"

#include "kestrun/MakeAlert.h"
#include "kestrun/ObjcParse.h"

namespace kestrun {

// The reserved sizes only save early regrowth; the lists may outgrow them, so no record pointer
// may be held across a push_back.
DeclActions::DeclActions(std::ostream* diag, StringTable& strings) : diag_(diag), strings_(strings) {
  decls_.reserve(200);
  tags_.reserve(100);
  methods_.reserve(200);
  selector_.reserve(100);
  tagMap_.reserve(32);
}

// Null for an empty, negative or out-of-range value, which lets callbacks ignore declarations that
// were never recorded. The pointer is good only until decls_ next grows.
DeclActions::Record* DeclActions::decl(Value v) {
  if (!v || v.number() < 0 || size_t(v.number()) >= decls_.size()) return nullptr;
  return &decls_[size_t(v.number())];
}

void DeclActions::report(bool isWarning, const Token* at, const char* message) {
  TokenStream& s = parser()->stream();
  const char* file = at ? s.tokenSource(at) : nullptr;
  if (!file) file = s.name() ? s.name() : "";
  const int line = at ? int(s.tokenLine(at)) : 0;
  if (diag_) {
    *diag_ << file << ":" << line << ": " << (isWarning ? "warning: " : "") << message << "\n";
    diag_->flush();
  }
  // Runs, like the counting below, even when there is no diagnostic stream.
  make_support(isWarning ? 1 : 0, nullptr, file, line, message);
  if (isWarning)
    ++warnings_;
  else
    ++errors_;
}

void DeclActions::addClassName(const Token* t) {
  ObjcActions::addClassName(t);
  if (inClassDecl_) {
    Record r;
    r.name = intern(text(t));
    r.named = true;
    r.kind = ClassForward;
    decls_.push_back(r);
  }
}

ObjcValue DeclActions::beginDeclaration(Token* t, int context) {
  // The -1 makes decl() return null, so every later callback for a non-external declaration leaves
  // the lists alone.
  if (context != ObjcParse::External) return Value::of(-1);
  Record r;
  r.first = t;
  r.kind = Unfinished;
  // Assumed to be a definition until a storage class or a parameter list clears it.
  r.mustKeep = 1;
  decls_.push_back(r);
  return Value::of(long(decls_.size() - 1));
}

void DeclActions::addStorageClass(Value d, Token* t) {
  Record* r = decl(d);
  if (!r) return;
  if (t->type() == inlineKey) {
    r->isInline = true;
  } else if (t->type() == externKey) {
    r->mustKeep = 0;
  } else if (t->type() == typedefKey) {
    r->kind = Typedef;
    r->mustKeep = 0;
  }
}

ObjcValue DeclActions::beginDeclarator(Value d, Token* name) {
  Record* r = decl(d);
  if (r && name) {
    if (!r->named) {
      r->name = intern(text(name));
      r->named = true;
    } else {
      // A further declarator: "int a, b;" gives "a" the original record and "b" this one. With
      // mustKeep 0 it draws no second warning. The kind is copied before push_back, which may
      // invalidate r.
      Record n;
      n.name = intern(text(name));
      n.named = true;
      n.kind = r->kind;
      n.mustKeep = 0;
      decls_.push_back(n);
    }
  }
  return d;
}

ObjcValue DeclActions::addPointer(Value v) {
  // Settling the kind here keeps a later parameter list from marking the record a
  // FunctionPrototype.
  if (Record* r = decl(v))
    if (r->kind == Unfinished) r->kind = OtherDeclaration;
  return v;
}

ObjcValue DeclActions::addArray(Value v, Value) { return addPointer(v); }

ObjcValue DeclActions::beginFunctionPrototype(Value v) {
  ++prototypeDepth_;
  if (Record* r = decl(v)) {
    // Lets "int f(void);" reach its semicolon without the non-extern warning;
    // endFunctionDefinition sets the flag anew when a body follows.
    r->mustKeep = 0;
    if (r->kind == Unfinished) r->kind = FunctionPrototype;
  }
  return v;
}

ObjcValue DeclActions::endFunctionPrototype(Value v, Value) {
  --prototypeDepth_;
  return v;
}

ObjcValue DeclActions::endFunctionDefinition(Value d, Value, Token*) {
  Record* r = decl(d);
  if (!r) return {};
  // Bodies close from the inside out, so the last brace seen is the one that ends this function.
  if (lastClose_) r->last = lastClose_;
  r->kind = FunctionDefinition;
  if (!r->isInline) {
    r->mustKeep = 1;
    report(true, r->first, "function definition in header");
  } else {
    // Only a static keyword as the very first token clears the flag for an inline function.
    r->mustKeep = r->first && r->first->type() == staticKey ? 0 : 1;
  }
  return {};
}

ObjcValue DeclActions::endDeclaration(Token* t, Value d) {
  if (!decl(d)) return d;
  const size_t index = size_t(d.number());
  Token* first = decls_[index].first;
  // Nothing was declared under this record, as in "enum { A, B };". The last record takes its
  // slot, so [unnamed, A, B] becomes [B, A]; order is not kept. If it was itself the last, it is
  // just dropped.
  if (!decls_[index].named) {
    decls_[index] = decls_.back();
    decls_.pop_back();
  } else {
    Record& r = decls_[index];
    if (r.mustKeep && t && t->type() == semiPunc) report(true, r.first, "non-extern in header");
    if (r.kind == Unfinished) r.kind = OtherDeclaration;
  }
  // Stamps the extra declarators and enum constants appended since the declaration began. After a
  // sole unnamed record was dropped, index equals the size and nothing runs.
  for (size_t i = index; i < decls_.size(); ++i) {
    decls_[i].first = first;
    decls_[i].last = t;
  }
  updateTags(first, t);
  return d;
}

void DeclActions::updateTags(Token* first, Token* last) {
  // Tags without a span sit at the end of the list, so the walk stops at the first one already
  // stamped.
  for (size_t i = tags_.size(); i > 0 && !tags_[i - 1].first; --i) {
    tags_[i - 1].first = first;
    tags_[i - 1].last = last;
  }
}

ObjcValue DeclActions::beginCompoundStmt(Token*) {
  ++compoundDepth_;
  return {};
}

ObjcValue DeclActions::endCompoundStmt(Token* t, Value) {
  --compoundDepth_;
  lastClose_ = t;
  return {};
}

ObjcValue DeclActions::beginUserType(Value d, Token* keyword, Token* tag) {
  if (compoundDepth_ == 0 && tag) {
    if (prototypeDepth_ > 0) {
      report(false, tag, "forward struct declaration in function prototype");
    } else {
      Record r;
      const std::string name = text(tag);
      r.name = intern(name);
      r.named = true;
      // 1 marks a tag introduced here, 0 one that was only referred to.
      r.kind = 1;
      tags_.push_back(r);
      tagMap_.emplace(name, tag);
    }
  }
  return d;
}

void DeclActions::addUserTypeReference(Value, Token* keyword, Token* tag) {
  if (compoundDepth_ != 0 || !tag) return;
  const std::string name = text(tag);
  // Only the first mention of a tag is recorded, and a tag already known may be used in a
  // prototype without an error.
  if (tagMap_.count(name)) return;
  if (prototypeDepth_ > 0) {
    report(false, tag, "forward struct declaration in function prototype");
    return;
  }
  Record r;
  r.name = intern(name);
  r.named = true;
  r.kind = 0;
  tags_.push_back(r);
  tagMap_.emplace(name, tag);
}

ObjcValue DeclActions::doEnumConstant(Token* t) {
  // Constants of an enumeration inside a body are no top-level names.
  if (compoundDepth_ == 0) {
    // Left without a first token; endDeclaration fills in the span of the enclosing declaration.
    Record r;
    r.name = intern(text(t));
    r.named = true;
    r.kind = EnumConstant;
    decls_.push_back(r);
  }
  return {};
}

ObjcValue DeclActions::beginClass(Token* intro, Token* name, Token*) {
  Record r;
  r.name = intern(text(name));
  r.named = true;
  r.first = intro;
  const bool impl = intro->type() == implementationKey;
  r.kind = impl ? ClassImplementation : ClassInterface;
  r.mustKeep = impl ? 1 : 0;
  decls_.push_back(r);
  // Remembered so that endMethodDefinition can name the class its method belongs to.
  currentClass_ = long(decls_.size() - 1);
  return Value::of(currentClass_);
}

ObjcValue DeclActions::endClass(Value v, Token* end) {
  if (Record* r = decl(v)) {
    r->last = end;
    updateTags(r->first, end);
  }
  return {};
}

ObjcValue DeclActions::beginCategory(Token* intro, Token* cls, Token* cat) {
  Record r;
  // Category "Bar" of "Foo" is named "Foo(Bar)", and methods defined in it carry that name as
  // their class.
  r.name = intern(text(cls) + "(" + text(cat) + ")");
  r.named = true;
  r.first = intro;
  const bool impl = intro->type() == implementationKey;
  r.kind = impl ? CategoryImplementation : CategoryInterface;
  r.mustKeep = impl ? 1 : 0;
  decls_.push_back(r);
  currentClass_ = long(decls_.size() - 1);
  return Value::of(currentClass_);
}

ObjcValue DeclActions::endCategory(Value v, Token* end) {
  if (Record* r = decl(v)) r->last = end;
  return {};
}

ObjcValue DeclActions::beginProtocol(Token* intro, Token* name, Value) {
  Record r;
  r.name = intern(text(name));
  r.named = true;
  r.first = intro;
  r.kind = Protocol;
  decls_.push_back(r);
  return Value::of(long(decls_.size() - 1));
}

ObjcValue DeclActions::endProtocol(Value v, Token* end) {
  if (Record* r = decl(v)) r->last = end;
  return {};
}

ObjcValue DeclActions::beginClassDecl(Token* t) {
  inClassDecl_ = true;
  classDeclToken_ = t;
  return Value::of(1);
}

ObjcValue DeclActions::endClassDecl(Value, Token* current) {
  // Every name in "@class A, B;" gets the same span, from the opening token to the current one.
  for (size_t i = decls_.size(); i > 0 && !decls_[i - 1].first; --i) {
    decls_[i - 1].first = classDeclToken_;
    decls_[i - 1].last = current;
  }
  inClassDecl_ = false;
  return {};
}

ObjcValue DeclActions::newMethod(Token* sign) {
  Record r;
  r.first = sign;
  methods_.push_back(r);
  // One selector is built at a time, so a method must be ended before the next begins.
  selector_.clear();
  return Value::of(long(methods_.size() - 1));
}

ObjcValue DeclActions::beginMethodPrototype(Token* sign, Value) { return newMethod(sign); }
ObjcValue DeclActions::beginMethodDefinition(Token* sign, Value) { return newMethod(sign); }

void DeclActions::addUnaryArgument(Value, Token* t) { selector_ += text(t); }

// Called once per argument, so "set" then "to" builds "set:to:"; an argument without a keyword
// adds a bare colon.
void DeclActions::addKeywordArgument(Value, Token* keyword, Value, Token*) {
  if (keyword) selector_ += text(keyword);
  selector_ += ":";
}

ObjcValue DeclActions::endMethodPrototype(Value m, Token* semi) {
  if (m && m.number() >= 0 && size_t(m.number()) < methods_.size()) {
    Record& r = methods_[size_t(m.number())];
    // The selector is complete only now. The class is filled in separately, by
    // addMethodDeclaration.
    r.name = intern(selector_);
    r.named = true;
    r.last = semi;
  }
  return m;
}

ObjcValue DeclActions::endMethodDefinition(Value m) {
  if (m && m.number() >= 0 && size_t(m.number()) < methods_.size()) {
    Record& r = methods_[size_t(m.number())];
    r.name = intern(selector_);
    r.named = true;
    r.last = lastClose_;
    if (currentClass_ >= 0 && size_t(currentClass_) < decls_.size()) r.clas = decls_[size_t(currentClass_)].name;
  }
  return {};
}

void DeclActions::addMethodDeclaration(Value container, Value m) {
  Record* c = decl(container);
  if (c && m && m.number() >= 0 && size_t(m.number()) < methods_.size()) methods_[size_t(m.number())].clas = c->name;
}

}  // namespace kestrun
