// toolvane-dump: indexes one file with the server's parser and prints its
// records, one a line (kind word, name, file:line:column-line:column,
// parent). For checking the indexer against real code.
#include <cstdio>
#include <iostream>

#include "toolvane/QvTranslationUnit.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: toolvane-dump file [flags...]\n";
    return 2;
  }
  std::string flags;
  for (int i = 2; i < argc; ++i) flags += std::string(argv[i]) + " ";
  auto files = QvTranslationUnit::index(argv[1], QvCompileFlags::parse(flags));
  int errors = 0;
  for (const auto& [file, recs] : files) {
    for (size_t i = 0; i < recs.symbols.size(); ++i) {
      const auto& s = recs.symbols[i];
      std::printf("%08x %s %s:%d:%d-%d:%d %d\n", s.type, s.name.c_str(), file.c_str(), s.startLine, s.startColumn,
                  s.endLine, s.endColumn, recs.parents[i]);
    }
    for (const auto& e : recs.errors) {
      std::printf("%s %s:%d: %s\n", e.severity == 2 ? "error" : "warning", file.c_str(), e.startLine,
                  e.message.c_str());
      errors += e.severity == 2;
    }
  }
  return errors ? 1 : 0;
}
