/*
 * Reads gdb's annotated output by recursive descent. At each token parse() looks for a keyword of
 * constructs_ and runs its reader, which answers false at the first piece that does not fit;
 * parse() then skips the rest of that line and goes on. Readers store results as they advance, so
 * a failed one can leave partial data behind, and parse() sets a construct's bit only when its
 * reader succeeds. The query methods turn the stored frames and breakpoint rows into arrays and
 * text.
 */
#include "buildrun/GdbAnnotationParser2.h"

#include <cstdint>
#include <cstdio>

#include "buildrun/RecordVariableValue.h"
#include "buildrun/SimpleVariableValue.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"

std::unique_ptr<GdbAnnotationParser> makeGdbAnnotationParser() { return std::make_unique<GdbAnnotationParser2>(); }

// Tried in this order: "error-begin" must come before its prefix "error".
const GdbAnnotationParser2::Construct GdbAnnotationParser2::constructs_[] = {
    {"pre-prompt", &GdbAnnotationParser2::readPrompt, ParsedPrompt},
    {"frame-begin", &GdbAnnotationParser2::readFrame, ParsedStackFrames},
    {"breakpoints-headers", &GdbAnnotationParser2::readBreakpointTable, ParsedBreakpoints},
    {"annotation-begin", nullptr, 0},
    {"annotation-end", nullptr, 0},
    {"starting", nullptr, 0},
    {"stopped", nullptr, 0},
    {"frames-invalid", nullptr, 0},
    {"error-begin", &GdbAnnotationParser2::readErrorBlock, 0},
    {"error", nullptr, 0},
};

GdbAnnotationParser2::~GdbAnnotationParser2() {
  while (StackFrame* frame = stackFrameList_.remove()) frame->recycle();
}

// Results of the previous parse stay readable until parse() is called.
void GdbAnnotationParser2::setString(std::string_view text) { scanner_.setText(text); }

void GdbAnnotationParser2::parse() {
  while (StackFrame* frame = stackFrameList_.remove()) frame->recycle();
  prompt_.clear();
  hasPrompt_ = false;
  parsed_ = 0;

  // Lets a run of failures log the whole buffer once: three bad lines in a row give one dump and
  // three skipped pieces. The next construct read well resets it.
  bool reported = false;
  while (!scanner_.isAtEnd()) {
    // Start every construct on a token so that a failure that read nothing
    // still skips text.
    scanner_.skipCharacters();
    bool matched = false;
    bool ok = false;
    for (const Construct& c : constructs_) {
      if (!scanner_.scanKeyword(c.keyword)) continue;
      matched = true;
      // A keyword without a reader counts as read, so known but unneeded annotations are not
      // logged as errors.
      ok = c.read ? (this->*c.read)() : true;
      if (ok) parsed_ |= c.bit;
      break;
    }
    if (matched && ok) {
      reported = false;
    } else {
      reportFailure(reported);
    }
  }
}

void GdbAnnotationParser2::reportFailure(bool& reported) {
  if (!reported) {
    HVLogLine("Gdb Annotation Parser: syntax error; parse buffer:");
    HVLogLine(std::string(scanner_.text()));
    HVLogLine("\tskipping:");
    reported = true;
  }
  std::string_view skipped = scanner_.scanRestUpToCharactersFromSet(newlineSet_);
  HVLog("\t(pos=%u) '%@'", static_cast<unsigned>(scanner_.scanLocation()), skipped);
}

bool GdbAnnotationParser2::readPrompt() {
  std::string_view line;
  if (!scanLine(line)) return false;
  // Stored before the closing keyword is checked: without that keyword prompt() still answers the
  // text, but the ParsedPrompt bit is not set for it.
  prompt_.assign(line.data(), line.size());
  hasPrompt_ = true;
  return scanner_.scanKeyword("prompt");
}

bool GdbAnnotationParser2::readFrame() {
  StackFrame* frame = StackFrame::object();
  // Appended before its body is read, so a frame that fails halfway stays in the list and is
  // recycled with the others.
  stackFrameList_.append(frame);
  return readFrameBody(*frame);
}

