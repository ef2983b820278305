/*
 * These are the std::string operations on paths, built on the HVPath functions. The expansion with
 * one argument passes environmentLookup to the one with two, which does all the work by rewriting
 * a copy until no expandable dollar sign is left.
 */
#include "core/BWStringExtras.h"

#include <cctype>
#include <cstdlib>

#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"

namespace {
// A variable that names itself would otherwise expand for ever.
constexpr int kMaxExpansions = 1000;

const char* environmentLookup(const char* name) { return std::getenv(name); }
}  // namespace

// The extension is given without its dot, and case matters.
bool hasPathExtension(const std::string& path, const std::string& extension) {
  return HVPathExtension(path) == extension;
}

bool hasTildeInPath(const std::string& path) { return !path.empty() && path[0] == '~'; }

std::string stringByReplacingPathExtensionWith(const std::string& path, const std::string& extension) {
  return HVPathByAppendingExtension(HVPathByDeletingExtension(path), extension);
}

std::string stringByExpandingEnvironmentVariables(const std::string& s) {
  return stringByExpandingEnvironmentVariables(s, environmentLookup);
}

std::string stringByExpandingEnvironmentVariables(const std::string& s, const char* (*lookup)(const char*)) {
  std::string out = s;
  for (int expansions = 0;; ++expansions) {
    std::size_t dollar = out.find('$');
    // Also guarantees that the character after the dollar sign exists before it is read below.
    if (dollar == std::string::npos || out.size() - dollar - 1 < 2) return out;
    if (expansions == kMaxExpansions) {
      HVLog("stringByExpandingEnvironmentVariables: gave up after %d expansions of %@", kMaxExpansions, s);
      return out;
    }
    char open = out[dollar + 1];
    // A zero close marks a bare name, which has no closing character.
    char close = open == '(' ? ')' : open == '{' ? '}' : open == '%' ? '%' : '\0';
    std::string name;
    std::size_t end;  // one past the text to replace
    if (close) {
      std::size_t closing = out.find(close, dollar + 2);
      if (closing == std::string::npos) {
        HVLog("stringByExpaningEnvironmentVariablies: Malformed environment string: %@", s);
        // Returns the original string, dropping expansions already made.
        return s;
      }
      // In "a$(X)b" the dollar is at 1 and the closing bracket at 4, so the name is the one
      // character at 3 and end is 5.
      name = out.substr(dollar + 2, closing - dollar - 2);
      end = closing + 1;
    } else {
      end = dollar + 1;
      while (end < out.size() && std::isalnum(static_cast<unsigned char>(out[end]))) ++end;
      name = out.substr(dollar + 1, end - dollar - 1);
    }
    const char* value = lookup(name.c_str());
    // An unset variable is replaced by nothing. The next search starts from the beginning, so
    // dollar signs inside the value are expanded too.
    out.replace(dollar, end - dollar, value ? value : "");
  }
}

bool isEditableFile(const std::string& path) {
  static const char* const extensions[] = {"m",     "h",       "c",    "M",   "C",   "cc",   "H",
                                           "cxx",   "hxx",     "table", "project", "psw", "pswm", "l",
                                           "y",     "java",    "html", "rtf", "rtfd"};
  std::string ext = HVPathExtension(path);
  // The comparison is case-sensitive, so "c" and "C" are separate entries.
  for (const char* e : extensions)
    if (ext == e) return true;
  return path == "Makefile" || path == "Makefile.preamble" || path == "Makefile.postamble";
}
