// GdbAnnotationParser: reads the annotation text that gdb prints for the
// debugger session: the prompt, stack frames with their arguments, and the
// breakpoint table. One parser per session, reused for every piece of text;
// the stack and breakpoint managers read its results. This base holds the
// shared state and answers nothing; makeGdbAnnotationParser() makes the
// parser in use (GdbAnnotationParser2).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "buildrun/AnnotationScanner.h"
#include "plinthar/HVValue.h"

class GdbAnnotationParser {
 public:
  enum : unsigned { ParsedPrompt = 1, ParsedStackFrames = 2, ParsedBreakpoints = 4 };

  GdbAnnotationParser(const GdbAnnotationParser&) = delete;
  GdbAnnotationParser& operator=(const GdbAnnotationParser&) = delete;
  virtual ~GdbAnnotationParser() = default;

  // The text for the next parse().
  virtual void setString(std::string_view text);
  virtual void parse();
  // Result bits of the last parse().
  bool parsedPrompt() const { return (parsed_ & ParsedPrompt) != 0; }
  bool parsedStackFrames() const { return (parsed_ & ParsedStackFrames) != 0; }
  bool parsedBreakpoints() const { return (parsed_ & ParsedBreakpoints) != 0; }
  unsigned parsed() const { return parsed_; }

  // The prompt of the last parse(), or null.
  virtual const std::string* prompt() const;
  // Parallel arrays indexed by frame level: level number, function name and
  // argument text "(...)"; levels without a frame hold "".
  virtual void fillInStackFrameNumbers(HVArray& numbers, HVArray& functions, HVArray& arguments);
  // The row dictionaries (header -> value) of the last breakpoint table, or
  // null.
  virtual const HVArray* breakpointArray() const;
  virtual std::optional<std::string> debugBreakpointsString() const;
  // A dump of the frames for debugging; also written to standard output.
  virtual const std::vector<std::string>* stackFramesArray();

 protected:
  GdbAnnotationParser();

  AnnotationScanner scanner_;
  AnnotationCharacterSet whitespaceSet_;
  AnnotationCharacterSet newlineSet_;
  unsigned parsed_ = 0;
  std::string prompt_;
  bool hasPrompt_ = false;
  std::vector<std::string> stackFrames_;
};

// A new parser of the kind the debugger session uses.
std::unique_ptr<GdbAnnotationParser> makeGdbAnnotationParser();
