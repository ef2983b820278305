// HVTaskImage: symbol lookup in a running program. Reads /proc/PID/maps,
// opens each mapped ELF file once (HVElfImage) with its load bias, and
// answers the function and offset of a program counter, or the address
// range of a function by name. A program counter outside every image, or in
// an image without a symbol for it, has no name. Used by Heaplens to name
// the frames of allocation stacks.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tracelet/HVElfImage.h"

struct HVSymbolLookup {
  std::string name;        // the function
  std::uint64_t offset;    // of the address from the function's start
  std::string imagePath;   // the file that holds it
};

class HVTaskImage {
 public:
  // Reads the process's mappings now; images load on first use.
  explicit HVTaskImage(pid_t pid);
  // Mappings read from text in the form of /proc/PID/maps (tests).
  HVTaskImage(pid_t pid, const std::string& mapsText);

  pid_t pid() const { return pid_; }
  // Reads the mappings again (libraries loaded since); false when the
  // process is gone.
  bool reload();
  bool isValid() const { return valid_; }

  std::optional<HVSymbolLookup> lookup(std::uint64_t pc);
  // The function's name alone, empty when there is none.
  std::string nameOfSymbolWithAddress(std::uint64_t pc);
  // "name+0x1c", or "0x…" when the address has no name.
  std::string describeAddress(std::uint64_t pc);
  // Run-time start and length of the first function of that name.
  bool addressRangeOfSymbolWithName(const std::string& name, std::uint64_t* start, std::uint64_t* length);

  // One executable mapping of a file.
  struct Region {
    std::uint64_t start, end, offset;
    std::string path;
  };
  const std::vector<Region>& regions() const { return regions_; }

 private:
  void parseMaps(const std::string& text);
  const HVElfImage* imageFor(const std::string& path);

  pid_t pid_;
  bool valid_ = false;
  std::vector<Region> regions_;  // by start
  // Every mapping of each file (start, offset), for the biases.
  std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>> mappings_;
  std::map<std::string, std::unique_ptr<HVElfImage>> images_;  // null: not an ELF file we can read
};
