/*
 * Turns typed text or an editor selection into a name pattern and a mask of symbol kinds, runs it
 * against the project index and reports rows to an observer. The execute method picks a route from
 * referencedSymbol and the start of findText. A normal query hands the scope a
 * ProjectServerRequest, whose answer methods report the outcome; message expressions and
 * references get their symbols from direct calls. These routes share resultListFromBatch to turn
 * symbols into rows. The configure step writes symbolType and relativeToClass back into the find,
 * and the normal query reads them afterwards.
 */
#include "find/SymbolFind.h"

#include <algorithm>
#include <cctype>

#include "find/SelectorParsing.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVException.h"
#include "plinthar/HVSelector.h"
#include "plinthar/HVLog.h"
#include "toolvane/QvSymbolKind.h"

using namespace QvKind;

namespace {

// The size test comes first because s.size() - n is unsigned and would wrap for a shorter string.
bool endsWith(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

// --- The query language ----------------------------------------------------------

bool SymbolFind::getSymbolTypeMask(const std::string& text, std::uint32_t* mask, std::string* name) {
  *mask = Always;
  *name = text;
  // Both outputs are already set at this point, so a caller that ignores the result, as configure
  // does, still reads defined values.
  if (text.empty() || text == "-") return false;
  std::string t = text;
  // The ending is taken off before the leading mark or "()" is examined, so the two combine:
  // "foo(){}" first gives Definition and "foo()", then Function and the name "foo". Texts under
  // three characters skip this step and ask for declarations and definitions alike.
  if (t.size() >= 3) {
    if (endsWith(t, "{}")) {
      t.resize(t.size() - 2);
      *mask |= Definition;
    } else if (t.back() == ';') {
      t.pop_back();
      *mask |= Declaration;
    } else {
      *mask |= Declaration | Definition;
    }
  } else {
    *mask |= Declaration | Definition;
  }
  const char first = t.empty() ? 0 : t[0];
  if (first && std::string(".#@-+<").find(first) != std::string::npos) {
    std::string rest = t.substr(1);
    switch (first) {
      case '#':
        *mask |= Macro;
        break;
      case '@':
        *mask |= Class | Category;
        break;
      case '.':
        *mask |= 0x4080080;
        break;
      case '+':
        *mask |= ClassMethod;
        break;
      case '<':
        if (!rest.empty() && rest.back() == '>') {
          rest.pop_back();
          *mask |= Protocol;
        }
        break;
      case '-':
        // Both "-name" and "->name" start with a minus, so the second character decides: "-init"
        // is an instance method, "->x" a member named x.
        if (!rest.empty() && rest[0] == '>') {
          rest.erase(0, 1);
          *mask |= Member;
        } else {
          *mask |= InstanceMethod;
        }
        break;
    }
    *name = rest;
  } else if (t.size() >= 3 && endsWith(t, "()")) {
    *mask |= Function;
    *name = t.substr(0, t.size() - 2);
  } else if (!t.empty() && t.back() == ';') {
    *mask |= Variable;
    *name = t.substr(0, t.size() - 1);
  } else {
    *mask |= 0xFFFF;
    *name = t;
  }
  // A mark with nothing after it, such as "#", leaves an empty name and fails.
  return !name->empty();
}

// "[Foo bar:baz:]" gives receiver "Foo" and selector "bar:baz:". The receiver ends at the first
// blank, so a blank right after the bracket makes it empty and the split fails. The outputs may be
// written even when the result is false: "[Foo]" sets the receiver and leaves the selector alone.
bool SymbolFind::splitPseudoMessageExpression(const std::string& text, std::string* receiver, std::string* selector) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  size_t i = 1;
  while (i < text.size() - 1 && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  *receiver = text.substr(1, i - 1);
  if (i >= text.size() - 1) return false;
  while (i < text.size() - 1 && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  *selector = text.substr(i, text.size() - 1 - i);
  return !receiver->empty() && !selector->empty();
}

// The two constants differ in a single bit, 0x1000000, which is added only when forward
// declarations are wanted.
std::uint32_t SymbolFind::maskFromFinder(std::uint32_t kinds, bool forwardDeclarations) {
  return kinds | Declaration | Definition | (forwardDeclarations ? 0x1600000u : 0x600000u);
}

// A selection starting with a bracket is read as a message expression, one starting with a sign at
// the beginning of a line as a method, and anything else is searched as it stands. Only the
// message form writes relativeToClass, which may be null; it is cleared when no class was found.
std::string SymbolFind::searchStringFromSelection(const std::string& selection, char before, std::uint32_t* mask,
                                                  std::string* relativeToClass,
                                                  const std::function<std::string(bool)>& classLookup) {
  std::string out;
  if (!selection.empty() && (selection[0] == '[' || selection[0] == ']')) {
    bool has = false;
    std::string cls;
    out = "-" + SelectorParser::selectorFromMessageExpression(selection, classLookup, &cls, &has);
    if (relativeToClass) *relativeToClass = has ? cls : std::string();
    *mask = InstanceMethod | ClassMethod;
  } else if (!selection.empty() && (selection[0] == '+' || selection[0] == '-') && before == '\n') {
    // The minus is written for class methods too; the mask, which admits both method kinds, is
    // what tells the caller the range of the search.
    out = "-" + SelectorParser::selectorFromMethodDeclaration(
                    SelectorParser::methodDeclarationFromMethodDefinition(selection));
    *mask = InstanceMethod | ClassMethod;
  } else {
    out = selection;
    *mask = 0xF3FF;
  }
  *mask |= 0x6780000;
  return out;
}

// Matches the whole name against a pattern with '?' for one character and '*' for any run,
// including none. With prefix set, the pattern may end before the name does.
bool SymbolFind::globMatch(const std::string& pattern, const std::string& name, bool ignoreCase, bool prefix) {
  auto eq = [&](char a, char b) {
    return ignoreCase ? std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b))
                      : a == b;
  };
  // Iterative glob with one back-up point per star.
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    // A star in the pattern is kept out of the literal comparison, so it stays a wildcard even
    // where the name itself contains a star.
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && eq(pattern[p], name[n])))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++, mark = n;
    } else if (p == pattern.size() && prefix) {
      // The pattern is used up while name characters remain, which is enough for a prefix: "ini"
      // matches "initWith:".
      return true;
    } else if (star != std::string::npos) {
      // The latest star takes one more character and matching resumes behind it. For "a*c" and
      // "abcbc" the first c matches too early; the star then grows until the last c ends both
      // strings. Backing up to earlier stars is not needed, since the latest one can absorb
      // whatever they could.
      p = star + 1, n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so only trailing stars may be left over; "initX" does not match "init",
  // even as a prefix.
  return p == pattern.size();
}

