#include "juxtal/ui/ComparePanel.h"

#include "juxtal/FileSet.h"
#include "juxtal/ui/DiffAppController.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVPath.h"

namespace juxtal::ui {

namespace {
constexpr double kWidth = 460;
}

ComparePanel::ComparePanel(DiffAppController* app) : app_(app) {
  panel_ = HVWindow::create({{240, 300}, {kWidth, kSmallHeight}},
                            HVTitledWindowMask | HVClosableWindowMask | HVResizableWindowMask);
  panel_->setReleasedWhenClosed(false);
  panel_->setDelegate(this);
  HVView* content = panel_->contentView();
  static const char* labels[4] = {"Left:", "Right:", "Ancestor:", "Merge:"};
  for (int i = 0; i < 4; ++i) {
    // Rows from the top: left, right, then (tall panel) ancestor and merge.
    const double y = kLargeHeight - 56 - i * 45;
    auto label = HVMake<HVTextField>(HVRect{{8, y + 14}, {70, 18}});
    label->setStringValue(labels[i]);
    label->setEditable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    auto field = HVMake<HVTextField>(HVRect{{80, y + 12}, {kWidth - 140, 22}});
    field->setEditable(true);
    auto icon = HVMake<Icon>(HVRect{{kWidth - 52, y}, {48, 48}});
    icon->setIconTitle(field.get());
    icon->setDelegate(this);
    for (HVView* v : {static_cast<HVView*>(label.get()), static_cast<HVView*>(field.get()), static_cast<HVView*>(icon.get())}) {
      v->setAutoresizingMask(HVViewMinYMargin);
      content->addSubview(HVRef<HVView>(v));
    }
    fields_[static_cast<std::size_t>(i)] = field;
    icons_[static_cast<std::size_t>(i)] = icon;
  }
  compare_ = HVMake<HVButton>(HVRect{{kWidth - 100, 8}, {90, 24}});
  compare_->setTitle("Compare");
  compare_->setTarget(this);
  compare_->setActionName("doDiffForFilePair:");
  content->addSubview(compare_);
  setLarge(false);
}

double ComparePanel::snappedHeight(double requested, double current) {
  if (requested > 206) return kLargeHeight;
  if (requested < 206) return kSmallHeight;
  return current;
}

void ComparePanel::setLarge(bool large) {
  large_ = large;
  for (int i = kAncestor; i <= kMerge; ++i) {
    fields_[static_cast<std::size_t>(i)]->setHidden(!large);
    icons_[static_cast<std::size_t>(i)]->setHidden(!large);
  }
  const HVRect f = panel_->frame();
  const HVRect content = HVWindow::contentRectForFrameRect(f, panel_->styleMask());
  const double want = large ? kLargeHeight : kSmallHeight;
  if (content.size.height != want) panel_->setContentSize({content.size.width, want});
  panel_->setTitle(HVFormat("Compare files %@", large ? "(with Ancestor)" : ""));
  notifyUpdateCompareButton(nullptr);
}

HVSize ComparePanel::windowWillResize(HVWindow* w, const HVSize& proposed) {
  const double chrome = w->frame().size.height - HVWindow::contentRectForFrameRect(w->frame(), w->styleMask()).size.height;
  const double current = w->frame().size.height - chrome;
  return {proposed.width, snappedHeight(proposed.height - chrome, current) + chrome};
}

void ComparePanel::windowDidResize(HVWindow* w) {
  const double h = HVWindow::contentRectForFrameRect(w->frame(), w->styleMask()).size.height;
  if ((h >= kLargeHeight) != large_) setLarge(h >= kLargeHeight);
}

void ComparePanel::show(const HVValue& fileSet) {
  for (int i = 0; i < 4; ++i) {
    static const char* keysOf[4] = {keys::kFileA, keys::kFileB, keys::kAncestor, keys::kMerge};
    if (fileSet.isDictionary()) icons_[static_cast<std::size_t>(i)]->setFileName(entryName(fileSet, keysOf[i]));
  }
  panel_->makeKeyAndOrderFront(nullptr);
  panel_->makeFirstResponder(fields_[0].get());
}

void ComparePanel::notifyUpdateCompareButton(Icon*) {
  auto exists = [&](int i) {
    const std::string p = HVExpandingTildeInPath(icons_[static_cast<std::size_t>(i)]->fileName());
    return !p.empty() && (isFile(p) || isDirectory(p));
  };
  const bool ancestorOk = icons_[kAncestor]->fileName().empty() || exists(kAncestor);
  compare_->setEnabled(exists(kLeft) && exists(kRight) && ancestorOk);
}

void ComparePanel::doDiffForFilePair(HVObject*) {
  panel_->endEditingFor(nullptr);
  panel_->orderOut(nullptr);
  if (!app_) return;
  auto name = [&](int i) -> std::optional<std::string> {
    const std::string n = HVExpandingTildeInPath(icons_[static_cast<std::size_t>(i)]->fileName());
    return n.empty() ? std::nullopt : std::optional<std::string>(n);
  };
  app_->engine().doDiffForFileSet(dictionaryForFiles(name(kLeft), name(kRight), name(kAncestor), name(kMerge),
                                                     app_->getFlags()));
}

HV_CLASS_DEFINE(ComparePanel, {"doDiffForFilePair:", HVMethodOf(&ComparePanel::doDiffForFilePair)})

}  // namespace juxtal::ui
