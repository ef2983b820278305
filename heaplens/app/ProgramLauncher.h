// Starting a program under inspection: the program runs from its path with
// its argument vector as given (no command interpreter in between), in the
// environment of Heaplens plus the allocation library in LD_PRELOAD,
// appended to a value already there.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Where libHeaplens.so is: beside the application, in the build's lib/
// directory, or installed; empty when it is nowhere.
std::string HeaplensLibraryPath();

// The environment for the program: `environment` with LD_PRELOAD set to
// the library, or the existing value followed by ":" and the library.
std::vector<std::string> HeaplensLaunchEnvironment(const std::vector<std::string>& environment,
                                                   const std::string& library);

// The program of an application bundle ("X.app": the executable its
// information names, else X.app/X); other paths as they are.
std::string HeaplensProgramPath(const std::string& path);

// Starts the program in the background; a name without a slash is looked
// for in PATH. Answers its process id, or -1 with the reason in *error.
pid_t HeaplensLaunchProgram(const std::vector<std::string>& argv, const std::string& library, std::string* error);
