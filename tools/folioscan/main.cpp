// folioscan: tells which symbols of a Mach-O executable lie on given pages
// of the file, for the host's architecture or those named with -arch.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "FatFile.h"
#include "MachImage.h"
#include "PageReport.h"
#include "plinthar/HVArchitecture.h"
#include "plinthar/HVCheckedOutput.h"
#include "plinthar/HVToolUsage.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the leading digits and ignores what follows, so "1x" is page 1. A number too large for
// long long becomes LLONG_MAX, which reportPage then calls past the end.
long long pageNumber(const char* text) {
  errno = 0;
  long long n = std::strtoll(text, nullptr, 10);
  return errno == ERANGE ? LLONG_MAX : n;
}

// One requested architecture and the slice found for it. The header is a view into the mapped
// file, so it must not be used after munmap.
struct Choice {
  std::string name;
  std::span<const std::uint8_t> header;
  bool found = false;
};

}  // namespace

int main(int argc, char** argv) {
  const char* program = argv[0] ? argv[0] : "folioscan";
  const char* file = nullptr;
  std::vector<long long> pages;
  std::vector<std::string> archNames;
  bool usageError = false;
  const HVToolUsage usage(program, std::string("usage: ") + program + "  file [[-arch <arch_flag>] ...] page_list\n", 1);
  // A value from check ends the run with that exit status; without one, parsing goes on below.
  if (const auto status = usage.check(argc, argv, {"-arch"})) return *status;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-arch") {
      if (i + 1 >= argc) {
        usageError = true;
        break;
      }
      // The name is taken here so that the loop doesn't see it as a file or a page.
      archNames.push_back(argv[++i]);
    } else if (isDigit(arg[0])) {
      pages.push_back(pageNumber(argv[i]));
    } else {
      // A later name replaces an earlier one, so options, pages and the file may come in any
      // order.
      file = argv[i];
    }
  }
  if (usageError || !file || pages.empty()) {
    std::fprintf(stderr, "usage: %s  file [[-arch <arch_flag>] ...] page_list\n", program);
    return 1;
  }

  int fd = open(file, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(file);
    return 1;
  }
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of 0, and a directory has no bytes to map. Both take the same path as a
  // failed mmap.
  void* mapped = S_ISREG(st.st_mode) && size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (mapped == MAP_FAILED) {
    std::printf("Could not map file %s.\n", file);
    return 1;
  }
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(mapped), size);
  const FatFile fat(bytes);
  int status = 0;
  std::string out;

  std::vector<Choice> choices;
  std::vector<const HVArchInfo*> archs;
  if (archNames.empty()) {
    archs.push_back(HVArchInfo::local());
    if (!archs.back()) std::fprintf(stderr, "Unknown architecture : %s\n", "(this host)");
  } else {
    for (const std::string& name : archNames) {
      archs.push_back(HVArchInfo::named(name));
      if (!archs.back()) std::fprintf(stderr, "Unknown architecture : %s\n", name.c_str());
    }
  }
  // All slices are looked up before the first image is read. An unknown architecture keeps its
  // null entry, so archs and archNames stay in step by index.
  for (std::size_t i = 0; i < archs.size(); ++i) {
    Choice choice;
    choice.name = archNames.empty() ? (archs[i] ? archs[i]->name : "") : archNames[i];
    if (archs[i]) {
      std::string error;
      switch (fat.headerFor(*archs[i], choice.header, error)) {
        case FatFile::Result::Found: choice.found = true; break;
        // An architecture that isn't in the file is reported but leaves the exit status at 0; only
        // a malformed file sets it to 1.
        case FatFile::Result::NotFound:
          std::fprintf(stderr, "Architecture %s not found in file.\n", choice.name.c_str());
          break;
        case FatFile::Result::Malformed:
          std::fprintf(stderr, "Malformed file %s: %s.\n", file, error.c_str());
          status = 1;
          break;
      }
    }
    choices.push_back(choice);
  }

  const std::uint64_t pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  for (const Choice& choice : choices) {
    if (!choice.found) continue;
    MachImage image;
    std::string error;
    switch (image.read(choice.header, error)) {
      case MachImage::Result::Malformed:
        std::fprintf(stderr, "Malformed file %s: %s.\n", file, error.c_str());
        status = 1;
        // Inside the switch, continue goes on with the next choice, so one bad slice doesn't stop
        // the others.
        continue;
      case MachImage::Result::NoSymbolTable:
        out += "No symbol table found!\n";
        continue;
      case MachImage::Result::Ok: break;
    }
    // The heading depends on how many architectures were asked for, not how many were found: of
    // two names with one unknown, the other still gets its heading.
    if (archNames.size() > 1) out += "\nFor architecture " + choice.name + ":\n";
    for (long long page : pages) out += reportPage(page, pageSize, image);
  }
  // Nothing below needs the mapping, since the report in out is a string of its own.
  munmap(mapped, size);
  // The report is written at once and checked: a full disk is an error.
  HVCheckedOutput stdoutStream(1);
  stdoutStream << out;
  if (const int err = stdoutStream.finish()) {
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(err));
    return 1;
  }
  return status;
}
