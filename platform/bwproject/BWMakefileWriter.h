// BWMakefileWriter: the files generated from a project description: a GNU
// makefile per project (subprojects get theirs in their own directories)
// and, for types that keep one, the icon header. The FileWriter tool runs
// it for the project save thread; tests call it directly.
//
// The makefile builds with $(CC)/$(CXX), by default the compiler driver
// (hvcc, hvc++) in BW_BIN when it is there, else gcc/g++; serves the
// targets of the type ("all"/"app", "debug", "profile", "install",
// "clean") and the architecture variables of the build command line
// (TARGET_ARCHS, else RC_ARCHS); reads Makefile.preamble first and
// Makefile.postamble last when they exist.
#pragma once

#include <string>

class BWProject;

class BWMakefileWriter {
 public:
  // binDir: the directory of the suite's programs, written as the default
  // of BW_BIN (where hvcc and hvc++ are looked for when make runs).
  explicit BWMakefileWriter(std::string binDir) : binDir_(std::move(binDir)) {}

  // The makefile text of one project; empty with *error set when the
  // project cannot be built by a makefile (unknown type, a value that
  // does not check).
  std::string makefileText(BWProject& project, std::string* error) const;
  // Writes the project's makefile at path (atomically), then the
  // "Makefile" of every subproject that keeps one, in its directory.
  bool writeMakefiles(BWProject& project, const std::string& path, std::string* error) const;
  // The icon header: the application icon and document icons of the
  // "halvane" system as C string constants.
  std::string iconHeaderText(BWProject& project) const;
  bool writeIconHeader(BWProject& project, const std::string& path, std::string* error) const;

 private:
  std::string binDir_;
};
