// Reads what a plug-in's shared object says of the interface it was built
// for, from the file itself, before any of its code is loaded: the
// description record's version, compiler ABI and string size, found
// through the dynamic symbol table of the ELF file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct BWPlugInBuild {
  std::uint32_t interfaceVersion = 0;
  std::uint32_t compilerABI = 0;
  std::uint32_t stringSize = 0;
};

// None, with the reason in error, when the file is no shared object of this
// machine's kind or exports no description.
std::optional<BWPlugInBuild> BWReadPlugInBuild(const std::string& path, std::string* error = nullptr);