// A method of category "Foo(Bar)" named "baz" gives "[Foo-baz]": the category part is cut and the
// minus is used for class methods as well. A method whose class is unknown gives an empty
// description.
std::string SymbolFind::docDescriptionForLFindResult(const LFindResult& r) {
  const std::uint32_t kind = r.symbol().kind();
  if (kind == InstanceMethod || kind == ClassMethod) {
    if (!r.enclosingClassName() || r.enclosingClassName()->empty()) return "";
    std::string cls = *r.enclosingClassName();
    cls = cls.substr(0, cls.find('('));
    return "[" + cls + "-" + r.symbol().name + "]";
  }
  if (kind == Function) return r.symbol().name + "()";
  return r.symbol().name;
}

// --- One find -----------------------------------------------------------------------

void SymbolFind::configure(HVObject* query, const std::string& text) {
  std::string receiver, name;
  std::uint32_t mask = 0;
  bool prefixes = !wholeWord;
  if (splitPseudoMessageExpression(text, &receiver, &name)) {
    relativeToClass = receiver;
    mask = 0x6400C00;
    prefixes = false;
  } else {
    getSymbolTypeMask(text, &mask, &name);
    // With lcSet the symbolType set beforehand replaces the parsed mask, and the text contributes
    // only its name. Otherwise the panel's filter applies only when all sixteen low bits are set,
    // so a kind typed with a mark wins over it. A filter with no low bits changes nothing.
    if (lcSet) mask = symbolType;
    // A plain name (every kind) is narrowed to the kinds ticked in the panel.
    else if ((mask & 0xFFFFu) == 0xFFFFu && (kindFilter & 0xFFFFu) != 0)
      mask = (mask & ~0xFFFFu) | (kindFilter & 0xFFFFu);
  }
  // Stored because executeNormalQuery takes its starting mask from here after this call.
  symbolType = mask;
  query->perform("setNamePattern:", HVValue(name));
  query->perform("setIgnoreCase:", HVValue(ignoreCase));
  query->perform("setNamesArePrefixes:", HVValue(prefixes));
  query->perform("setAllowableSymbolTypes:", HVValue(std::int64_t(mask)));
}

