// GdbAnnotationParser2: the annotation parser the debugger session uses.
// Frames and values come from pools and are recycled at the start of every
// parse, so repeated stops allocate nothing once the pools have grown. The
// last breakpoint table is kept until a new one arrives.
#pragma once

#include <map>
#include <string>

#include "buildrun/CheapList.h"
#include "buildrun/GdbAnnotationParser.h"
#include "buildrun/StackFrame.h"

class GdbAnnotationParser2 : public GdbAnnotationParser {
 public:
  GdbAnnotationParser2() = default;
  ~GdbAnnotationParser2() override;

  void setString(std::string_view text) override;
  void parse() override;
  const std::string* prompt() const override;
  void fillInStackFrameNumbers(HVArray& numbers, HVArray& functions, HVArray& arguments) override;
  const HVArray* breakpointArray() const override;
  std::optional<std::string> debugBreakpointsString() const override;
  const std::vector<std::string>* stackFramesArray() override;

  // "(" + every argument of frame, separated by ", ", + ")"; structures
  // deeper than maxLevel print as "..." (no limit when maxLevel <= 0).
  std::string makeArgumentsStringForFrame(const StackFrame& frame, int maxLevel) const;

  // The frames of the last parse, in the order gdb printed them.
  const CheapList<StackFrame>& stackFrameList() const { return stackFrameList_; }

 private:
  struct Construct {
    const char* keyword;
    bool (GdbAnnotationParser2::*read)();  // null: the keyword is ignored
    unsigned bit;
  };
  static const Construct constructs_[];

  bool readPrompt();
  bool readFrame();
  bool readFrameBody(StackFrame& frame);
  bool readArguments(CheapList<VariableValue>& list);
  bool readValue(CheapList<VariableValue>& list, std::string_view name, bool canDereference);
  bool readFields(CheapList<VariableValue>& list);
  bool readBreakpointTable();
  bool readCommandsBlock(std::string& commands);
  bool readErrorBlock();
  bool scanLine(std::string_view& line) { return scanner_.scanUpToCharactersFromSet(newlineSet_, line); }
  void reportFailure(bool& reported);

  CheapList<StackFrame> stackFrameList_;
  std::map<std::string, std::string, std::less<>> breakpointFieldToHeadersDict_;
  HVArray breakpointInfoDictsArray_;
};
