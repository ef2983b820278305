// The -precomp mode of hvcc: "hvcc -precomp <header> -o <image> flags..."
// writes a precompiled-header image instead of compiling. The image writer
// is the kestrun-precomp program (kept beside hvcc); hvcc runs it like a
// compiler, so its diagnostics reach the Build panel too.
#pragma once

#include <string>
#include <vector>

// True when the arguments ask for a precompiled header.
bool HVIsPrecompRequest(const std::vector<std::string>& arguments);

// The image writer to run: kestrun-precomp in the directory of the driver
// (given as it was started), else kestrun-precomp searched in PATH.
std::string HVPrecompWriterFor(const std::string& driverPath);