// Finds one class by exact, case-sensitive name and returns the first match. Missing arguments, no
// match and an index exception all give nullopt, so callers cannot tell a failed lookup from an
// unknown class and simply go on without one.
std::optional<QvSymbolInfo> SymbolFind::classFromName(HVObject* server, HVObject* project, const std::string& name,
                                                       bool definition) {
  if (!server || !project || name.empty()) return std::nullopt;
  try {
    HVRef<HVObject> q = server->perform("newSymbolQuery").object();
    HVRef<HVObject> it = server->perform("newIterator").object();
    q->perform("setNamePattern:", HVValue(name));
    q->perform("setIgnoreCase:", HVValue(false));
    q->perform("setNamesArePrefixes:", HVValue(false));
    q->perform("setAllowableSymbolTypes:", HVValue(std::int64_t(definition ? 0x4400002 : 0x2400002)));
    project->perform("evaluateQuery:into:", HVValue::makeArray({HVValue(q), HVValue(it)}));
    const HVValue first = it->perform("next");
    if (first.isNone()) return std::nullopt;
    return QvSymbolInfo::fromValue(first);
  } catch (const HVException&) {
    return std::nullopt;
  }
}

// Gives one row for each symbol, in the order received; showRefs depends on this, as it is an
// index into the rows. The project may be null, in which case members are not sorted into instance
// variables and struct members.
std::vector<LFindResult> SymbolFind::resultListFromBatch(const HVArray& batch, HVObject* project) const {
  std::vector<LFindResult> out;
  out.reserve(batch.size());
  for (const HVValue& v : batch) {
    QvSymbolInfo s = QvSymbolInfo::fromValue(v);
    LFindResult r(s, s.fileTime, orderResultsByType && !referencedSymbol);
    int position = debugSymbolNamePositions ? s.positionOfName : 0;
    // Valid positions run from 0 to the display length inclusive. The negative test must come
    // first, because the conversion to size_t would turn -1 into a huge number. A bad position
    // falls back to 0 and the row is kept.
    if (position < 0 || size_t(position) > s.display.size()) {
      HVLog("got bogus positionOfNameInSymbolText (%@) for displayable: '%@'", std::to_string(position), s.display);
      position = 0;
    } else if (position != 0) {
      HVLog("got positionOfName=%@ for '%@'", std::to_string(position), s.display);
    }
    r.setPositionOfName(position);
    if (s.kind() == Variable) {
      if (s.type & Parameter) {
        r.isParameter = true;
      } else if (s.type & Local) {
        r.isLocal = true;
      } else if ((s.type & Member) && project) {
        // The symbol alone does not tell an instance variable from a struct member, so the index
        // is asked for what encloses it, one call per member. An empty answer or an exception
        // leaves both flags unset and does not lose the row.
        try {
          const HVValue up = project->perform("traverse:relation:", HVValue::makeArray({s.id, EnclosingClass}));
          if (up.isArray() && !up.array().empty()) {
            const QvSymbolInfo e = QvSymbolInfo::fromValue(up.array().front());
            if (e.kind() == Class || e.kind() == Category) r.isInstanceVariable = true;
            else if (e.kind() == Typedef || e.kind() == Tag) r.isStructMember = true;
          }
        } catch (const HVException&) {
        }
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Runs the find and reports through the observer, which is used without a null test. An
// HVException from any route is logged and ends in findFailed, so it does not reach the caller. A
// referencedSymbol takes precedence over findText.
void SymbolFind::execute(HVObject* scope, HVObject* query, SymbolFindObserver* observer) {
  if (!scope) {
    observer->alert("The project is not indexed.");
    observer->findFailed();
    return;
  }
  try {
    if (referencedSymbol) {
      executeReferenceQuery(scope, observer);
    } else if (findText.empty() || findText == "-") {
      // Nothing names a symbol: no results, and the panel says why.
      observer->showMessage("Type the name of a symbol to find.");
      observer->executionFinished();
    } else if (findText[0] == '.' || findText.rfind("->", 0) == 0) {
      executeNormalQuery(scope, query, observer);
    } else if (findText[0] == '[') {
      executeMessageExpressionQuery(scope, query, observer);
    } else {
      executeNormalQuery(scope, query, observer);
    }
  } catch (const HVException& e) {
    HVLog("Exception from projectServer: %@", e.reason());
    observer->findFailed();
  }
}

void SymbolFind::executeNormalQuery(HVObject* scope, HVObject* query, SymbolFindObserver* observer) {
  const bool member = findText[0] == '.' || findText.rfind("->", 0) == 0;
  if (member) {
    // The member's name, searched among struct members whatever its parse says.
    const std::string name = findText.substr(findText[0] == '.' ? 1 : 2);
    // The mark is cut by its length: ".count" and "->count" both search for "count". This path
    // bypasses configure, so the pattern, case and prefix settings are sent here.
    query->perform("setNamePattern:", HVValue(name));
    query->perform("setIgnoreCase:", HVValue(ignoreCase));
    query->perform("setNamesArePrefixes:", HVValue(!wholeWord));
    symbolType = 0x4080080 | Always;
    query->perform("setAllowableSymbolTypes:", HVValue(std::int64_t(symbolType)));
  } else {
    configure(query, findText);
    // Further changes go to this local copy and replace the mask configure has just sent;
    // symbolType keeps the unadjusted value.
    std::uint32_t mask = symbolType;
    // The bits 0x380000 stay in the mask only when a code position is sent along with it; without
    // a source they are cleared.
    if (lcSet && qvSource)
      query->perform("setRelevantCodePosition:line:column:", HVValue::makeArray({HVValue(qvSource), line, column}));
    else
      mask &= ~0x380000u;
    // Swaps the bits 0x6000000 for 0x8000000 and keeps the kinds: 0x6400C00 becomes 0x8400C00.
    if (doReferences) mask = (mask & ~0x6000000u) | 0x8000000u;
    query->perform("setAllowableSymbolTypes:", HVValue(std::int64_t(mask)));
  }
  // Ordered by type, the named class's own symbols come first.
  std::string relative;
  // If the class cannot be found, the name stays empty and the find still runs, just without a
  // class to put first.
  if (orderResultsByType && !relativeToClass.empty()) {
    HVRef<HVObject> project = scope->perform("toplevelProject").object();
    if (auto cls = classFromName(server.get(), project.get(), relativeToClass, false)) relative = cls->name;
  }
  // Sent on every run, so that a class set by an earlier run of the same query object is replaced.
  query->perform("setRelativeClasslike:", HVValue(relative));
  if (server) {
    // Language-sensitive order (kind, the class's own first, name, file,
    // place) when ordering by type, else the place.
    const HVValue criteria = orderResultsByType ? HVValue::makeArray({1, 2, 3, 5, 7, 0}) : HVValue::makeArray({7, 0});
    query->perform("setSortOrder:", server->perform("newSortOrder:", criteria));
  }
  // The request is told to await its answer before the scope receives it, so it is ready even if
  // the answer arrives during the call.
  auto request = HVMake<ProjectServerRequest>(*this, HVRef<HVObject>(scope), observer);
  request->awaitAnswer();
  scope->perform("performQuery:notifying:", HVValue::makeArray({HVValue(HVRef<HVObject>(query)), HVValue(request)}));
  if (member) HVLog("Warning: query results not pruned of instance data!");
}

// Works in two steps: the receiver is looked up exactly as a class or category, then the methods
// of each match are filtered here by the selector. The panel's case and whole-word settings affect
// only the selector, so "[Foo init]" also lists "initWith:" when whole words are off. An
// expression that does not split finishes with no rows.
void SymbolFind::executeMessageExpressionQuery(HVObject* scope, HVObject* query, SymbolFindObserver* observer) {
  std::string receiver, selector;
  if (!splitPseudoMessageExpression(findText, &receiver, &selector)) {
    observer->executionFinished();
    return;
  }
  relativeToClass = receiver;
  query->perform("setNamePattern:", HVValue(receiver));
  query->perform("setIgnoreCase:", HVValue(false));
  query->perform("setNamesArePrefixes:", HVValue(false));
  query->perform("setAllowableSymbolTypes:", HVValue(std::int64_t(Class | Category | Always | Declaration | Definition)));
  const HVValue classes = scope->perform("batchQueryResults:", HVValue(HVRef<HVObject>(query)));
  HVRef<HVObject> project = scope->perform("toplevelProject").object();
  HVArray members;
  const HVArray& found = classes.array();
  // Classes are visited last first, while the members of each keep the order the index gave them.
  // No sorting follows, so this is the order of the rows.
  for (size_t i = found.size(); i-- > 0;) {
    const QvSymbolInfo c = QvSymbolInfo::fromValue(found[i]);
    const HVValue m = project->perform("traverse:relation:", HVValue::makeArray({c.id, Members}));
    for (const auto& v : m.array())
      if (QvSymbolInfo::fromValue(v).type & (InstanceMethod | ClassMethod)) members.push_back(v);
  }
  std::vector<LFindResult> results = resultListFromBatch(members, project.get());
  results.erase(std::remove_if(results.begin(), results.end(),
                               [&](const LFindResult& r) {
                                 return !globMatch(selector, r.symbol().name, ignoreCase, !wholeWord);
                               }),
                results.end());
  HVLog("MessageExpression query results not sorted!");
  // The rows first, then the end of the find: the panel counts what it has.
  for (const auto& r : results) observer->addResult(r);
  observer->executionFinished();
}

// Needs referencedSymbol to be set, which execute checks before coming here. The references are
// returned directly, so the request is not told to await anything; it is created to reuse the same
// conversion and reporting as a normal answer.
void SymbolFind::executeReferenceQuery(HVObject* scope, SymbolFindObserver* observer) {
  HVRef<HVObject> project = scope->perform("toplevelProject").object();
  if (!project) {
    observer->findFailed();
    return;
  }
  const HVValue refs = project->perform("referencesTo:sortBy:", HVValue::makeArray({referencedSymbol->toValue()}));
  auto request = HVMake<ProjectServerRequest>(*this, HVRef<HVObject>(scope), observer);
  request->requestResultedIn(refs.array());
}

// --- Answers -----------------------------------------------------------------------------

void ProjectServerRequest::requestResultedIn(const HVArray& symbols) {
  // Takes over the request's reference to itself, so the object stays alive until this method
  // returns and is then free to go. The other two answer methods do the same.
  HVRef<HVObject> keep = std::move(self_);
  if (!observer_) return;
  HVRef<HVObject> project;
  try {
    // The project serves only to classify members, so failing to get it is tolerated and the rows
    // are still delivered.
    project = scope_ ? scope_->perform("toplevelProject").object() : HVRef<HVObject>();
  } catch (const HVException&) {
  }
  const auto results = find_.resultListFromBatch(symbols, project.get());
  // A negative showRefs, or one beyond the last row, shows the rows themselves; 0 replaces them
  // with the references of the first result.
  if (find_.showRefs >= 0 && size_t(find_.showRefs) < results.size()) {
    // The references of that result, in place of the rows.
    SymbolFind refs;
    refs.referencedSymbol = results[size_t(find_.showRefs)].symbol();
    refs.server = find_.server;
    // The query can be null because a find with a referencedSymbol goes to executeReferenceQuery,
    // which takes none. The nested find reports to the same observer and ends the find there,
    // hence the return.
    refs.execute(scope_.get(), nullptr, observer_);
    return;
  }
  for (const auto& r : results) observer_->addResult(r);
  observer_->executionFinished();
}

// Ends the find without adding rows, and not as a failure: the observer gets executionFinished and
// then the message.
void ProjectServerRequest::requestWasAborted() {
  HVRef<HVObject> keep = std::move(self_);
  if (!observer_) return;
  observer_->executionFinished();
  observer_->showMessage("Stopped");
}

// The details go to the log only, as the error's text or, when it is not a string, its
// description; the observer gets a general message.
void ProjectServerRequest::requestHadError(const HVValue& error) {
  HVRef<HVObject> keep = std::move(self_);
  if (!observer_) return;
  HVLog("index server error: %@", error.isString() ? error.stringValue() : error.description());
  observer_->executionFinished();
  observer_->showMessage("Internal error (see console)");
}

HV_CLASS_DEFINE(ProjectServerRequest)
