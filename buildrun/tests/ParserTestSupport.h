// Helpers shared by the annotation parser tests: fixtures from tests/data,
// a parser whose log lines are kept, and a spelled-out annotation keyword.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "buildrun/GdbAnnotationParser2.h"
#include "plinthar/HVLog.h"
#include "testsupport/HVTestLog.h"

inline std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(BW_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The two 0x1A bytes that open an annotation, then its name.
inline std::string K(std::string_view name) { return "\x1a\x1a" + std::string(name); }

// A parser whose parses keep the system log lines they write.
class LoggingParser : public GdbAnnotationParser2 {
 public:
  std::vector<std::string> lines;
  void parseText(std::string_view text) {
    lines.clear();
    HVTestLogCapture log;
    setString(text);
    parse();
    log.stop();
    // The log ends every line with a newline; the lines are kept without it.
    for (const std::string& line : log.lines)
      lines.push_back(line.ends_with('\n') ? line.substr(0, line.size() - 1) : line);
  }
  std::vector<const StackFrame*> frames() const {
    std::vector<const StackFrame*> out;
    stackFrameList().forEach([&](const StackFrame* f) { out.push_back(f); });
    return out;
  }
};

// One frame in the annotation grammar, with simple arguments given as
// "name=value" texts.
inline std::string frameText(int level, std::string_view function, std::vector<std::string> args = {},
                             std::string_view file = "", int line = 0) {
  std::string s = K("frame-begin") + " " + std::to_string(level) + " 0x401000\n" + K("frame-function-name") + "\n" +
                  std::string(function) + "\n" + K("frame-args") + "\n (\n";
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto eq = args[i].find('=');
    s += K("arg-begin") + "\n" + args[i].substr(0, eq) + "\n" + K("arg-name-end") + "\n=\n" + K("arg-value") +
         " -\n" + args[i].substr(eq + 1) + "\n" + K("arg-end") + "\n";
    if (i + 1 < args.size()) s += ", \n";
  }
  s += ")\n";
  if (!file.empty())
    s += K("frame-source-begin") + "\n at \n" + K("frame-source-file") + "\n" + std::string(file) + "\n" +
         K("frame-source-file-end") + "\n:\n" + K("frame-source-line") + "\n" + std::to_string(line) + "\n" +
         K("frame-source-end") + "\n";
  s += K("frame-end") + "\n";
  return s;
}
