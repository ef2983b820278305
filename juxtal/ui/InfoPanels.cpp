/*
 * Supplies the contents of two panels: a version line read from the main bundle, and an
 * instructions text loaded on demand. For the instructions, setScrollView must have created the
 * text view before show can fill it; show then loads the text and brings the panel forward.
 */
#include "juxtal/ui/InfoPanels.h"

#include "panelor/controls/HVScrollView.h"
#include "panelor/text/HVRichText.h"
#include "panelor/text/HVTextStorage.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVFormat.h"

namespace juxtal::ui {

// --- Info ------------------------------------------------------------------------------

void InfoPanel::setVersionField(HVTextField* field) {
  if (field) field->setStringValue(versionText());
}

// A missing bundle, a missing key, a value that isn't a string and an empty string all give "", so
// the field never shows a bare "Version". A value of "3.1" gives "Version 3.1".
std::string InfoPanel::versionText() const {
  HVRef<HVBundle> bundle = HVBundle::mainBundle();
  if (!bundle) return {};
  const HVDictionary info = bundle->infoDictionary();
  auto it = info.find("CFBundleVersion");
  if (it == info.end() || !it->second.isString() || it->second.string().empty()) return {};
  return HVFormat("Version %@", it->second.string());
}

HV_CLASS_DEFINE(InfoPanel, {"setPanel:", HVMethodOf(&InfoPanel::setPanel)},
                {"setVersionField:", HVMethodOf(&InfoPanel::setVersionField)})

// --- Instructions -----------------------------------------------------------------------

void InstructionsPanel::setScrollView(HVScrollView* scroll) {
  if (!scroll) return;
  text_ = HVMake<HVTextView>(HVRect{{0, 0}, {scroll->contentSize().width, scroll->contentSize().height}});
  text_->setEditable(false);
  text_->setSelectable(true);
  // The text follows the scroll view's width.
  text_->setAutoresizingMask(HVViewWidthSizable);
  scroll->setDocumentView(text_);
}

void InstructionsPanel::load() {
  // Without a text view this returns before tried_ is set, so a later show can still load.
  if (tried_ || !text_) return;
  // Set before reading, so a failed read is not repeated each time the panel is shown.
  tried_ = true;
  HVRef<HVBundle> bundle = HVBundle::mainBundle();
  const std::string path = bundle ? bundle->pathForResource("Instructions", "rtfd") : std::string();
  std::string error;
  // A missing resource and an unreadable one both leave rich null and lead to the plain message;
  // loaded_ then stays false.
  HVRef<HVMutableAttributedString> rich = path.empty() ? nullptr : HVRichText::readRTFD(path, &error);
  if (rich) {
    text_->textStorage()->setAttributedString(*rich);
    loaded_ = true;
  } else {
    text_->setString(std::string("The instructions are not installed with this copy of Juxtal."));
  }
}

void InstructionsPanel::show() {
  // The text is in place before the panel appears.
  load();
  if (panel_) panel_->makeKeyAndOrderFront(nullptr);
}

HV_CLASS_DEFINE(InstructionsPanel, {"setPanel:", HVMethodOf(&InstructionsPanel::setPanel)},
                {"setScrollView:", HVMethodOf(&InstructionsPanel::setScrollView)})

}  // namespace juxtal::ui
