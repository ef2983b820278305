// The cvslink bundle's entry: puts back files an interrupted removal left
// aside, registers the adaptor with the source-control controller and adds
// the CVS menu to Brimwork's File menu.
#include "BWPlugIn.h"
#include "bwscm/SCMController.h"
#include "plinthar/HVAlertPanel.h"
#include "plugins/cvslink/CVSAdaptor.h"
#include "plugins/cvslink/CVSMenu.h"

namespace {

void initialize(BWBundleHost* host) {
  CVSAdaptor::restorePendingRemovals();
  SCMController& controller = SCMController::sharedInstance();
  controller.registerAdaptorClass(CVSAdaptor::staticClass());
  controller.setReporter([](const std::string&, const std::string& reason) {
    HVAlertRequest request;
    request.title = "CVS";
    request.message = reason;
    request.defaultButton = "OK";
    HVRunAlertPanel(request);
  });
  // The menu's commands target it for the life of the process.
  static HVRef<CVSMenu> menu = HVMake<CVSMenu>(host);
  if (host) host->registerFileSubmenu(menu->menu());
}

}  // namespace

BW_DECLARE_PLUGIN(initialize);
