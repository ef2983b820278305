// newer: succeeds (exit status 0) when a test file is more recent than every
// listed file, looking into listed directories recursively. Makefiles use it
// to decide whether a stamp file is out of date.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include "plinthar/HVToolUsage.h"

namespace {

bool onlyHeaders = false;
bool verbose = false;
bool silent = false;

const char* const kUsage =
      "usage:  newer [options] test-file file1 ...\n"
      "action:\n"
      "  Succeeds if test-file is more recent than all listed files.\n"
      "  If a file is a directory, succeeds only if test-file is\n"
      "  more recent than all files in the directory as well\n"
      "options:\n"
      "  -h  only compare with header files and makefiles\n"
      "      (if file1 matches \"*-headers\" then -h is assumed)\n"
      "  -v  verbose (report file which is newer)\n"
      "  -s  silent (don't report nonexistent files)\n";

[[noreturn]] void usage() { std::exit(HVToolUsage("newer", kUsage, 2).error()); }

std::string baseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Judged on the last path component, so that the headers and makefiles
// found while walking a directory count as well as the listed ones.
bool isHeader(const std::string& path) {
  std::string name = baseName(path);
  std::size_t dot = name.rfind('.');
  return dot != std::string::npos && name.compare(dot + 1, std::string::npos, "h") == 0;
}

bool isMakefile(const std::string& path) { return baseName(path).starts_with("Makefile"); }

bool newer(const std::string& test, const std::string& file) {
  bool counts = !onlyHeaders || isHeader(file) || isMakefile(file);
  struct stat testStat {}, fileStat {};
  if (stat(test.c_str(), &testStat) != 0) {
    if (!silent) std::fprintf(stderr, "%s does not exist\n", test.c_str());
    return false;
  }
  if (stat(file.c_str(), &fileStat) != 0) {
    // Only a missing file is an answer; any other failure (a path too long,
    // no permission) is trouble.
    if (errno != ENOENT && errno != ENOTDIR) {
      std::fprintf(stderr, "newer: error: cannot stat file \"%s\" (%s)\n", file.c_str(), std::strerror(errno));
      std::exit(2);
    }
    if (!silent) std::fprintf(stderr, "%s does not exist\n", file.c_str());
    return false;
  }
  if (S_ISDIR(fileStat.st_mode)) {
    DIR* dir = opendir(file.c_str());
    if (!dir) {
      std::fprintf(stderr, "newer: error: cannot stat file \"%s\"\n", file.c_str());
      std::exit(2);
    }
    bool answer = true;
    while (struct dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      if (!newer(test, file + "/" + entry->d_name)) {
        answer = false;
        break;
      }
    }
    closedir(dir);
    return answer;
  }
  if (!counts) return true;
  if (fileStat.st_mtime < testStat.st_mtime) return true;
  if (verbose) std::fprintf(stderr, "%s is not newer than %s\n", test.c_str(), file.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // "-h" is an option of its own here: only "--help" asks for the usage.
  if (argc == 2 && HVToolUsage::isHelp(argv[1], false)) return HVToolUsage("newer", kUsage, 2).help();
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    switch (argv[i][1]) {
      case 's': silent = true; break;
      case 'h': onlyHeaders = true; break;
      case 'v': verbose = true; break;
      default: usage();
    }
  }
  if (argc - i < 2) usage();
  std::string test = argv[i];
  std::size_t dash = test.rfind('-');
  if (dash != std::string::npos && test.compare(dash, std::string::npos, "-headers") == 0) onlyHeaders = true;
  for (int f = i + 1; f < argc; ++f) {
    if (!newer(test, argv[f])) return 1;
  }
  if (verbose) std::printf("%s is newer than %s\n", test.c_str(), argv[i + 1]);
  return 0;
}
