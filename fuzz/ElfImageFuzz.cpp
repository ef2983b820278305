// libFuzzer target: the ELF symbol reader and the mappings reader of the
// symbol lookup must take any file and any maps text without crashing, and
// every symbol they answer for an address must hold that address.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tracelet/HVElfImage.h"
#include "tracelet/HVTaskImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fd = memfd_create("elf", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (auto image = HVElfImage::open(path)) {
    for (const auto& s : image->symbols()) {
      const HVElfSymbol* found = image->symbolForAddress(s.address);
      if (!found || found->address > s.address) std::abort();
    }
    image->biasForMapping(0x400000, 0);
  }
  close(fd);
  HVTaskImage maps(1, std::string(reinterpret_cast<const char*>(data), size));
  for (const auto& r : maps.regions())
    if (r.path.empty() || r.path[0] != '/') std::abort();
  return 0;
}
