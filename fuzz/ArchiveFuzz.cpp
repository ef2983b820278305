// libFuzzer target: the unarchiver must answer a value or raise HVException
// for any bytes, and a value it reads must archive and read back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plinthar/HVArchiver.h"
#include "plinthar/HVException.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    HVValue v = HVUnarchiver::unarchiveObjectWithBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    HVData once = HVArchiver::archivedDataWithRootObject(v);
    HVData twice = HVArchiver::archivedDataWithRootObject(HVUnarchiver::unarchiveObjectWithData(once));
    if (once != twice) std::abort();
  } catch (const HVException&) {
  }
  return 0;
}