bool GdbAnnotationParser2::readFrameBody(StackFrame& frame) {
  int level = 0;
  if (!scanner_.scanInt(level)) return false;
  frame.setNumber(level);
  std::uint64_t address = 0;
  if (!scanner_.scanHexInt(address)) return false;
  frame.setAddress(address);
  scanner_.scanRestUpToCharactersFromSet(newlineSet_);

  std::string_view line;
  if (scanner_.scanKeyword("frame-address")) {
    if (!scanLine(line)) return false;
    // The results of these two scans are ignored, so the end mark and the word "in" may both be
    // absent.
    scanner_.scanKeyword("frame-address-end");
    scanner_.scanString("in");
  }

  if (!scanner_.scanKeyword("frame-function-name") || !scanLine(line)) return false;
  frame.setFunctionName(line);

  if (!scanner_.scanKeyword("frame-args") || !scanner_.scanString("(")) return false;
  if (!readArguments(frame.variableList())) return false;
  if (!scanner_.scanString(")")) return false;

  std::string_view file;
  int sourceLine = 0;
  if (scanner_.scanKeyword("frame-source-begin")) {
    if (!scanner_.scanString("at") || !scanner_.scanKeyword("frame-source-file") || !scanLine(file) ||
        !scanner_.scanKeyword("frame-source-file-end") || !scanner_.scanString(":") ||
        !scanner_.scanKeyword("frame-source-line") || !scanner_.scanInt(sourceLine) ||
        !scanner_.scanKeyword("frame-source-end"))
      return false;
  }

  std::string_view composite;
  if (scanner_.scanKeyword("source") && !scanLine(composite)) return false;

  if (!scanner_.scanKeyword("frame-end")) return false;
  // Set only after "frame-end", so a frame cut short keeps the number, address, function and
  // arguments read so far but gets no source from this text.
  frame.setSource(file, sourceLine);
  frame.setCompositeSourceInfo(composite);
  return true;
}

// A value after "arg-value" or "field-value": a structure when it opens with
// "{", else one line of text.
bool GdbAnnotationParser2::readValue(CheapList<VariableValue>& list, std::string_view name, bool canDereference) {
  if (scanner_.scanString("{")) {
    RecordVariableValue* record = RecordVariableValue::object();
    record->setVariableName(name, canDereference);
    // In the list before its fields are read, so a structure that fails partway keeps the fields
    // already found. readFields() calls back here for each field, which is how nested structures
    // are read.
    list.append(record);
    return readFields(record->variableList());
  }
  std::string_view value;
  if (!scanLine(value)) return false;
  // Taken from the pool only once the line has been read, so a failure leaves no object without a
  // list.
  SimpleVariableValue* simple = SimpleVariableValue::object();
  simple->setVariableWithValue(name, value, canDereference);
  list.append(simple);
  return true;
}

bool GdbAnnotationParser2::readArguments(CheapList<VariableValue>& list) {
  // An empty argument list is valid: the loop does not run and the caller finds the ")". The comma
  // is optional, since the next "arg-begin" decides whether to go on.
  while (scanner_.scanKeyword("arg-begin")) {
    std::string_view name, flags;
    if (!scanLine(name) || !scanner_.scanKeyword("arg-name-end") || !scanner_.scanString("=") ||
        !scanner_.scanKeyword("arg-value") || !scanLine(flags))
      return false;
    if (!readValue(list, name, flags == "*")) return false;
    if (!scanner_.scanKeyword("arg-end")) return false;
    scanner_.scanString(",");
  }
  return true;
}

bool GdbAnnotationParser2::readFields(CheapList<VariableValue>& list) {
  do {
    std::string_view flags, name;
    if (!scanner_.scanKeyword("field-begin") || !scanLine(flags) || !scanLine(name) ||
        !scanner_.scanKeyword("field-name-end") || !scanner_.scanString("=") ||
        !scanner_.scanKeyword("field-value"))
      return false;
    if (!readValue(list, name, flags == "*")) return false;
    if (!scanner_.scanKeyword("field-end")) return false;
    // The brace follows the last field's "field-end". In "{a = {b = 1}, c = 2}" the inner call
    // takes b and the first "}", then stops, because a's own "field-end" stands before the comma.
    // The outer call takes that comma, then c and the last "}". At least one field is required, so
    // "{}" fails.
    scanner_.scanString("}");
  } while (scanner_.scanString(","));
  return true;
}

bool GdbAnnotationParser2::readBreakpointTable() {
  // Headers are dropped at once, but the old rows stay until the new headers have been read and
  // "breakpoints-table" is found.
  breakpointFieldToHeadersDict_.clear();
  std::string_view column, text;
  while (scanner_.scanKeyword("field")) {
    if (!scanLine(column) || !scanLine(text)) return false;
    breakpointFieldToHeadersDict_.insert_or_assign(std::string(column), std::string(text));
  }
  if (!scanner_.scanKeyword("breakpoints-table")) return false;
  breakpointInfoDictsArray_.clear();

  while (scanner_.scanKeyword("record")) {
    breakpointInfoDictsArray_.emplace_back(HVDictionary());
    // The reference stays valid because no row is appended while this one is being filled.
    HVDictionary& row = breakpointInfoDictsArray_.back().dictionary();
    while (scanner_.scanKeyword("field")) {
      if (!scanLine(column)) return false;
      std::string value;
      // This column holds a block of several lines, so it cannot be read as a single line like the
      // others.
      if (column == "9") {
        if (!readCommandsBlock(value)) return false;
      } else {
        if (!scanLine(text)) return false;
        std::size_t end = text.size();
        while (end > 0 && text[end - 1] == ' ') --end;
        value.assign(text.data(), end);
      }
      // Joins value and header by column number: header field "1" with "Type" and record field "1"
      // with "breakpoint" give "Type" -> "breakpoint". A column without a header is read and
      // dropped.
      auto header = breakpointFieldToHeadersDict_.find(column);
      if (header != breakpointFieldToHeadersDict_.end()) row.insert_or_assign(header->second, HVValue(std::move(value)));
    }
  }
  return scanner_.scanKeyword("breakpoints-table-end");
}

