// Utf8Stream: turns output that arrives in chunks into text. A character
// split across two chunks waits for its last bytes; a byte that cannot start
// or continue a character becomes U+FFFD.
#pragma once

#include <cstddef>
#include <string>

class Utf8Stream {
 public:
  std::u16string decode(const void* bytes, std::size_t count);
  // What is left at end of file (an unfinished character) as U+FFFD.
  std::u16string finish();

 private:
  std::string pending_;
};
