/*
 * Works out how a record of the index server is shown, highlighted, grouped and replaced. The kind
 * bits of its type word choose the section title, the query form and whether the name is treated
 * as a selector with keywords. A flag given at construction switches a result between grouping by
 * file and by kind, and both comparisons follow it. Replacement needs no row: the old text is cut
 * into receiver, keywords and arguments, and the new text is built from these pieces or refused
 * with a reason.
 */
#include "find/SymbolResult.h"

#include <cstdio>
#include <iostream>

#include "find/SelectorParsing.h"
#include "toolvane/QvSymbolKind.h"

using namespace QvKind;

namespace {

std::string lastComponent(const std::string& p) {
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool isMethod(std::uint32_t type) { return type & (InstanceMethod | ClassMethod); }

}  // namespace

// --- SymbolResult -------------------------------------------------------------

std::string SymbolResult::fileDisplayName() const { return lastComponent(file()); }

bool SymbolResult::isDeclaration() const { return (symbol_.type & Declaration) && !(symbol_.type & Definition); }

std::vector<int> SymbolResult::highlightPositions() const {
  const std::string& display = symbol_.display;
  const size_t from = positionOfName_ >= 0 && size_t(positionOfName_) <= display.size() ? size_t(positionOfName_) : 0;
  // The parts to find in order: each keyword of a selector, the class and
  // the category of a category, else the name.
  std::vector<std::string> parts;
  const std::string& name = symbol_.name;
  if (isMethod(symbol_.type)) {
    // Each keyword keeps its colon, so "setX:y:" gives "setX:" and "y:"; a unary selector is added
    // whole after the loop.
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i)
      if (name[i] == ':') {
        parts.push_back(name.substr(start, i - start + 1));
        start = i + 1;
      }
    if (start < name.size()) parts.push_back(name.substr(start));
  } else if (symbol_.kind() == Category && name.find('(') != std::string::npos) {
    const size_t open = name.find('(');
    const size_t close = name.find(')', open);
    parts.push_back(name.substr(0, open));
    parts.push_back(name.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
  } else {
    parts.push_back(name);
  }
  std::vector<int> out;
  size_t at = from;
  // Each search starts after the part before it, so the keywords are met in order. For "setX:y:"
  // in "- (void)setX:(int)a y:(int)b" the result is 8, 5, 20, 2. One missing or empty part empties
  // the whole result, so a name is not highlighted in part.
  for (const auto& p : parts) {
    const size_t found = p.empty() ? std::string::npos : display.find(p, at);
    if (found == std::string::npos) {
      std::cout << "couldn't find '" << name << "' in '" << display << "'\n";
      return {};
    }
    out.push_back(int(found));
    out.push_back(int(p.size()));
    at = found + p.size();
  }
  return out;
}

// --- LFindResult --------------------------------------------------------------

std::string LFindResult::fileDisplayName() const {
  return orderedByType_ ? nameFromType() : SymbolResult::fileDisplayName();
}

bool LFindResult::isSameSectionAs(const SymbolResult& other) const {
  if (orderedByType_) {
    const auto* o = dynamic_cast<const LFindResult*>(&other);
    return o && o->nameFromType() == nameFromType();
  }
  return other.file() == file();
}

bool LFindResult::isSamePlaceAs(const SymbolResult& other) const {
  const QvSymbolInfo& a = symbol_;
  const QvSymbolInfo& b = other.symbol();
  // Grouped by file, the line alone decides, so this presumes that both results lie in the same
  // section.
  if (!orderedByType_) return a.startLine == b.startLine && !file().empty();
  if (!(a.kind() & b.kind()) || a.name != b.name) return false;
  if (!isMethod(a.type)) return true;
  // Two references to the same selector are one place, whatever their display text. A reference
  // never matches a declaration or definition. Two of the latter are compared by the display text
  // before the first colon, so differing argument types or names do not matter.
  const bool ra = a.type & Reference, rb = b.type & Reference;
  if (ra && rb) return true;
  if (ra != rb) return false;
  const size_t colon = a.display.find(':');
  if (colon == std::string::npos) return false;
  return b.display.size() >= colon && a.display.compare(0, colon, b.display, 0, colon) == 0;
}

std::string LFindResult::nameFromType() const {
  switch (symbol_.type & KindMask) {
    case Typedef: return "Typedefs";
    case Class: return "Classes";
    case CxxClass: return "C++ Classes";
    case Category: return "Categories";
    case Protocol: return "Protocols";
    case Function: return "Functions";
    case EnumConstant: return "Enum Constants";
    case Variable:
      // The flags are tried in this order and the first one set names the section; with none set
      // the variable counts as global.
      if (isLocal) return "Local Variables";
      if (isParameter) return "Parameters";
      if (isInstanceVariable) return "Instance Variables";
      if (isStructMember) return "Struct Members";
      return "Global Variables";
    case Tag: return "Tags";
    case Macro: return "Macros";
    case InstanceMethod: return "Instance Methods";
    case ClassMethod: return "Class Methods";
    case CxxMethod:
    case CxxMethod2: return "C++ Methods";
    case CxxClassTemplate: return "C++ Class Templates";
    case CxxFunctionTemplate: return "C++ Function Templates";
    default: return "UNKNOWN TYPE";
  }
}

// Each form holds exactly one "%@", which exactMatchText relies on when it puts the name there.
std::string LFindResult::formatStringForType(std::uint32_t type) {
  switch (type & KindMask) {
    case Class: return "@%@";
    case Protocol: return "<%@>";
    case Function: return "%@()";
    case InstanceMethod: return "-%@";
    case ClassMethod: return "+%@";
    default: return "%@";
  }
}

std::string LFindResult::exactMatchText() const {
  // The name is put in by plain replacement, so a percent sign in it has no effect: a function
  // "run" gives "run()", a class "Foo" gives "@Foo".
  std::string f = formatStringForType(symbol_.type);
  const size_t at = f.find("%@");
  return f.replace(at, 2, symbol_.name);
}

std::string LFindResult::print() const {
  char head[160];
  std::snprintf(head, sizeof head, "%p: ", static_cast<const void*>(this));
  char tail[200];
  std::snprintf(tail, sizeof tail, ", 0x%x, %lld, ", symbol_.type, static_cast<long long>(externalFileTime_));
  return std::string(head) + symbol_.display + ", " + symbol_.name + tail + symbol_.file + ", {" +
         std::to_string(symbol_.startLine) + ", " + std::to_string(symbol_.startColumn) + "}, {" +
         std::to_string(symbol_.endLine) + ", " + std::to_string(symbol_.endColumn) + "}";
}

// --- Replacement ----------------------------------------------------------------

int LFindResult::getArgumentsAndSelectors(const std::string& text, std::vector<std::string>* arguments,
                                          std::vector<std::string>* selectors) {
  arguments->clear();
  selectors->clear();
  SelectorParser::Positions pos;
  const std::string t = trim(text);
  std::string selector;
  if (!t.empty() && t[0] == '[')
    selector = SelectorParser::selectorFromMessageExpression(t, {}, nullptr, nullptr, &pos);
  else
    selector = SelectorParser::selectorFromMethodDeclaration(SelectorParser::methodDeclarationFromMethodDefinition(t),
                                                             nullptr);
  if (t.empty() || t[0] != '[') {
    // A declaration's keywords lie in the declaration made from it, which
    // starts as the text does.
    SelectorParser::selectorFromMethodDeclaration(SelectorParser::methodDeclarationFromMethodDefinition(t), &pos);
  }
  if (selector.empty()) return 0;
  std::vector<std::pair<size_t, size_t>> keys;
  // The positions come as pairs of start and length; a negative start ends the list.
  for (size_t i = 0; i + 1 < pos.size() && pos[i] >= 0; i += 2) keys.emplace_back(size_t(pos[i]), size_t(pos[i + 1]));
  if (keys.empty()) return 0;
  const bool unary = selector.find(':') == std::string::npos;
  // Skips the opening character and takes what stands before the first keyword, the receiver of a
  // message. In "[obj setX:1 y:2]" the keywords start at 5 and 12, so this is "obj".
  arguments->push_back(trim(t.substr(1, keys[0].first - 1)));
  if (unary) {
    selectors->push_back(t.substr(keys[0].first, keys[0].second));
    return 1;
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    const size_t colon = t.find(':', keys[i].first);
    // The vectors may be partly filled by now, so a caller must go by the answer and not by their
    // sizes.
    if (colon == std::string::npos) return 0;
    // An argument ends where the next keyword starts, the last one before the closing bracket of a
    // message. In "[obj setX:1 y:2]" the colons are at 9 and 13, which gives "1" and "2" and an
    // answer of 3.
    const size_t end = i + 1 < keys.size() ? keys[i + 1].first : t.size() - 1;
    selectors->push_back(trim(t.substr(keys[i].first, colon - keys[i].first + 1)));
    arguments->push_back(trim(colon + 1 <= end ? t.substr(colon + 1, end - colon - 1) : std::string()));
  }
  return int(keys.size()) + 1;
}

std::vector<std::string> LFindResult::decomposeReplacementSelectorText(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == ':') {
      parts.push_back(text.substr(start, i - start + 1));
      start = i + 1;
    }
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

std::optional<std::string> LFindResult::getReplacementTextFor(const std::string& oldText, const std::string& newText,
                                                              std::uint32_t type, std::string* why) {
  if (!isMethod(type)) return newText;
  std::vector<std::string> args, sels;
  const int n = getArgumentsAndSelectors(oldText, &args, &sels);
  if (n == 0) {
    if (why) *why = "No selector could be found in \"" + oldText + "\".";
    return std::nullopt;
  }
  if (newText.empty() || newText[0] != '[') {
    const auto parts = decomposeReplacementSelectorText(newText);
    const size_t needed = n == 1 ? 1 : size_t(n - 1);
    if (parts.size() < needed) {
      if (why) *why = "The new selector \"" + newText + "\" has fewer parts than the old one has keywords.";
      return std::nullopt;
    }
    std::string out = "[" + args[0];
    if (n == 1) {
      out += " " + parts[0];
    } else {
      // Part i takes argument i + 1, since argument 0 is the receiver: "[obj setX:1 y:2]" with
      // "moveX:Y:" becomes "[obj moveX: 1 Y: 2]".
      for (int i = 0; i <= n - 2; ++i) out += " " + parts[size_t(i)] + " " + args[size_t(i) + 1];
    }
    return out + "]";
  }
  // A template: each $argN becomes argument N.
  std::string out;
  size_t i = 0;
  while (i < newText.size()) {
    const size_t at = newText.find("$arg", i);
    if (at == std::string::npos) {
      out += newText.substr(i);
      break;
    }
    out += newText.substr(i, at - i);
    size_t digits = at + 4;
    // At most two digits are read, so "$arg123" means argument 12 followed by a 3, and stoi cannot
    // overflow.
    while (digits < newText.size() && std::isdigit(static_cast<unsigned char>(newText[digits])) && digits < at + 6)
      ++digits;
    const std::string number = newText.substr(at + 4, digits - at - 4);
    // A "$arg" without a number becomes -1 and is refused below, like an index past the last
    // argument.
    const int index = number.empty() ? -1 : std::stoi(number);
    if (index < 0 || index >= n) {
      if (why)
        *why = "\"" + newText.substr(at, digits - at) + "\" names no argument of \"" + oldText + "\" (it has " +
               std::to_string(n - 1) + ").";
      return std::nullopt;
    }
    out += args[size_t(index)];
    // Goes on in the template, so an argument that itself contains "$arg" is not expanded again.
    i = digits;
  }
  return out;
}