bool GdbAnnotationParser2::readCommandsBlock(std::string& commands) {
  if (!scanner_.scanString("commands-start")) return false;
  std::string_view line;
  bool first = true;
  while (scanLine(line)) {
    // Two \x1a characters open a gdb annotation, so such a line ends the block too; it has been
    // consumed by then. Lines "silent" and "print x" give "silent\nprint x", with no newline at
    // the end.
    if (line == "commands-end" || line.starts_with("\x1a\x1a")) return true;
    if (!first) commands += '\n';
    commands.append(line.data(), line.size());
    first = false;
  }
  return false;
}

bool GdbAnnotationParser2::readErrorBlock() {
  std::string_view line;
  while (scanLine(line)) {
    // The literal is split because "e" is a hexadecimal digit and would otherwise become part of
    // the \x1a escape.
    if (line == "\x1a\x1a" "error") return true;
    // Sets the frames bit without adding a frame, so a caller can tell an empty stack from text
    // that said nothing about frames.
    if (line == "No stack.") parsed_ |= ParsedStackFrames;
  }
  return false;
}

const std::string* GdbAnnotationParser2::prompt() const { return hasPrompt_ ? &prompt_ : nullptr; }

void GdbAnnotationParser2::fillInStackFrameNumbers(HVArray& numbers, HVArray& functions, HVArray& arguments) {
  const StackFrame* first = stackFrameList_.firstNode();
  if (!first) return;
  // 64-bit so that an absurd first level cannot overflow the size.
  const std::int64_t wanted = static_cast<std::int64_t>(first->number()) +
                              static_cast<std::int64_t>(stackFrameList_.numberOfNodes());
  for (HVArray* array : {&numbers, &functions, &arguments}) {
    // Arrays only grow: a first level of 2 with three frames needs 5 entries, and longer arrays
    // keep their size and their other entries. With no frames the arrays are left untouched.
    if (wanted > static_cast<std::int64_t>(array->size())) array->resize(static_cast<std::size_t>(wanted), HVValue(""));
  }
  // Levels need not be contiguous: a frame whose level falls outside the
  // padded arrays is left out rather than written past their end.
  stackFrameList_.forEach([&](const StackFrame* frame) {
    const int level = frame->number();
    if (level < 0) return;
    const auto index = static_cast<std::size_t>(level);
    if (index >= numbers.size() || index >= functions.size() || index >= arguments.size()) return;
    numbers[index] = HVValue(level);
    functions[index] = HVValue(frame->functionName());
    arguments[index] = HVValue(makeArgumentsStringForFrame(*frame, -1));
  });
}

std::string GdbAnnotationParser2::makeArgumentsStringForFrame(const StackFrame& frame, int maxLevel) const {
  std::string out = "(";
  bool first = true;
  frame.variableList().forEach([&](const VariableValue* value) {
    if (!first) out += ", ";
    first = false;
    value->printValueToString(out, 0, maxLevel);
  });
  out += ')';
  return out;
}

// Not null even before the first table, when the array is empty. The pointer is to the member
// itself, so a later table changes what it shows.
const HVArray* GdbAnnotationParser2::breakpointArray() const { return &breakpointInfoDictsArray_; }

std::optional<std::string> GdbAnnotationParser2::debugBreakpointsString() const {
  return HVValue(breakpointInfoDictsArray_).description();
}

const std::vector<std::string>* GdbAnnotationParser2::stackFramesArray() {
  // The same vector is refilled on each call, so an earlier result changes too. A frame without
  // arguments can read "0: 0x2a40 main (a.c:12) ()", and two frames with 2 and 0 arguments end the
  // summary with "{2 0 }".
  stackFrames_.clear();
  std::string summary = HVFormat("Debug: %d frames; nodes in frames:{", stackFrameList_.numberOfNodes());
  stackFrameList_.forEach([&](const StackFrame* frame) {
    std::string line = HVFormat("%d: 0x%x %@", frame->number(), frame->address(), frame->functionName());
    if (!frame->sourceFile().empty()) line += HVFormat(" (%@:%d)", frame->sourceFile(), frame->sourceLine());
    if (!frame->compositeSourceInfo().empty()) line += HVFormat(" {%@}", frame->compositeSourceInfo());
    line += ' ';
    line += makeArgumentsStringForFrame(*frame, -1);
    stackFrames_.push_back(std::move(line));
    summary += HVFormat("%d ", frame->variableList().numberOfNodes());
  });
  summary += "}\n";
  std::fwrite(summary.data(), 1, summary.size(), stdout);
  std::fflush(stdout);
  return &stackFrames_;
}
