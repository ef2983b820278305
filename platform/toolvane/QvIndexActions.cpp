/*
 * Builds a flat list of symbol records while the parser calls back through one translation unit.
 * Values handed out by the begin callbacks return in later ones, carrying the half-built
 * declaration, method or message until enough is known to record it. scopes_ holds the indexes of
 * the enclosing records, so callbacks that open and close a construct must balance. add() also
 * remembers declared names in known_ and methods_; a plain name must be there before its uses are
 * recorded. Records refer to their parent by index, with -1 for none.
 */
#include "toolvane/QvIndexActions.h"

#include <algorithm>
#include <cstdlib>

#include "kestrun/ObjcParse.h"
#include "toolvane/QvPathCache.h"
#include "toolvane/QvSymbolKind.h"

using kestrun::Token;
using namespace QvKind;
using kestrun::ObjcParse;

// State shared by the declarators of one declaration: in `extern int a, b;` both see the same
// isExtern.
struct QvIndexActions::Decl {
  int context = 0;
  bool isTypedef = false;
  bool isExtern = false;
  int function = -1;  // the record of its last function declarator
};

// One name being declared, tied to the Decl it shares with its neighbours. What it becomes is
// decided in endDeclarator.
struct QvIndexActions::Declarator {
  std::shared_ptr<Decl> decl;
  Token* name = nullptr;
  bool pointer = false;
  bool function = false;
};

// A method whose selector is still being gathered. first gives the record its position, and index
// stays -1 until the record exists.
struct QvIndexActions::Method {
  std::uint32_t kind = InstanceMethod;
  std::string selector;
  Token* first = nullptr;
  bool definition = false;
  int index = -1;
  std::vector<Token*> arguments;
};

// A message expression in progress. Every expression gets its own, so the parts of a nested one do
// not mix with the outer selector.
struct QvIndexActions::Message {
  std::string selector;
  Token* first = nullptr;
};

// Maps a token's source to a path, resolved once per source. The cache is keyed by the pointer and
// not by the characters, so equal text at two addresses gets two entries. Without a QvPathCache
// realpath() is tried, and a name it cannot resolve is kept as it stands.
const std::string& QvIndexActions::fileOf(const Token* t) {
  const char* source = t ? parser()->stream().tokenSource(t) : nullptr;
  auto it = files_.find(source);
  if (it != files_.end()) return it->second;
  std::string path = source ? source : "UNKNOWN";
  if (source && paths_) {
    path = paths_->canonical(path);
  } else if (char* real = source ? ::realpath(source, nullptr) : nullptr) {
    path = real;
    std::free(real);
  }
  return files_.emplace(source, path).first->second;
}

// Appends a record and returns its index, or -1 for an empty name, which the callers treat as "no
// record". End columns are inclusive: `count` at column 5 ends at 9. setEnd() later stretches the
// range of constructs that have a body.
int QvIndexActions::add(const std::string& name, std::uint32_t type, const Token* at, int parent) {
  if (name.empty()) return -1;
  Record r;
  r.info.name = name;
  r.info.display = name;
  r.info.type = type | Always;
  r.info.file = fileOf(at);
  r.info.startLine = at ? int(at->line()) : 0;
  r.info.startColumn = at ? int(at->column()) : 0;
  r.info.endLine = r.info.startLine;
  r.info.endColumn = r.info.startColumn + int(name.size()) - 1;
  r.parent = parent;
  const std::uint32_t kind = type & KindMask;
  if (kind == Function) r.info.display = name + "()";
  if (kind == InstanceMethod || kind == ClassMethod) {
    r.info.display = std::string(kind == ClassMethod ? "+ " : "- ") + name;
    // In the display text the name follows two characters, the sign and a space.
    r.info.positionOfName = 2;
  }
  // Parameters and locals stay out of the tables. The first declaration of a name fixes the kind
  // its references get, and selectors have a table of their own so that a method and a variable
  // may share a name.
  if (!(type & Reference) && !(type & (Parameter | Local))) {
    auto& k = (kind == InstanceMethod || kind == ClassMethod) ? methods_[name] : known_[name];
    if (!k) k = type & (KindMask | Member);
  }
  records_.push_back(std::move(r));
  return int(records_.size() - 1);
}

// Moves the end of a record to the last character of a token, so a four-character token at column
// 1 gives end column 4. A token in another file or on an earlier line is ignored, and the record
// keeps the extent of its name.
void QvIndexActions::setEnd(int index, const Token* end) {
  if (index < 0 || !end) return;
  QvSymbolInfo& s = records_[size_t(index)].info;
  if (fileOf(end) != s.file || int(end->line()) < s.startLine) return;
  s.endLine = int(end->line());
  s.endColumn = int(end->column()) + std::max<int>(0, int(text(end).size()) - 1);
}

