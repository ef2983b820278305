// proseflat: writes the plain text of a rich-text file to standard output,
// keeping its lines, so that Juxtal compares rich text by its text. Any
// other file is written as it reads as text. Exit status 0 when the file was
// read, 1 when it could not be, 2 on wrong arguments.
#include <cstdio>
#include <cstring>
#include <string>

#include "plinthar/HVCheckedOutput.h"

#include "juxtal/JuxtalText.h"
#include "juxtal/RichTextReader.h"
#include "plinthar/HVToolUsage.h"

int main(int argc, char** argv) {
  const HVToolUsage usage("proseflat", "usage: proseflat file\n", 2);
  if (const auto status = usage.check(argc, argv)) return *status;
  if (argc != 2) return usage.error();
  const std::optional<std::string> bytes = juxtal::readFileBytes(argv[1]);
  if (!bytes) return 1;
  const std::string out = juxtal::isRichText(*bytes) ? juxtal::utf8FromText(juxtal::plainTextOfRichText(*bytes))
                                                     : juxtal::utf8FromText(juxtal::decodeText(*bytes));
  // Written at once and checked: output lost on a full disk is an error.
  HVCheckedOutput stdoutStream(1);
  stdoutStream << out;
  if (const int err = stdoutStream.finish()) {
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", "proseflat", std::strerror(err));
    return 1;
  }
  return 0;
}
