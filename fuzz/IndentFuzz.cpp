// The indentation engine over arbitrary text: every line gets an answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/IndentEngine.h"

// Turns each byte into one UTF-16 unit and asks for the indent line by line, discarding the
// answers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i) text.push_back(data[i] == 0xFF ? u'\u00e9' : static_cast<char16_t>(data[i]));
  StringIndentText source(text);
  IndentEngine engine(source, IndentParameters{});
  int lines = source.lineOf(static_cast<long>(text.size()));
  // Goes one line past the one holding the text's end.
  for (int line = 1; line <= lines + 1; ++line) (void)engine.getIndentForLine(line);
  return 0;
}
