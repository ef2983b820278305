// Fuzz target: any source text and position given to fix-and-go's method
// finder either gives a reason or a method that lies inside the text, whose
// class is an identifier, and an overlay source that holds that method.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "buildrun/InjectionMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  long position = data[0] | data[1] << 8;
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  InjectionMethod m;
  std::string error = InjectionMgr::methodAtPosition(text, position, &m);
  if (!error.empty()) return 0;
  if (m.start < 0 || m.length <= 0 || static_cast<std::size_t>(m.start + m.length) > text.size()) std::abort();
  if (text.compare(static_cast<std::size_t>(m.start), static_cast<std::size_t>(m.length), m.text) != 0) std::abort();
  if (m.className.empty() || std::isdigit(static_cast<unsigned char>(m.className[0]))) std::abort();
  for (unsigned char c : m.className)
    if (!std::isalnum(c) && c != '_') std::abort();
  std::string name;
  std::string source = InjectionMgr::updateCodeForPosition(text, position, "/p/x.m", &name, &error);
  if (!error.empty() || source.find(m.text) == std::string::npos || name.find('/') != std::string::npos) std::abort();
  return 0;
}
