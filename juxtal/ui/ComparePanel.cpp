/*
 * Keeps four rows, each a name field and an icon well, in step with the panel's two heights and
 * with the Compare button. The setters connect the outlets, then awakeFromGxf ties each well to
 * its field and starts with the short panel. Most other methods use the outlets unchecked, so
 * isComplete must hold before they are called. User resizes are snapped in windowWillResize and
 * then reach setLarge through windowDidResize. Both the button's state and the final request read
 * the names from the wells, not from the fields.
 */
#include "juxtal/ui/ComparePanel.h"

#include "juxtal/FileSet.h"
#include "juxtal/ui/DiffAppController.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVPath.h"

namespace juxtal::ui {

void ComparePanel::setPanel(HVWindow* w) {
  panel_ = HVRef<HVWindow>(w);
  if (w) w->setDelegate(this);
}

void ComparePanel::setField(int i, HVTextField* field) {
  fields_[static_cast<std::size_t>(i)] = HVRef<HVTextField>(field);
  if (field) field->setEditable(true);
}

void ComparePanel::setIcon(int i, Icon* icon) {
  icons_[static_cast<std::size_t>(i)] = HVRef<Icon>(icon);
  if (icon) icon->setDelegate(this);
}

// The controller is not part of the test: doDiffForFilePair checks app_ for itself.
bool ComparePanel::isComplete() const {
  for (std::size_t i = 0; i < 4; ++i)
    if (!fields_[i] || !icons_[i]) return false;
  return panel_ && compare_ && ancestorAndMerge_;
}

void ComparePanel::awakeFromGxf() {
  if (!isComplete()) return;
  // Each well follows the name typed beside it.
  for (std::size_t i = 0; i < 4; ++i) icons_[i]->setIconTitle(fields_[i].get());
  setLarge(false);
}

// 206 lies halfway between the two heights, 161 and 251, so a drag goes to the nearer one: 207
// gives 251 and 205 gives 161.
double ComparePanel::snappedHeight(double requested, double current) {
  if (requested > 206) return kLargeHeight;
  if (requested < 206) return kSmallHeight;
  return current;
}

void ComparePanel::setLarge(bool large) {
  // Set before the resize below: if that brings a windowDidResize, the height and large_ already
  // agree and setLarge is not entered again.
  large_ = large;
  ancestorAndMerge_->setHidden(!large);
  // Tab goes round the fields that are shown.
  fields_[kLeft]->setNextKeyView(fields_[kRight].get());
  // In the short panel the ring is left, right, left, so Tab does not land in a hidden field.
  fields_[kRight]->setNextKeyView(large ? fields_[kAncestor].get() : fields_[kLeft].get());
  fields_[kAncestor]->setNextKeyView(fields_[kMerge].get());
  fields_[kMerge]->setNextKeyView(fields_[kLeft].get());
  const HVRect f = panel_->frame();
  const HVRect content = HVWindow::contentRectForFrameRect(f, panel_->styleMask());
  const double want = large ? kLargeHeight : kSmallHeight;
  if (content.size.height != want) panel_->setContentSize({content.size.width, want});
  panel_->setTitle(HVFormat("Compare files %@", large ? "(with Ancestor)" : ""));
  notifyUpdateCompareButton(nullptr);
}

HVSize ComparePanel::windowWillResize(HVWindow* w, const HVSize& proposed) {
  // The proposal is a frame size while the two heights are content heights, so the title bar and
  // borders are taken off before snapping and added back after. With 25 of them, a proposed 240 is
  // 215 of content, snaps to 251 and returns 276.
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
    // A value that is not a dictionary leaves the names from the last use in place.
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
  // An ancestor may be left out, but once named it must exist. The merge name does not count, so
  // it may be a file still to be written.
  const bool ancestorOk = icons_[kAncestor]->fileName().empty() || exists(kAncestor);
  compare_->setEnabled(exists(kLeft) && exists(kRight) && ancestorOk);
}

void ComparePanel::doDiffForFilePair(HVObject*) {
  // Ends editing first, so that a name still being typed is committed before the names are read.
  panel_->endEditingFor(nullptr);
  panel_->orderOut(nullptr);
  if (!app_) return;
  auto name = [&](int i) -> std::optional<std::string> {
    const std::string n = HVExpandingTildeInPath(icons_[static_cast<std::size_t>(i)]->fileName());
    // An empty name is passed as absent, not as an empty path.
    return n.empty() ? std::nullopt : std::optional<std::string>(n);
  };
  app_->engine().doDiffForFileSet(dictionaryForFiles(name(kLeft), name(kRight), name(kAncestor), name(kMerge),
                                                     app_->getFlags()));
}

HV_CLASS_DEFINE(ComparePanel, {"setController:", HVMethodOf(&ComparePanel::setController)},
                {"setPanel:", HVMethodOf(&ComparePanel::setPanel)},
                {"setLeftField:", HVMethodOf(&ComparePanel::setLeftField)},
                {"setRightField:", HVMethodOf(&ComparePanel::setRightField)},
                {"setAncestorField:", HVMethodOf(&ComparePanel::setAncestorField)},
                {"setMergeField:", HVMethodOf(&ComparePanel::setMergeField)},
                {"setLeftIcon:", HVMethodOf(&ComparePanel::setLeftIcon)},
                {"setRightIcon:", HVMethodOf(&ComparePanel::setRightIcon)},
                {"setAncestorIcon:", HVMethodOf(&ComparePanel::setAncestorIcon)},
                {"setMergeIcon:", HVMethodOf(&ComparePanel::setMergeIcon)},
                {"setCompareButton:", HVMethodOf(&ComparePanel::setCompareButton)},
                {"setAncestorAndMergeView:", HVMethodOf(&ComparePanel::setAncestorAndMergeView)},
                {"awakeFromGxf", HVMethodOf(&ComparePanel::awakeFromGxf)},
                {"doDiffForFilePair:", HVMethodOf(&ComparePanel::doDiffForFilePair)})

}  // namespace juxtal::ui
