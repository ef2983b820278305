// Fix-and-go's edit marks: every processed edit of a file's text marks its
// range, so that a whole-file update finds the methods that changed.
#include "buildrun/InjectionMgr.h"

#include <vector>

#include "bwproject/BWProjectKeys.h"
#include "core/BWDefaults.h"
#include "panelor/text/HVTextStorage.h"
#include "plinthar/HVNotificationCenter.h"
#include "projects/FileEditor.h"

namespace {
const HVAttributeValue& markValue() {
  static const HVAttributeValue yes("YES");
  return yes;
}
}  // namespace

void InjectionMgr::startMarkingEdits() {
  // The observers live as long as the process, held from a static that is
  // read here (so that it stays, and leak checks see what it holds).
  static std::vector<HVRef<HVObject>>* held = nullptr;
  if (held) return;
  held = new std::vector<HVRef<HVObject>>;
  auto* center = HVNotificationCenter::defaultCenter();
  held->push_back(center->addObserverForName(HVTextStorageDidProcessEditingNotification, HVValue(),
                                             [](const HVNotification& n) {
                                               if (auto* storage = dynamic_cast<HVTextStorage*>(
                                                       n.object().isObject() ? n.object().object().get() : nullptr))
                                                 textStorageEdited(*storage);
                                             }));
  // The overlays of a project's window are made again after its build.
  held->push_back(center->addObserverForName(BWProjectBuildDidFailNotification, HVValue(),
                                             [](const HVNotification& n) { buildEnded(n); }));
  held->push_back(center->addObserverForName(BWProjectBuildDidSucceedNotification, HVValue(),
                                             [](const HVNotification& n) { buildEnded(n); }));
}

void InjectionMgr::textStorageEdited(HVTextStorage& storage) {
  auto* file = dynamic_cast<FileEditor*>(storage.delegate());
  if (!file || !(storage.editedMask() & HVTextStorageEditedCharacters)) return;
  HVRange range = storage.editedRange();
  unsigned length = storage.length();
  if (range.location > length) return;
  if (HVMaxRange(range) > length) range.length = length - range.location;
  if (file->isLoading()) {
    // Text read from the file is unedited, even where it took the place
    // (and so the attributes) of marked text.
    if (range.length) storage.removeAttribute(BWtextEditedAttribute, range);
    return;
  }
  if (!isDefaultTrue("FixAndGo")) return;
  // A deletion leaves nothing to mark but the character that now stands there.
  if (range.length == 0 && range.location < length) range.length = 1;
  if (range.length) storage.addAttribute(BWtextEditedAttribute, markValue(), range);
  if (!file->fileName().empty()) editedFiles().insert(file->fileName());
}

std::vector<HVRange> InjectionMgr::editedRuns(HVTextStorage& storage) {
  std::vector<HVRange> runs;
  HVRange whole{0, storage.length()};
  for (unsigned i = 0; i < whole.length;) {
    HVRange run;
    HVAttributeValue v = storage.attributeAtIndexLongestEffectiveRange(BWtextEditedAttribute, i, &run, whole);
    if (run.length == 0) break;
    if (v == markValue()) runs.push_back(run);
    i = HVMaxRange(run);
  }
  return runs;
}

void InjectionMgr::removeEditMarks(HVTextStorage& storage) {
  // Run by run: the rest of the text is not laid out again.
  std::vector<HVRange> runs = editedRuns(storage);
  if (runs.empty()) return;
  storage.beginEditing();
  for (const HVRange& run : runs) storage.removeAttribute(BWtextEditedAttribute, run);
  storage.endEditing();
}
