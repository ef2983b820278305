// A plug-in for the host's tests: a configuration manager for the files
// below the directory named by the default "TestBundleManagedDirectory", a
// Project and a Tools submenu, and what it read of the host shown as the
// titles of the Project submenu's items. Built twice: as it should be, and
// with a description of another interface version (TEST_BUNDLE_OTHER_VERSION).
#include <sys/stat.h>

#include "BWPlugIn.h"
#include "panelor/HVMenu.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVUserDefaults.h"

#ifdef TEST_BUNDLE_OTHER_VERSION
#define TEST_BUNDLE_NAME(n) "OtherVersion" n
#else
#define TEST_BUNDLE_NAME(n) "TestBundle" n
#endif

namespace {

class ManagedDirectory : public HVObject, public BWConfigManager {
  HV_CLASS(ManagedDirectory, HVObject)
 public:
  bool managesPath(const std::string& path) override {
    auto dir = HVUserDefaults::standardUserDefaults()->stringForKey("TestBundleManagedDirectory");
    return dir && path.rfind(*dir + "/", 0) == 0;
  }
  bool makePathWritable(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
  }
};

class Principal : public HVObject {
  HV_CLASS(Principal, HVObject)
};

void initialize(BWBundleHost* host) {
  static HVRef<ManagedDirectory> manager = HVMake<ManagedDirectory>();
  host->registerConfigManager(manager.get());
  auto project = HVMake<HVMenu>("Test Bundle");
  project->addItem("Project: " + host->selectedProjectName().value_or("none"), HVSelector(), "");
  project->addItem("Directory: " + host->selectedProject().value_or("none"), HVSelector(), "");
  project->addItem("File: " + host->currentlyActiveFile().value_or("none"), HVSelector(), "");
  host->registerProjectSubmenu(project.get());
  host->registerToolsSubmenu(HVMake<HVMenu>("Test Tools").get());
}

}  // namespace

HV_CLASS_DEFINE_NAMED(ManagedDirectory, TEST_BUNDLE_NAME("ManagedDirectory"))
HV_CLASS_DEFINE_NAMED(Principal, TEST_BUNDLE_NAME("Principal"))

#ifdef TEST_BUNDLE_OTHER_VERSION
extern "C" __attribute__((visibility("default")))
const BWPlugInDescription BWPlugInDescriptionRecord = {BW_PLUGIN_INTERFACE_VERSION + 1, BWPlugInCompilerABI(),
                                                       static_cast<std::uint32_t>(sizeof(std::string)), initialize};
#else
BW_DECLARE_PLUGIN(initialize);
#endif
