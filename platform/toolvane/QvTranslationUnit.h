// QvTranslationUnit: preprocesses and parses one source file with the
// project's flags and answers its records grouped by the file they lie in
// (the source and every header it read), with the diagnostics of each.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "toolvane/QvSymbolInfo.h"

struct QvFileRecords {
  std::vector<QvSymbolInfo> symbols;
  std::vector<int> parents;  // index into symbols, -1 for none
  std::vector<QvIndexError> errors;
};

struct QvCompileFlags {
  std::vector<std::string> includeDirs;
  std::vector<std::string> defines;   // "NAME" or "NAME=VALUE"
  std::vector<std::string> undefines;
  // Parses "-I dir", "-Idir", "-D...", "-U...", quoted words; the rest is ignored.
  static QvCompileFlags parse(const std::string& flags);
  // The host compiler's header directories and predefined macros (asked of
  // "cc" once per process; empty when there is none), which every unit
  // gets after its own.
  static const QvCompileFlags& system();
};

class QvPathCache;

class QvTranslationUnit {
 public:
  // The parser's language for a file name: 0 Objective-C, 1 C, 2 C++, 3 Objective-C++.
  static int languageForFile(const std::string& path);
  // Runs over the file; files read and records land in the answer. A file
  // that cannot be read gives one error record for it.
  // Paths are resolved through cache when one is given.
  static std::map<std::string, QvFileRecords> index(const std::string& path, const QvCompileFlags& flags,
                                                    QvPathCache* cache = nullptr);
};
