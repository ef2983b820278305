// Fuzz target: any text handed to the gdb annotation parser is read to its
// end without a crash, and its results can be read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "buildrun/GdbAnnotationParser2.h"
#include "plinthar/HVLog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static GdbAnnotationParser2 parser;
  // Syntax reports log the whole text: keep them out of the fuzzer's output.
  static const bool quiet = (HVSetLogSink([](const std::string&) {}), true);
  (void)quiet;
  parser.setString(std::string_view(reinterpret_cast<const char*>(data), size));
  parser.parse();
  // The arrays are padded up to the first level: a huge first level is a
  // huge (legitimate) allocation, not a fault worth reporting here.
  const StackFrame* first = parser.stackFrameList().firstNode();
  if (first && first->number() < 100000) {
    HVArray numbers, functions, arguments;
    parser.fillInStackFrameNumbers(numbers, functions, arguments);
  }
  parser.stackFrameList().forEach([](const StackFrame* f) { (void)f->functionName().size(); });
  (void)parser.debugBreakpointsString();
  return 0;
}
