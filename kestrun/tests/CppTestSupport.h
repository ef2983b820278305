// Runs the engine over small texts for the engine's tests.
#pragma once

#include "kestrun/Cpp.h"

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrun::test {

// Plain copies of the results, so a test can look at them after the engine and its streams are
// gone.
struct Run {
  std::string text;  // output token texts joined by blanks (markers left out)
  std::string diag;
  // Every token before eos, file markers included, so an index here need not match the word at the
  // same place in text.
  std::vector<Token> tokens;
  int errors = 0;
};

// One row of a table: the input, the output text expected, the diagnostics.
struct TextCase {
  const char* input;
  const char* text;
  const char* diag;
};

struct Options {
  std::vector<std::string> includes;
  std::vector<std::string> frameworks;
  std::vector<std::string> defines;
  bool keepComments = false;
  bool precompiling = false;
  std::ostream* deps = nullptr;
  bool allDeps = false;
  size_t expansionLimit = Cpp::DefaultExpansionLimit;
  bool tokensKept = true;
};

// Lexer and engine write to one diagnostic stream, so diag holds the reports of both in the order
// they were made. All options are in place before the first token is pulled.
inline Run preprocess(const std::string& mainPath, ZRNamedStream input, const Options& o = {}) {
  (void)mainPath;
  std::ostringstream diag;
  auto lex = std::make_unique<Lex>(std::move(input), &diag, nullptr, 1);
  // Set while lex still owns the lexer; the move into Cpp below leaves the pointer empty.
  lex->setKeepComment(o.keepComments);
  Cpp cpp(std::move(lex), &diag, nullptr, "test");
  cpp.setKeepComment(o.keepComments);
  cpp.setPrecompiling(o.precompiling);
  cpp.setExpansionLimit(o.expansionLimit);
  cpp.setTokensKept(o.tokensKept);
  for (const auto& d : o.includes) cpp.addSysPath(d);
  for (const auto& d : o.frameworks) cpp.addFrameworkPath(d);
  cpp.initialize(nullptr, false, false, true);
  for (const auto& d : o.defines) cpp.registerPredefinedMacro(d);
  if (o.deps) cpp.write_dependencies(o.deps, o.allDeps, 0);
  Run r;
  for (Token* t = cpp.nextToken(); t->type() != eos; t = cpp.nextToken()) {
    r.tokens.push_back(*t);
    const unsigned ty = t->type();
    // Markers stay in tokens but add no word to text, so expected texts need no paths or line
    // numbers.
    if ((ty >= fileReference && ty <= fileLine) || ty == line) continue;
    if (!r.text.empty()) r.text += ' ';
    std::ostringstream s;
    cpp.tokenPrint(t, s);
    r.text += s.str();
  }
  r.diag = diag.str();
  r.errors = cpp.nErrors();
  return r;
}

inline Run preprocess(const std::string& text, const Options& o = {}) {
  return preprocess("t.c", ZRNamedStream::fromText("t.c", text), o);
}

// A scratch directory with files, removed at the end of the test.
struct Files {
  std::filesystem::path root;
  Files() {
    // The process id separates test programs running at once, and the counter separates several
    // Files within one program.
    root = std::filesystem::temp_directory_path() /
           ("kestrun-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(root);
  }
  ~Files() { std::filesystem::remove_all(root); }
  static int& counter() {
    static int n = 0;
    return n;
  }
  // Creates missing parent directories, so "two/sub/w.h" needs no preparation. The stream is a
  // temporary, closed by the end of its statement, so the file is complete on return. A second
  // call for the same name replaces the text.
  std::string add(const std::string& rel, const std::string& text) {
    auto p = root / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p.string();
  }
  std::string path(const std::string& rel) const { return (root / rel).string(); }
  // The full path goes in, which is why expected diagnostics start with path("main.c") and not
  // with the bare name.
  Run run(const std::string& rel, Options o = {}) {
    return preprocess(path(rel), ZRNamedStream::fromPath(path(rel)), o);
  }
};

}  // namespace kestrun::test
