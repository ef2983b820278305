// CompilerDriver: the body of hvcc and hvc++. Runs the real compiler with the
// same arguments, lets its standard output through and copies its standard
// error through unchanged, and sends each diagnostic as a make alert when
// MAKEPORT is set.
#pragma once

#include <string>
#include <vector>

// The compiler the driver runs: the "Compiler" ("CPlusPlusCompiler" for
// C++) setting of the hvcc defaults domain, else gcc (g++).
std::string HVCompilerFor(bool cplusplus);

// Runs compiler (searched in PATH when it has no '/') with the arguments;
// answers the exit status to give (128 + the signal when it was killed, 127
// when it could not be started).
int HVRunCompiler(const std::string& compiler, const std::vector<std::string>& arguments);
