#include "juxtal/ui/InfoPanels.h"

#include "panelor/controls/HVScrollView.h"
#include "panelor/text/HVRichText.h"
#include "panelor/text/HVTextStorage.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVFormat.h"

namespace juxtal::ui {

namespace {

HVRef<HVTextField> label(const std::string& text, const HVRect& frame) {
  auto f = HVMake<HVTextField>(frame);
  f->setEditable(false);
  f->setSelectable(false);
  f->setBezeled(false);
  f->setBordered(false);
  f->setDrawsBackground(false);
  f->setStringValue(text);
  return f;
}

}  // namespace

// --- Info ------------------------------------------------------------------------------

InfoPanel::InfoPanel() {
  panel_ = HVWindow::create({{320, 420}, {360, 150}}, HVTitledWindowMask | HVClosableWindowMask);
  panel_->setReleasedWhenClosed(false);
  panel_->setTitle("Info");
  HVView* content = panel_->contentView();
  content->addSubview(label("Juxtal", {{20, 110}, {320, 24}}));
  content->addSubview(label("Compares two files or two directories and merges them.", {{20, 80}, {330, 20}}));
  content->addSubview(label(versionText(), {{20, 56}, {320, 20}}));
  content->addSubview(label("Part of the Brimwork suite.", {{20, 20}, {320, 20}}));
}

std::string InfoPanel::versionText() const {
  HVRef<HVBundle> bundle = HVBundle::mainBundle();
  if (!bundle) return {};
  const HVDictionary info = bundle->infoDictionary();
  auto it = info.find("CFBundleVersion");
  if (it == info.end() || !it->second.isString() || it->second.string().empty()) return {};
  return HVFormat("Version %@", it->second.string());
}

HV_CLASS_DEFINE(InfoPanel)

// --- Instructions -----------------------------------------------------------------------

InstructionsPanel::InstructionsPanel() {
  panel_ = HVWindow::create({{260, 200}, {520, 440}},
                            HVTitledWindowMask | HVClosableWindowMask | HVResizableWindowMask);
  panel_->setReleasedWhenClosed(false);
  panel_->setTitle("Instructions");
  HVView* content = panel_->contentView();
  auto scroll = HVMake<HVScrollView>(HVRect{{0, 0}, {520, 440}});
  scroll->setHasVerticalScroller(true);
  scroll->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  text_ = HVMake<HVTextView>(HVRect{{0, 0}, {500, 440}});
  text_->setEditable(false);
  text_->setSelectable(true);
  text_->setAutoresizingMask(HVViewWidthSizable);
  scroll->setDocumentView(text_);
  content->setAutoresizesSubviews(true);
  content->addSubview(scroll);
}

void InstructionsPanel::load() {
  if (tried_) return;
  tried_ = true;
  HVRef<HVBundle> bundle = HVBundle::mainBundle();
  const std::string path = bundle ? bundle->pathForResource("Instructions", "rtfd") : std::string();
  std::string error;
  HVRef<HVMutableAttributedString> rich = path.empty() ? nullptr : HVRichText::readRTFD(path, &error);
  if (rich) {
    text_->textStorage()->setAttributedString(*rich);
    loaded_ = true;
  } else {
    text_->setString(std::string("The instructions are not installed with this copy of Juxtal."));
  }
}

void InstructionsPanel::show() {
  load();
  panel_->makeKeyAndOrderFront(nullptr);
}

HV_CLASS_DEFINE(InstructionsPanel)

}  // namespace juxtal::ui
