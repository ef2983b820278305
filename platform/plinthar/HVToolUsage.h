// HVToolUsage: how the command-line programs answer for their options. A
// request for the usage ("-h" or "--help") prints it on standard output and
// ends with status 0; an option the program does not define prints it on
// standard error and ends with the program's own status for wrong usage.
// Header-only, so that the programs without other dependencies can use it.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

class HVToolUsage {
 public:
  // `text` is the program's usage, ending in a line feed; `status` the exit
  // status it gives for wrong usage.
  HVToolUsage(std::string program, std::string text, int status)
      : program_(std::move(program)), text_(std::move(text)), status_(status) {}

  // "--help", and "-h" unless the program gives "-h" a meaning of its own.
  static bool isHelp(std::string_view arg, bool dashH = true) { return arg == "--help" || (dashH && arg == "-h"); }
  // A word that reads as an option: begins with "-" and is not "-" alone
  // (standard input, for programs that take it).
  static bool looksLikeOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

  // The usage on standard output; the exit status (1 when it could not be
  // written).
  int help() const {
    const bool written = std::fwrite(text_.data(), 1, text_.size(), stdout) == text_.size() && std::fflush(stdout) == 0;
    return written ? 0 : 1;
  }
  // The complaint (if any) and the usage on standard error; the exit status
  // for wrong usage.
  int error(std::string_view complaint = {}) const {
    if (!complaint.empty())
      std::fprintf(stderr, "%s: %.*s\n", program_.c_str(), static_cast<int>(complaint.size()), complaint.data());
    std::fwrite(text_.data(), 1, text_.size(), stderr);
    return status_;
  }
  int unknownOption(std::string_view option) const { return error("unknown option " + std::string(option)); }

  // For programs that take only operands (and perhaps a few options, listed
  // in `defined`): checks every argument. Answers nothing when the program
  // may go on, else the status to exit with (after the usage was printed).
  // "-" alone is an operand; a file whose name begins with "-" is named "./-x".
  std::optional<int> check(int argc, const char* const* argv, std::initializer_list<std::string_view> defined = {},
                           bool dashH = true) const {
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (isHelp(arg, dashH)) return help();
      if (!looksLikeOption(arg)) continue;
      bool known = false;
      for (std::string_view d : defined) known |= arg == d;
      if (!known) return unknownOption(arg);
    }
    return std::nullopt;
  }

 private:
  std::string program_;
  std::string text_;
  int status_;
};
