/*
 * Gathers what the Info panel shows and hands it to the panel's controller. The first sharedInfo()
 * call runs init(), which does this once; showInfoPanel() just passes the request on.
 */
#include "core/BWInfo.h"

#include "core/HVBundle+ResourceLoading.h"
#include "panelor/text/HVRichText.h"
#include "plinthar/HVFileManager.h"

HV_CLASS_DEFINE(BWInfo, {"init", HVMethodOf(&BWInfo::init)},
                {"showInfoPanel:", HVMethodOf(&BWInfo::showInfoPanel)})

BWInfo* BWInfo::sharedInfo() {
  static HVRef<BWInfo> shared = [] {
    auto info = HVMake<BWInfo>();
    info->init();
    return info;
  }();
  return shared.get();
}

void BWInfo::init() {
  _infoPanel = HVRef<BWInfoPanel>(BWInfoPanel::sharedInfoPanel());
  HVRef<HVBundle> bundle = BWBundleOf(this);
  HVRef<HVAttributedString> credits;
  std::string creditsPath = bundle ? bundle->pathForResource("credits", "rtf") : std::string();
  // A missing bundle or path, or a file that cannot be read, leaves credits null, which the
  // controller accepts.
  if (!creditsPath.empty())
    if (std::optional<HVData> rtf = HVFileManager::defaultManager().contentsAtPath(creditsPath))
      credits = HVRichText::readRTF(std::string_view(reinterpret_cast<const char*>(rtf->bytes.data()), rtf->bytes.size()));
  _infoPanel->setCredits(credits);
  _infoPanel->setProjectVersion(BWVersionNumber);
  HVRef<HVImage> title;
  // The order of BWImageFileTypes decides: the first type with a resource wins, and with none a
  // null image is passed on.
  for (const char* type : BWImageFileTypes) {
    std::string path = bundle ? bundle->pathForResource("BWTextBlk", type) : std::string();
    if (!path.empty()) {
      title = HVImage::imageByReferencingFile(path);
      break;
    }
  }
  _infoPanel->setTitleImage(title);
}

void BWInfo::showInfoPanel(HVObject* sender) { _infoPanel->showInfoPanel(sender); }
