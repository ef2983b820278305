/*
 * Turns the running system into a name and the name into its position in BWProject::OSList(), so
 * the result depends on that list's order.
 */
#include "core/HVApplication+Private.h"

#include <algorithm>
#include <string>

#include "bwproject/BWProject.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVProcessInfo.h"

int BWCurrentOSType() {
  std::string name;
  switch (HVProcessInfo::processInfo().operatingSystem()) {
    // Both Windows systems share one name and therefore one index.
    case HVOperatingSystem::WindowsNT:
    case HVOperatingSystem::Windows95: name = "winnt"; break;
    case HVOperatingSystem::Mach: name = "halvane"; break;
    case HVOperatingSystem::Linux: name = "linux"; break;
    default:
      HVLog("Couldn't find current OS");
      return -1;
  }
  std::vector<std::string> list = BWProject::OSList();
  auto it = std::find(list.begin(), list.end(), name);
  // If the list were "winnt", "halvane", Mach would give 1 and Linux HVNotFound.
  return it == list.end() ? HVNotFound : static_cast<int>(it - list.begin());
}
