// freshlist: prints which of the listed files changed since a reference file
// was written for a given build type. Makefiles use it to find the sources
// to rebuild; when the reference file belongs to another build type, every
// file is listed.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plinthar/HVCheckedOutput.h"
#include "plinthar/HVToolUsage.h"

namespace {

// The first line of the file without its line feed; false when the file
// cannot be read or is empty.
bool firstLine(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  return any;
}

bool directoryChanged(const std::string& path, time_t reference) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return true;
  bool changed = false;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string child = path + "/" + name;
    struct stat st {};
    if (lstat(child.c_str(), &st) != 0 || st.st_mtime > reference ||
        (S_ISDIR(st.st_mode) && directoryChanged(child, reference))) {
      changed = true;
      break;
    }
  }
  closedir(dir);
  return changed;
}

bool fileChanged(const std::string& path, time_t reference) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return true;
  if (st.st_mtime > reference) return true;
  return S_ISDIR(st.st_mode) && directoryChanged(path, reference);
}

// Whether the reference file was written for this build type; gives its
// modification time when so.
bool referenceMatches(const char* referencePath, const std::string& buildType, time_t& mtime) {
  std::FILE* f = std::fopen(referencePath, "r");
  if (!f) return false;
  std::string line;
  bool haveLine = firstLine(f, line);
  std::fclose(f);
  if (buildType.empty() || !haveLine || line != buildType) return false;
  struct stat st {};
  if (stat(referencePath, &st) != 0) return false;
  mtime = st.st_mtime;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argv[0] ? argv[0] : "freshlist";
  const HVToolUsage usage(program,
                          "Usage: " + program + " <referenceFile> <buildtype> [file1 ... fileN]\n"
                          "          (note: <referenceFile> must contain <buildtype> for no changes to be identified)\n",
                          1);
  if (const auto status = usage.check(argc, argv)) return *status;
  if (argc < 2) return usage.error();
  std::string out;
  if (argc >= 4) {
    time_t reference = 0;
    bool checkTimes = referenceMatches(argv[1], argv[2], reference);
    for (int i = 3; i < argc; ++i) {
      if (!checkTimes || fileChanged(argv[i], reference)) {
        out += argv[i];
        out += ' ';
      }
    }
  }
  out += '\n';
  // Written at once and checked: output lost on a full disk is an error.
  HVCheckedOutput stdoutStream(1);
  stdoutStream << out;
  if (const int err = stdoutStream.finish()) {
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", "freshlist", std::strerror(err));
    return 1;
  }
  return 0;
}