// Records a use under the kind its declaration had; names absent from known_ are dropped. The
// Reference bit keeps add() from entering the use as a declaration.
void QvIndexActions::reference(const std::string& name, const Token* at) {
  auto it = known_.find(name);
  if (it == known_.end()) return;
  const int i = add(name, it->second | Reference, at, container());
  if (i >= 0) records_[size_t(i)].info.target = name;
}

// Bypasses add(), so the path is stored as given and the name does not enter known_.
void QvIndexActions::addMacro(const std::string& name, const std::string& file, int line, int column) {
  Record r;
  r.info.name = r.info.display = name;
  r.info.type = Macro | Definition | Always;
  r.info.file = file;
  r.info.startLine = r.info.endLine = line;
  r.info.startColumn = column;
  r.info.endColumn = column + int(name.size()) - 1;
  records_.push_back(std::move(r));
}

bool QvIndexActions::is_typedefName(const Token* t) { return ObjcActions::is_typedefName(t); }

void QvIndexActions::addClassName(const Token* t) {
  ObjcActions::addClassName(t);
  // The flag limits these records to names between beginClassDecl and endClassDecl; the base class
  // is told of the name either way.
  if (inClassDecl_) add(text(t), Class | ForwardDeclaration | Declaration, t, -1);
}

// --- Declarations -----------------------------------------------------------

QvIndexActions::Value QvIndexActions::beginDeclaration(Token*, int context) {
  auto d = std::make_shared<Decl>();
  d->context = context;
  return Value::of(d);
}

QvIndexActions::Value QvIndexActions::endDeclaration(Token*, Value d) { return d; }

void QvIndexActions::addStorageClass(Value d, Token* t) {
  auto* decl = d.as<Decl>();
  if (!decl || !t) return;
  if (t->type() == kestrun::typedefKey) decl->isTypedef = true;
  if (t->type() == kestrun::externKey) decl->isExtern = true;
}

QvIndexActions::Value QvIndexActions::beginDeclarator(Value d, Token* name) {
  auto x = std::make_shared<Declarator>();
  x->decl = d.shared<Decl>();
  x->name = name;
  return Value::of(x);
}

QvIndexActions::Value QvIndexActions::addPointer(Value v) {
  if (auto* x = v.as<Declarator>()) x->pointer = true;
  return v;
}

QvIndexActions::Value QvIndexActions::beginFunctionPrototype(Value v) {
  auto* x = v.as<Declarator>();
  // Only the outermost prototype counts. In `void f(int (*cb)(int n))` the inner one raises the
  // depth to 2, so cb is kept as a parameter and n is not. A pointer noted before the prototype
  // opens means a pointer to a function, and the name stays a variable.
  if (protoDepth_++ == 0 && x && x->decl) {
    parameterRecords_.clear();
    if (!x->pointer) x->function = true;
  }
  return v;
}

QvIndexActions::Value QvIndexActions::endFunctionPrototype(Value v, Value) {
  --protoDepth_;
  return v;
}

QvIndexActions::Value QvIndexActions::endDeclarator(Value d, Value declarator) {
  auto* x = declarator.as<Declarator>();
  auto* decl = d.as<Decl>();
  if (!x || !decl || !x->name) return declarator;
  const std::string name = text(x->name);
  switch (decl->context) {
    case kestrun::ObjcParse::External:
    case kestrun::ObjcParse::Local:
    case kestrun::ObjcParse::Member:
    case kestrun::ObjcParse::InstanceVariable: {
      const bool local = decl->context == kestrun::ObjcParse::Local;
      const bool member =
          decl->context == kestrun::ObjcParse::Member || decl->context == kestrun::ObjcParse::InstanceVariable;
      if (decl->isTypedef) {
        add(name, Typedef | Definition, x->name, container());
      } else if (x->function && !member) {
        // Entered as a declaration, since no body has been seen yet; beginFunctionDefinition turns
        // this same record into the definition.
        decl->function = add(name, Function | Declaration, x->name, -1);
      } else {
        std::uint32_t type = Variable | (decl->isExtern ? Declaration : Definition);
        if (local) type |= Local;
        if (member) type |= Member;
        add(name, type, x->name, local || member ? container() : -1);
      }
      break;
    }
    case kestrun::ObjcParse::Parameter: {
      // Kept until the function turns out to be defined here.
      if (protoDepth_ != 1) break;
      // Built without add(), so the name stays out of known_. The parent is filled in once the
      // function's body opens.
      Record r;
      r.info.name = r.info.display = name;
      r.info.type = Variable | Parameter | Definition | Always;
      r.info.file = fileOf(x->name);
      r.info.startLine = r.info.endLine = int(x->name->line());
      r.info.startColumn = int(x->name->column());
      r.info.endColumn = r.info.startColumn + int(name.size()) - 1;
      // The declarator of the function is the one whose prototype this is:
      // the parameters belong to whichever declaration is being built.
      parameterRecords_.push_back(std::move(r));
      break;
    }
    default:
      break;
  }
  return declarator;
}

