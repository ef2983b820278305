/*
 * Turns one source file into symbol records and diagnostics, grouped by resolved path. A flag
 * string is split into words and sorted into include directories, defines and undefines; the host
 * compiler's own set is asked for once and kept. Both sets go to the preprocessor, the parser then
 * reports to QvIndexActions, and macros join after the parse. Last, the flat record list is
 * divided by file and the collected diagnostic text is parsed into error records.
 */
#include "toolvane/QvTranslationUnit.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include <unistd.h>

#include "kestrun/Cpp.h"
#include "kestrun/Lex.h"
#include "kestrun/ObjcParse.h"
#include "kestrun/ZRNamedStream.h"
#include "toolvane/QvIndexActions.h"
#include "toolvane/QvPathCache.h"

namespace {

// A path that cannot be resolved comes back unchanged, so a missing file still has a key to hold
// its error. realpath allocates its result, which is freed here after the copy.
std::string realPath(const std::string& p, QvPathCache* cache = nullptr) {
  if (cache) return cache->canonical(p);
  if (char* r = ::realpath(p.c_str(), nullptr)) {
    std::string s = r;
    std::free(r);
    return s;
  }
  return p;
}

// Words of a flag string; double and single quotes group, backslash escapes.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  // Tells an empty quoted word from no word: "" sets it and yields an empty string, while a run of
  // blanks yields nothing. Within quotes a backslash is an ordinary character, because the quote
  // branch comes first.
  bool have = false;
  char quote = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      else cur += c;
    } else if (c == '"' || c == '\'') {
      quote = c, have = true;
    } else if (c == '\\' && i + 1 < s.size()) {
      cur += s[++i], have = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (have) out.push_back(cur);
      cur.clear(), have = false;
    } else {
      cur += c, have = true;
    }
  }
  if (have) out.push_back(cur);
  return out;
}

// "file:line: [warning: ]message" lines of the engine and the parser.
void collectDiagnostics(const std::string& text, std::map<std::string, QvFileRecords>& out, QvPathCache* cache) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t a = line.find(':');
    if (a == std::string::npos || a == 0) continue;
    const size_t b = line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string number = line.substr(a + 1, b - a - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
    QvIndexError e;
    e.file = realPath(line.substr(0, a), cache);
    e.startLine = e.endLine = std::atoi(number.c_str());
    e.startColumn = e.endColumn = 1;
    std::string msg = line.substr(b + 1);
    while (!msg.empty() && msg.front() == ' ') msg.erase(0, 1);
    e.severity = 2;
    if (msg.rfind("warning: ", 0) == 0) {
      e.severity = 1;
      msg.erase(0, 9);
    }
    e.message = msg;
    out[e.file].errors.push_back(std::move(e));
  }
}

}  // namespace

QvCompileFlags QvCompileFlags::parse(const std::string& flags) {
  QvCompileFlags f;
  const auto w = words(flags);
  for (size_t i = 0; i < w.size(); ++i) {
    const std::string& a = w[i];
    // Takes the argument from the rest of the word or, when the word is just the flag, from the
    // next one, moving i past it so that it is not read as a flag itself. A flag at the very end
    // gives an empty string, which the callers drop.
    auto value = [&](size_t n) -> std::string {
      if (a.size() > n) return a.substr(n);
      return i + 1 < w.size() ? w[++i] : std::string();
    };
    if (a.rfind("-I", 0) == 0) {
      if (auto v = value(2); !v.empty()) f.includeDirs.push_back(v);
    } else if (a.rfind("-D", 0) == 0) {
      if (auto v = value(2); !v.empty()) f.defines.push_back(v);
    } else if (a.rfind("-U", 0) == 0) {
      if (auto v = value(2); !v.empty()) f.undefines.push_back(v);
    }
  }
  return f;
}

