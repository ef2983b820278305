// A plug-in for the bundle tests: its principal class registers itself when
// the shared object is loaded.
#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class TestPluginPrincipal : public HVObject {
  HV_CLASS(TestPluginPrincipal, HVObject)
 public:
  std::string greeting() const { return "hello from the plug-in"; }
};

HV_CLASS_DEFINE(TestPluginPrincipal, {"greeting", HVMethodOf(&TestPluginPrincipal::greeting)})