QvIndexActions::Value QvIndexActions::beginFunctionDefinition(Value d) {
  auto* decl = d.as<Decl>();
  // Without a function record nothing is pushed; endFunctionDefinition makes the same test, which
  // keeps scopes_ balanced.
  if (!decl || decl->function < 0) return d;
  records_[size_t(decl->function)].info.type =
      (records_[size_t(decl->function)].info.type & ~Declaration) | Definition;
  scopes_.push_back(decl->function);
  ++functionDepth_;
  // With `max` of `int max(int a, int b) {` at index 7, a and b are appended with parent 7. A
  // parent thus comes before its children, the order QvIndexStore::writeFile needs to link them.
  for (Record& p : parameterRecords_) {
    p.parent = decl->function;
    records_.push_back(std::move(p));
  }
  parameterRecords_.clear();
  return d;
}

QvIndexActions::Value QvIndexActions::endFunctionDefinition(Value d, Value, Token* end) {
  auto* decl = d.as<Decl>();
  if (!decl || decl->function < 0) return {};
  // The body's brace closes after those of the blocks inside it, so lastClose_ is the end of the
  // function.
  setEnd(decl->function, lastClose_ ? lastClose_ : end);
  if (!scopes_.empty()) scopes_.pop_back();
  --functionDepth_;
  return {};
}

QvIndexActions::Value QvIndexActions::beginCompoundStmt(Token*) {
  // The move empties pendingMethod_, so the first block opens the method's scope and nested ones
  // pass straight through. By now the selector and the arguments are complete.
  if (auto m = std::move(pendingMethod_)) {
    m->index = add(m->selector, m->kind | Definition, m->first, container());
    if (m->index >= 0) {
      scopes_.push_back(m->index);
      for (Token* a : m->arguments) add(text(a), Variable | Parameter | Definition, a, m->index);
    }
  }
  return {};
}

QvIndexActions::Value QvIndexActions::endCompoundStmt(Token* t, Value) {
  lastClose_ = t;
  return {};
}

QvIndexActions::Value QvIndexActions::beginUserType(Value, Token*, Token* tag) {
  // An untagged type pushes -1 so that endUserType has something to pop; its members then have no
  // parent.
  int index = -1;
  if (tag) index = add(text(tag), Tag | Definition, tag, -1);
  scopes_.push_back(index);
  return Value::of(long(index));
}

QvIndexActions::Value QvIndexActions::endUserType(Value, Value type, Token* end) {
  if (!scopes_.empty()) scopes_.pop_back();
  setEnd(int(type.number()), end);
  return type;
}

void QvIndexActions::addUserTypeReference(Value, Token*, Token* tag) {
  if (tag) reference(text(tag), tag);
}

void QvIndexActions::addTypedefReference(Value, Token* t) {
  if (t) reference(text(t), t);
}

QvIndexActions::Value QvIndexActions::doEnumConstant(Token* t) {
  add(text(t), EnumConstant | Definition, t, -1);
  return {};
}

QvIndexActions::Value QvIndexActions::doIdentifier(Token* t) {
  if (t) reference(text(t), t);
  return {};
}

QvIndexActions::Value QvIndexActions::doMemberReference(Token*, Value object, Token* member) {
  if (member) {
    // The type of the object is not consulted: the use is recorded if the name is known as a
    // member of something.
    auto it = known_.find(text(member));
    if (it != known_.end() && (it->second & Member)) reference(text(member), member);
  }
  return object;
}

// --- Object constructs ------------------------------------------------------

QvIndexActions::Value QvIndexActions::beginClass(Token* intro, Token* name, Token* super) {
  // The implementation counts as the definition, the interface as a declaration. The index goes
  // onto scopes_, making methods and instance variables children of the class, and comes back to
  // endClass as a number.
  const bool impl = intro && intro->type() == kestrun::implementationKey;
  const int i = add(text(name), Class | (impl ? Definition : Declaration), name, -1);
  if (i >= 0 && super) records_[size_t(i)].info.superName = text(super);
  scopes_.push_back(i);
  return Value::of(long(i));
}

QvIndexActions::Value QvIndexActions::endClass(Value v, Token* end) {
  if (!scopes_.empty()) scopes_.pop_back();
  setEnd(int(v.number()), end);
  return v;
}

