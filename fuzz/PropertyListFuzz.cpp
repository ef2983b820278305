// libFuzzer target: the property-list and strings-file parsers must answer a
// value or raise HVException for any input, and whatever they read must
// read back equal from both writer styles.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plinthar/HVException.h"
#include "plinthar/HVPropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    HVValue v = HVPropertyListFromString(text);
    for (auto style : {HVPropertyListStyle::Pretty, HVPropertyListStyle::Compact})
      if (HVPropertyListFromString(HVPropertyListToString(v, style)) != v) std::abort();
  } catch (const HVException&) {
  }
  try {
    HVDictionary d = HVStringsFileFromString(text);
    if (HVStringsFileFromString(HVStringsFileToString(d)) != d) std::abort();
  } catch (const HVException&) {
  }
  try {
    (void)HVPropertyListFromData(text);
  } catch (const HVException&) {
  }
  return 0;
}
