// kcpp: runs the kestrun preprocessor engine over one file and prints the
// result as text, as tokens, as macro definitions or as dependencies. A
// test driver for the engine against real code.
#include "kestrun/Cpp.h"
#include "kestrun/Lex.h"
#include "kestrun/TokenPrinter.h"
#include "kestrun/programs/MachAlertClient.h"
#include "plinthar/HVCheckedOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace kestrun;

namespace {

void usage(std::ostream& to = std::cerr) {
  to << "usage: kcpp [-I dir] [-F dir] [-D name[=value]] [-U name] [-C] [-M|-MM]\n"
        "            [--tokens] [--macros] [-o output] file\n";
}

std::string escaped(const char* s) {
  std::string out;
  for (; *s; ++s) {
    if (*s == '\n')
      out += "\\n";
    else if (*s == '\t')
      out += "\\t";
    else if (*s == '\\')
      out += "\\\\";
    else
      out += *s;
  }
  return out;
}

std::string targetOf(const std::string& input) {
  std::string base = input.substr(input.rfind('/') == std::string::npos ? 0 : input.rfind('/') + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  return base + ".o";
}

}  // namespace

int main(int argc, char** argv) {
  kestrun::MachAlertClient::install();
  std::vector<std::string> includes, frameworks;
  std::vector<std::pair<char, std::string>> defines;  // 'D' or 'U', in order
  bool keepComments = false, tokens = false, listMacros = false;
  int deps = 0;  // 1 -MM, 2 -M
  std::string output, input;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* opt) -> std::string {
      if (a.size() > std::strlen(opt)) return a.substr(std::strlen(opt));
      if (i + 1 >= argc) {
        std::cerr << "kcpp: " << opt << " needs an argument\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a.rfind("-I", 0) == 0)
      includes.push_back(value("-I"));
    else if (a.rfind("-F", 0) == 0)
      frameworks.push_back(value("-F"));
    else if (a.rfind("-D", 0) == 0)
      defines.emplace_back('D', value("-D"));
    else if (a.rfind("-U", 0) == 0)
      defines.emplace_back('U', value("-U"));
    else if (a == "-C")
      keepComments = true;
    else if (a == "-M")
      deps = 2;
    else if (a == "-MM")
      deps = 1;
    else if (a == "--tokens")
      tokens = true;
    else if (a == "--macros")
      listMacros = true;
    else if (a.rfind("-o", 0) == 0)
      output = value("-o");
    else if (a == "-h" || a == "--help") {
      usage(std::cout);
      return 0;
    } else if (a.size() > 1 && a[0] == '-') {
      std::cerr << "kcpp: unknown option " << a << "\n";
      usage();
      return 2;
    } else if (input.empty()) {
      input = a;
    } else {
      usage();
      return 2;
    }
  }
  if (input.empty()) {
    usage();
    return 2;
  }
  ZRNamedStream file = input == "-" ? ZRNamedStream::fromDescriptor(0) : ZRNamedStream::fromPath(input);
  if (!file.ok()) {
    std::cerr << "kcpp: cannot read " << input << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  auto lex = std::make_unique<Lex>(std::move(file), &std::cerr, nullptr, 1);
  lex->setKeepComment(keepComments);
  Cpp cpp(std::move(lex), &std::cerr, nullptr, "kcpp");
  cpp.setKeepComment(keepComments);
  // The listing reads the output once: no token needs keeping.
  cpp.setTokensKept(false);
  // Text is printed as written ("__inline__" stays so); a token listing
  // gives every keyword its type.
  cpp.setKeepKeywordSpelling(!tokens);
  // A text listing needs every header's text, not a reference to an image.
  cpp.setDontUsePrecomps(true);
  for (const auto& d : includes) cpp.addSysPath(d);
  for (const auto& d : frameworks) cpp.addFrameworkPath(d);
  cpp.initialize(nullptr, true, true, true);
  for (const auto& [kind, text] : defines) {
    if (kind == 'D')
      cpp.registerPredefinedMacro(text);
    else
      cpp.undef(text);
  }

  // Every write is checked: output lost (a full disk) is an error.
  HVCheckedOutput out =
      output.empty() ? HVCheckedOutput(1, false) : HVCheckedOutput(HVCheckedOutput::openForWriting(output), true);
  if (out.error() != 0) {
    std::cerr << "kcpp: cannot write " << output << ": " << std::strerror(out.error()) << "\n";
    return 1;
  }
  if (deps) {
    const std::string head = targetOf(input) + ": " + input + " ";
    out << head;
    cpp.write_dependencies(&out, deps == 2, int(head.size()));
  }

  unsigned lastLine = 0;
  bool atLineStart = true;
  // The text listing is gathered and written in large pieces.
  std::string text;
  auto flushText = [&](size_t above) {
    if (text.size() > above) {
      out.write(text.data(), std::streamsize(text.size()));
      text.clear();
    }
  };
  for (Token* t = cpp.nextToken(); t->type() != eos; t = cpp.nextToken()) {
    if (deps) continue;
    const unsigned type = t->type();
    if (tokens) {
      const char* nm = Token::name(type);
      out << (nm ? nm : "?") << '\t' << escaped(cpp.tokenText(t)) << '\t' << t->line() << '\t' << t->column() << '\n';
      continue;
    }
    if (listMacros) continue;
    if (type == fileStart || type == fileEnd || type == fileLine) {
      if (!atLineStart) text += '\n';
      TokenPrinter::append(*t, cpp.tokenText(t), t->line(), text);
      text += '\n';
      atLineStart = true;
      lastLine = t->line();
      flushText(1 << 16);
      continue;
    }
    if (type == line) continue;
    if (!atLineStart && t->line() != lastLine) {
      text += '\n';
      atLineStart = true;
      flushText(1 << 16);
    }
    if (!atLineStart) text += ' ';
    TokenPrinter::append(*t, cpp.tokenText(t), t->line(), text);
    atLineStart = false;
    lastLine = t->line();
  }
  if (!deps && !atLineStart) text += '\n';
  flushText(0);
  if (deps) out << '\n';
  if (listMacros) {
    std::vector<std::string> lines;
    for (const auto& [name, m] : cpp.macros())
      if (!m->undefined) lines.push_back("#define " + cpp.macroDefinitionText(*m));
    std::sort(lines.begin(), lines.end());
    for (const auto& l : lines) out << l << '\n';
  }
  if (const int err = out.finish()) {
    std::cerr << "kcpp: cannot write " << (output.empty() ? "standard output" : output) << ": " << std::strerror(err)
              << "\n";
    return 1;
  }
  // The output is complete and closed. The engine's records are many small
  // blocks that the process gives back at once by ending here, rather than
  // one by one as they would be taken apart on return.
  std::cerr.flush();
  std::exit(cpp.nErrors() + cpp.lexerErrors() > 0 ? 1 : 0);
}