QvIndexActions::Value QvIndexActions::beginCategory(Token* intro, Token* cls, Token* cat) {
  const bool impl = intro && intro->type() == kestrun::implementationKey;
  const std::string className = text(cls);
  // The record is named after both parts, as in `Shape(Drawing)`, while superName holds the class
  // being extended.
  const int i = add(className + "(" + text(cat) + ")", Category | (impl ? Definition : Declaration), cls, -1);
  if (i >= 0) records_[size_t(i)].info.superName = className;
  scopes_.push_back(i);
  return Value::of(long(i));
}

QvIndexActions::Value QvIndexActions::endCategory(Value v, Token* end) { return endClass(v, end); }

QvIndexActions::Value QvIndexActions::beginProtocol(Token*, Token* name, Value) {
  const int i = add(text(name), Protocol | Definition, name, -1);
  scopes_.push_back(i);
  return Value::of(long(i));
}

QvIndexActions::Value QvIndexActions::endProtocol(Value v, Token* end) { return endClass(v, end); }

QvIndexActions::Value QvIndexActions::beginClassDecl(Token*) {
  inClassDecl_ = true;
  return {};
}

QvIndexActions::Value QvIndexActions::endClassDecl(Value, Token*) {
  inClassDecl_ = false;
  return {};
}

QvIndexActions::Value QvIndexActions::beginMethodPrototype(Token* sign, Value) {
  auto m = std::make_shared<Method>();
  m->kind = sign && text(sign) == "+" ? ClassMethod : InstanceMethod;
  return Value::of(m);
}

void QvIndexActions::addUnaryArgument(Value v, Token* t) {
  auto* m = v.as<Method>();
  if (!m || !t) return;
  if (!m->first) m->first = t;
  m->selector += text(t);
}

// Builds the selector piece by piece: `setObject` and then `forKey` give `setObject:forKey:`. An
// argument without a keyword adds a bare colon and, if it comes first, supplies the position.
void QvIndexActions::addKeywordArgument(Value v, Token* keyword, Value, Token* arg) {
  auto* m = v.as<Method>();
  if (!m) return;
  if (!m->first) m->first = keyword ? keyword : arg;
  if (keyword) m->selector += text(keyword);
  m->selector += ":";
  if (arg) m->arguments.push_back(arg);
}

QvIndexActions::Value QvIndexActions::endMethodPrototype(Value v, Token*) {
  auto* m = v.as<Method>();
  // A definition is skipped here because beginCompoundStmt records it when the body opens.
  if (m && !m->definition) m->index = add(m->selector, m->kind | Declaration, m->first, container());
  return v;
}

QvIndexActions::Value QvIndexActions::beginMethodDefinition(Token* sign, Value) {
  auto m = std::make_shared<Method>();
  m->kind = sign && text(sign) == "+" ? ClassMethod : InstanceMethod;
  m->definition = true;
  pendingMethod_ = m;
  return Value::of(m);
}

QvIndexActions::Value QvIndexActions::endMethodDefinition(Value v) {
  auto* m = v.as<Method>();
  // Forgets a definition whose body did not open, so that a later block is not taken for it.
  if (pendingMethod_.get() == m) pendingMethod_.reset();
  if (!m || m->index < 0) return v;
  setEnd(m->index, lastClose_);
  // Pops only the scope that the body pushed, leaving the enclosing class in place.
  if (!scopes_.empty() && scopes_.back() == m->index) scopes_.pop_back();
  return v;
}

QvIndexActions::Value QvIndexActions::doObjcMessageExpression() { return Value::of(std::make_shared<Message>()); }

void QvIndexActions::doUnaryArgument(Value v, Token* t) {
  auto* m = v.as<Message>();
  if (!m || !t) return;
  if (!m->first) m->first = t;
  m->selector += text(t);
}

void QvIndexActions::doKeyWordArgument(Value v, Token* t) {
  auto* m = v.as<Message>();
  if (!m) return;
  if (!m->first) m->first = t;
  if (t) m->selector += text(t);
  m->selector += ":";
}

void QvIndexActions::doEndMessageExpression(Value v) {
  auto* m = v.as<Message>();
  if (!m || m->selector.empty() || !m->first) return;
  auto it = methods_.find(m->selector);
  // Unlike a plain name, a message is recorded even when its selector is undeclared; it then
  // counts as an instance method.
  const std::uint32_t kind = it != methods_.end() ? it->second : InstanceMethod;
  const int i = add(m->selector, kind | Reference, m->first, container());
  if (i >= 0) records_[size_t(i)].info.target = m->selector;
}