namespace {
std::string run(const char* command) {
  std::string out;
  if (FILE* p = ::popen(command, "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}
std::string firstLine(std::string s) {
  if (auto nl = s.find('\n'); nl != std::string::npos) s.erase(nl);
  return s;
}
}  // namespace

const QvCompileFlags& QvCompileFlags::system() {
  // A static local is initialized once even when several threads arrive together: the first caller
  // runs the compiler and the others wait.
  static const QvCompileFlags flags = [] {
    QvCompileFlags f;
    const std::string gccInclude = firstLine(run("cc -print-file-name=include 2>/dev/null"));
    const std::string multiarch = firstLine(run("cc -print-multiarch 2>/dev/null"));
    // cc answers a bare "include" when it has no such directory; the test for a leading slash
    // drops that, and access drops directories that do not exist.
    for (const std::string& d : {gccInclude, std::string("/usr/local/include"),
                                 multiarch.empty() ? std::string() : "/usr/include/" + multiarch,
                                 std::string("/usr/include")})
      if (!d.empty() && d[0] == '/' && ::access(d.c_str(), F_OK) == 0) f.includeDirs.push_back(d);
    std::istringstream in(run("cc -dM -E -x c /dev/null 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("#define ", 0) != 0) continue;
      line.erase(0, 8);
      const size_t sp = line.find(' ');
      // "__linux__ 1" becomes "__linux__=1"; a name with nothing after it is kept as it is.
      if (sp == std::string::npos) f.defines.push_back(line);
      else f.defines.push_back(line.substr(0, sp) + "=" + line.substr(sp + 1));
    }
    return f;
  }();
  return flags;
}

int QvTranslationUnit::languageForFile(const std::string& path) {
  const size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  if (ext == "m") return 0;
  if (ext == "M" || ext == "mm") return 3;
  if (ext == "C" || ext == "cc" || ext == "cpp" || ext == "cxx" || ext == "CC" || ext == "CPP" || ext == "hpp" ||
      ext == "hh")
    return 2;
  if (ext == "h") return 0;  // headers may hold either; the object grammar is a superset of C
  return 1;
}

std::map<std::string, QvFileRecords> QvTranslationUnit::index(const std::string& path, const QvCompileFlags& flags,
                                                            QvPathCache* cache) {
  std::map<std::string, QvFileRecords> out;
  const std::string main = realPath(path, cache);
  kestrun::ZRNamedStream file = kestrun::ZRNamedStream::fromPath(main);
  if (!file.ok()) {
    QvIndexError e;
    e.file = main;
    e.message = std::string("cannot read file: ") + std::strerror(errno);
    e.startLine = e.endLine = 1;
    e.startColumn = e.endColumn = 1;
    out[main].errors.push_back(std::move(e));
    return out;
  }
  std::ostringstream diag;
  auto lex = std::make_unique<kestrun::Lex>(std::move(file), &diag, nullptr, languageForFile(main));
  kestrun::Cpp cpp(std::move(lex), &diag, nullptr, "toolvane");
  cpp.setDontUsePrecomps(true);
  const QvCompileFlags& host = QvCompileFlags::system();
  for (const auto& d : flags.includeDirs) cpp.addSysPath(d);
  for (const auto& d : host.includeDirs) cpp.addSysPath(d);
  cpp.initialize(nullptr, true, true, true);
  // Undefines come last, so -U wins over a host macro and over a -D of the same name, wherever it
  // stood in the flags.
  for (const auto& d : host.defines) cpp.registerPredefinedMacro(d);
  for (const auto& d : flags.defines) cpp.registerPredefinedMacro(d);
  for (const auto& u : flags.undefines) cpp.undef(u);

  QvIndexActions actions(cache);
  {
    kestrun::ObjcParse parser(cpp, &diag, actions);
    actions.setParser(&parser);
    parser.translationUnit();
    // Macros last: their definitions are known once the whole unit is read.
    for (const auto& [name, m] : cpp.macros()) {
      if (m->undefined || !m->definitionSource || !m->definitionToken) continue;
      const char* src = m->definitionSource->name();
      if (!src) continue;
      const std::string f = realPath(src, cache);
      if (::access(f.c_str(), F_OK) != 0) continue;
      actions.addMacro(cpp.text(m->name), f, int(m->definitionToken->line()), int(m->definitionToken->column()));
    }
    // The parser ends with this block, so actions must not keep its address.
    actions.setParser(nullptr);
  }
  // Records by file; parents are renumbered within each file.
  std::vector<std::pair<std::string, int>> where(actions.records().size());
  // where[i] keeps the file of flat record i and its index in that file's list. With record 0 in
  // a.h, 1 and 2 in a.c, and 2 inside 1, record 2 gets parent 0. A parent in another file becomes
  // -1. A parent has to come before its children, since its entry is filled in when the loop
  // passes it.
  for (size_t i = 0; i < actions.records().size(); ++i) {
    const auto& r = actions.records()[i];
    QvFileRecords& fr = out[r.info.file];
    int parent = -1;
    if (r.parent >= 0 && where[size_t(r.parent)].first == r.info.file) parent = where[size_t(r.parent)].second;
    where[i] = {r.info.file, int(fr.symbols.size())};
    fr.symbols.push_back(r.info);
    fr.parents.push_back(parent);
  }
  // Looking up a key creates it, so a header without symbols still appears in the answer, as the
  // main file does below.
  for (const auto& h : cpp.headers())
    if (h) out[realPath(cpp.text(h->path), cache)];
  out[main];
  collectDiagnostics(diag.str(), out, cache);
  return out;
}
