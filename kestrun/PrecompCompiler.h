// Builds one precompiled-header image from a header: sets up a preprocessor
// engine in precompiling mode with the given search paths and macros and
// runs the writer. The compiler's -precomp mode and the tests call it.
#pragma once

#include "kestrun/Token.h"

#include <ostream>
#include <string>
#include <vector>

namespace kestrun {

class PrecompCompiler {
 public:
  std::string header;
  std::string output;
  std::vector<std::string> headerDirs;     // -I, searched first
  std::vector<std::string> frameworkDirs;  // -F
  std::vector<std::string> defines;        // -D: "NAME" or "NAME=text"
  std::vector<std::string> undefines;      // -U
  bool defaultDirs = true;                 // then the system's header directories
  ByteOrder order = hostByteOrder();

  // Reads "-precomp <header> -o <image>" and the -I, -F, -D, -U flags
  // (each value attached or as the next argument); other flags are
  // ignored as a compiler would for this mode. False with a message on
  // a missing value or header.
  bool parseArguments(const std::vector<std::string>& args, std::string& message);

  // Writes the image into memory; false when the header had errors.
  bool build(std::string& image, std::ostream& diag) const;
  // Writes the image to output (through a temporary file renamed into
  // place, so that a failed build leaves no usable image behind).
  // Returns 0, or 1 after writing the reason to diag.
  int run(std::ostream& diag) const;
};

}  // namespace kestrun
