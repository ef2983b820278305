// FileWriter: writes the files generated from a project description, for
// the project save thread and for anyone building a project by hand:
//
//   FileWriter -project <BW.project> [-makefile <path>] [-iconheader <path>]
//
// Exit status 0 when every file asked for was written, 1 otherwise (with
// the reason on standard error), 2 for a bad command line.

#include <cstdio>
#include <string>
#include <unistd.h>

#include "bwproject/BWMakefileWriter.h"
#include "bwproject/BWProject.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"

namespace {

const char* kUsage = "usage: FileWriter -project <BW.project> [-makefile <path>] [-iconheader <path>]\n";

// The directory of this program: the suite's programs, hvcc among them,
// live beside it.
std::string ownDirectory(const char* argv0) {
  std::string self = HVProcessInfo::processInfo().executablePath();
  if (self.empty()) self = HVResolvingSymlinksInPath(argv0);
  return HVPathByDeletingLastComponent(self);
}

}  // namespace

int main(int argc, char** argv) {
  std::string projectFile, makefile, iconHeader;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string* slot = a == "-project" ? &projectFile : a == "-makefile" ? &makefile : a == "-iconheader" ? &iconHeader : nullptr;
    if (!slot || i + 1 >= argc || !slot->empty()) {
      std::fprintf(stderr, "FileWriter: %s %s\n%s", slot ? "missing or repeated value for" : "unknown argument",
                   a.c_str(), kUsage);
      return 2;
    }
    *slot = argv[++i];
  }
  if (projectFile.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string error;
  auto project = BWProject::parse(projectFile, &error);
  if (!project) {
    std::fprintf(stderr, "FileWriter: %s\n", error.c_str());
    return 1;
  }
  BWMakefileWriter writer(ownDirectory(argv[0]));
  if (!makefile.empty() && !writer.writeMakefiles(*project, makefile, &error)) {
    std::fprintf(stderr, "FileWriter: %s\n", error.c_str());
    return 1;
  }
  if (!iconHeader.empty() && !writer.writeIconHeader(*project, iconHeader, &error)) {
    std::fprintf(stderr, "FileWriter: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
