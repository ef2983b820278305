// Merge choices: each difference's region of the merged text holds the side
// chosen for it; the user's own edits of the merged text move the regions;
// Save writes the merged file.
#include <algorithm>
#include <cstdio>

#include "juxtal/FileSet.h"
#include "juxtal/FileWriter.h"
#include "juxtal/DirectoryDiffContents.h"
#include "juxtal/DiffControllerInterface.h"
#include "juxtal/JuxtalText.h"
#include "juxtal/ui/DiffAppController.h"
#include "juxtal/ui/DirectoryDiffLink.h"
#include "juxtal/ui/FileDiffController.h"
#include "juxtal/ui/GlueView.h"
#include "juxtal/ui/MyText.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/text/HVRichText.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVString.h"
#include "plinthar/HVTextEncoding.h"

namespace juxtal::ui {

namespace {

// Gives 0 for a tag outside 0 to 4, and mergeDiff reads 0 as no choice made, so a merge state
// valued 0 could never be chosen from a control.
int stateForTag(int tag) {
  static const int states[5] = {kMergeLeft, kMergeRight, kMergeBothLeftFirst, kMergeBothRightFirst, kMergeNeither};
  return tag >= 0 && tag < 5 ? states[tag] : 0;
}

int countNewlines(const std::u16string& s) { return static_cast<int>(std::count(s.begin(), s.end(), u'\n')); }

// Keeps a flag set for a scope and puts the old value back.
struct FlagOff {
  // Held by reference, so the flag must outlive the guard. Guards nest: when modifyMergeForDiff
  // returns inside mergeDiffDirection, the inner guard puts back false and the flag stays off
  // until the outermost scope ends.
  bool& flag;
  bool old;
  explicit FlagOff(bool& f) : flag(f), old(f) { flag = false; }
  ~FlagOff() { flag = old; }
};

}  // namespace

// A matrix carries the choice in its selected cell, so it is tried before the plain control. A
// null sender, another kind of object or a matrix with no selected cell leaves the tag at -1, and
// nothing is merged.
void FileDiffController::mergeDiff(HVObject* sender) {
  int tag = -1;
  if (auto* matrix = dynamic_cast<HVMatrix*>(sender)) {
    if (HVCell* cell = matrix->selectedCell()) tag = cell->tag();
  } else if (auto* control = dynamic_cast<HVControl*>(sender)) {
    tag = control->tag();
  }
  if (const int state = stateForTag(tag)) mergeDiffDirection(state);
}

void FileDiffController::mergeDiffDirection(int state) {
  if (!diffSet_) return;
  // With the flag off, replacedText ignores these replacements. Otherwise their newlines would be
  // counted as typed ones and move regions that the merge state already accounts for.
  FlagOff off(mergeViewAdjustingEnabled_);
  MyTextStorage& merge = *storages_[2];
  merge.beginEditing();
  // Iterates over a copy, so a change to selectedDiffs_ during the loop cannot invalidate it.
  for (int index : std::vector<int>(selectedDiffs_)) setMergeForDiffToState(state, index);
  merge.endEditing();
  sizePaneToFit(2);
  computeDiffRects();
  // Read after the pane is resized and before positionBasedOn, because notifyScroll limits the
  // merge pane's position by this height. Side 0 is the reference there, so the other panes line
  // up with where the left one stands.
  mergeSideHeight_ = texts_[2]->frame().size.height;
  positionBasedOn(0);
  updateGlueView();
  computeLeftRightStats();
}

void FileDiffController::setMergeForDiffToState(int state, int index) {
  if (index < 0 || index >= diffCount()) return;
  FlagOff off(mergeViewAdjustingEnabled_);
  DiffItem& d = diffAt(index);
  // Choosing the state already in force changes nothing, so lines the user typed inside the region
  // survive.
  if (state == d.mergeState) return;
  // Must come before the state and delta change: modifyMergeForDiff measures the text to replace
  // from the values that describe what is there now.
  modifyMergeForDiff(d, state);
  d.setMergeState(state);
  // The region now holds exactly the chosen text, so lines typed into it earlier are gone and no
  // longer count. mergeStartDelta stays, since it stands for edits above the region.
  d.mergeEndDelta = 0;
  texts_[2]->setNeedsDisplay(true);
  diffWindow_->setDocumentEdited(true);
}

// Swaps the region's present lines for the text of the given state, without touching the item
// itself; callers set the state afterwards.
void FileDiffController::modifyMergeForDiff(DiffItem& d, int state) {
  FlagOff off(mergeViewAdjustingEnabled_);
  MyTextStorage& merge = *storages_[2];
  const int line = diffSet_->computeMergeLineNumberFor(d);
  const std::size_t start = merge.characterPositionFromLine(line);
  const std::size_t end = merge.characterPositionFromLine(line + d.numMergeLines() + d.mergeEndDelta);
  HVRef<HVAttributedString> text = stringForDiffItem(d, state);
  // stringForDiffItem gives null only for a state it does not know; the merged text is then left
  // alone. An empty choice is a non-null empty string and does delete the region.
  if (!text) return;
  if (app_ && app_->windowPreferences().debug)
    std::printf("replace (%d, %d) '%s' with '%s'\n", line, line + d.numMergeLines(),
                HVUTF8FromUTF16(merge.string().substr(start, end - start)).c_str(),
                HVUTF8FromUTF16(text->string()).c_str());
  // A region without lines gives a zero length, which makes this an insertion at its start. The
  // test also keeps the unsigned subtraction from wrapping round.
  merge.replaceCharactersInRange({static_cast<unsigned>(start), static_cast<unsigned>(end > start ? end - start : 0)},
                                 *text);
}

// Takes whole lines, from the start of firstLine to the start of the line count further on, so
// their line ends come along. No lines gives an empty string rather than null.
HVRef<HVAttributedString> FileDiffController::textFor(int firstLine, int count, int side) const {
  MyTextStorage& s = *storages_[static_cast<std::size_t>(side)];
  const std::size_t from = s.characterPositionFromLine(firstLine), to = s.characterPositionFromLine(firstLine + count);
  if (count <= 0 || to <= from) return HVMake<HVAttributedString>();
  return s.attributedSubstringFromRange({static_cast<unsigned>(from), static_cast<unsigned>(to - from)});
}

// Always reads the two side panes, never the merged text, so a choice brings back the sides' text
// without the user's merge edits. The side read first is copied before the other is appended.
HVRef<HVAttributedString> FileDiffController::stringForDiffItem(const DiffItem& d, int state) const {
  auto L = [&] { return textFor(d.lineNumber, d.numLines(), 0); };
  auto R = [&] { return textFor(diffSet_->computeRightLineNumberFor(d), d.numAddLines, 1); };
  auto both = [](const HVRef<HVAttributedString>& a, const HVRef<HVAttributedString>& b) {
    auto m = HVMake<HVMutableAttributedString>(*a);
    m->appendAttributedString(*b);
    return HVRef<HVAttributedString>(m);
  };
  switch (state) {
    case kMergeLeft: return L();
    case kMergeRight: return R();
    case kMergeBothLeftFirst: return both(L(), R());
    case kMergeBothRightFirst: return both(R(), L());
    case kMergeNeither: return HVMake<HVAttributedString>();
    default: return {};
  }
}

// Expects the merged text to hold the right side for each difference, and rewrites those whose
// recorded state differs. Unlike setMergeForDiffToState it does not mark the window as edited.
void FileDiffController::updateMergeToReflectDiffList() {
  if (!diffSet_) return;
  FlagOff off(mergeViewAdjustingEnabled_);
  MyTextStorage& merge = *storages_[2];
  merge.beginEditing();
  for (int i = 0; i < diffCount(); ++i) {
    DiffItem& d = diffAt(i);
    if (d.mergeState == kMergeRight) continue;
    const int real = d.mergeState;
    // Set to right for the moment so that modifyMergeForDiff measures the region by the text that
    // is really there. The real state goes back before the next item, so earlier items match their
    // text again when a later one is located.
    d.setMergeState(kMergeRight);
    modifyMergeForDiff(d, real);
    d.setMergeState(real);
  }
  merge.endEditing();
  sizePaneToFit(2);
  mergeSideHeight_ = texts_[2]->frame().size.height;
}

// Turns a user's edit into line shifts for the regions. An edit without newlines on either side
// moves none of them.
void FileDiffController::replacedText(const std::u16string& oldText, const std::u16string& newText, unsigned position) {
  if (!mergeViewAdjustingEnabled_ || !diffSet_) return;
  const int removed = countNewlines(oldText), added = countNewlines(newText);
  const int line = storages_[2]->lineFromCharacterPosition(position);
  if (removed > 0) addNewlines(-removed, line + 1);
  if (added > 0) addNewlines(added, line);
  if (removed > 0 || added > 0) {
    // The storage's table follows the edit only once it is made.
    diffWindow_->setDocumentEdited(true);
  }
}

// Finds the first region that the edit touches or precedes and books the n lines there, at its
// start or its end. Later regions need no change, because their positions are summed from the
// deltas before them. An edit below the last region alters nothing.
void FileDiffController::addNewlines(int n, int L) {
  int offset = 0;
  for (int i = 0; i < diffCount() && n != 0; ++i) {
    DiffItem& d = diffAt(i);
    const int startDelta = d.mergeStartDelta, endDelta = d.mergeEndDelta;
    // The region's first line in the merged text as it was before this edit, with span its length
    // there.
    const int s = offset + d.lineNumberTrue() + d.mergeStartDelta;
    const int span = d.numMergeLines() + d.mergeEndDelta;
    if (L <= s + span) {
      if (n > 0) {
        if (s < L)
          d.mergeEndDelta += n;
        else
          d.mergeStartDelta += n;
        n = 0;
      } else {
        int r = -n, cut = 0, spanP = span, sP = s;
        if (s < L) {
          spanP = span + 1 - (L - s);
          sP = L;
        } else {
          cut = std::min(r, s - L + 1);
          r -= cut;
        }
        int take;
        if (r <= spanP) {
          take = r;
          n = 0;
        } else {
          take = spanP;
        }
        d.mergeEndDelta -= take;
        d.mergeStartDelta -= cut;
        if (n != 0) {
          n += take + cut;
          L = sP + spanP;
        }
      }
    }
    // Uses the deltas saved before the change, since L still counts lines as they were before the
    // edit.
    offset += (d.numMergeLines() - d.numLines()) + startDelta + endDelta;
  }
}

void FileDiffController::textDidChange(HVTextView& view) {
  if (&view != texts_[2].get() || !diffSet_) return;
  sizePaneToFit(2);
  mergeSideHeight_ = texts_[2]->frame().size.height;
  computeDiffRects();
  updateGlueView();
}

// False while a merge choice is being put in place, because the flag is off then; only the user's
// own edits can lose their bold.
bool FileDiffController::deboldOnEdit() {
  return mergeViewAdjustingEnabled_ && app_ && app_->windowPreferences().debold;
}

// --- Saving ----------------------------------------------------------------------

bool FileDiffController::mergeBeenSaved() const { return diffSet_ && !diffSet_->fileNameM().empty(); }

std::u16string FileDiffController::mergedText() const { return storages_[2]->string(); }

std::optional<std::string> FileDiffController::mergedFileData() {
  MyTextStorage& merge = *storages_[2];
  if (rtf_[2]) {
    // Each region gets its difference's own text for the choice made.
    auto copy = HVMake<HVMutableAttributedString>(merge);
    return HVRichText::writeRTF(*copy);
  }
  // The merged text goes back in the encoding file B came in; a character
  // that encoding cannot hold (typed into the merge) makes it UTF-8.
  const std::optional<std::string> b = readFileBytes(diffSet_ ? diffSet_->initFileNameB() : std::string());
  // A file B that cannot be read counts as empty, so the encoding is then whatever the decoder
  // reports for no bytes.
  HVDecodedText decoded = HVDecodeText(b ? *b : std::string());
  if (!HVCanEncodeText(merge.string(), decoded.encoding)) decoded.encoding = HVTextEncoding::UTF8;
  return HVEncodeText(merge.string(), decoded.encoding, decoded.byteOrderMark);
}

bool FileDiffController::directoryExistsFor(const std::string& path) {
  const std::string dir = HVPathByDeletingLastComponent(path);
  // A path without a directory part has nothing to check or create.
  if (dir.empty() || isDirectory(dir)) return true;
  if (isFile(dir)) {
    HVRunAlertPanel({"Juxtal", HVFormat("Unable to save to file: %@ (%@ is not a directory)", path, dir), "OK", {}, {}});
    return false;
  }
  const int answer = HVRunAlertPanel(
      {"Nonexistent path", HVFormat("The path %@ does not exist, create it?", dir), "Create", "Cancel", {}});
  if (answer != HVAlertDefaultReturn) return false;
  // The directory is looked for again after the call, so a reported success alone is not enough.
  if (!FileWriter::shared()->createDirectoryAtPath(dir) || !isDirectory(dir)) {
    HVRunAlertPanel({"Juxtal", HVFormat("Unable to save to file: %@ (could not create %@)", path, dir), "OK", {}, {}});
    return false;
  }
  return true;
}

bool FileDiffController::writeData(const std::string& data, const std::string& path) {
  HVRef<JuxtalCopyProtocol> writer;
  if (HVRef<FileDiffValue> node = fileDiffValueOf(fileSet()))
    if (HVRef<DirectoryDiffContents> contents = node->directoryDiffContents()) writer = contents->fileManager();
  const bool local = !writer || writer.get() == FileWriter::shared().get();
  if (!writer) writer = FileWriter::shared();
  // The local checks only for the local writer: a client's delegate writes
  // where it decides.
  if (local && !directoryExistsFor(path)) return false;
  try {
    // A false result and an exception end in the same alert, and the caller gets false.
    if (writer->writeData(HVData(std::vector<std::uint8_t>(data.begin(), data.end())), path)) return true;
  } catch (const std::exception&) {
  }
  HVRunAlertPanel({"Juxtal", HVFormat("Unable to save to file: %@", path), "OK", {}, {}});
  return false;
}

bool FileDiffController::saveMergeAsName(const std::string& path) {
  if (!diffSet_) return false;
  const HVValue* allow = diffSet_->fileSet().find(keys::kAllowMerge);
  // Only the string "no" forbids the merge; a missing entry or a value of another type allows it.
  if (allow && allow->isString() && allow->string() == "no") {
    HVRunAlertPanel({"Juxtal", "This file type cannot be merged.", "Cancel", {}, {}});
    return false;
  }
  const std::optional<std::string> data = mergedFileData();
  // Nothing below runs unless the data is written, so after a failure the window still counts as
  // edited and the merge name is unchanged.
  if (!data || !writeData(*data, path)) return false;
  diffWindow_->setDocumentEdited(false);
  diffSet_->setMergeName(path);
  diffWindow_->setTitleWithRepresentedFilename(path.empty() ? std::string("MERGE") : path);
  HVNotificationCenter::defaultCenter()->post(didMergeNotification, diffSet_->fileSet());
  DiffControllerInterface::comparisonDidEnd(diffSet_->fileSet());
  if (DirectoryDiffLink* dd = directoryDiffOfFileSet())
    if (HVRef<FileDiffValue> node = fileDiffValueOf(fileSet())) dd->postSuccessNotificationForFDV(*node);
  return true;
}

// Picks the destination in order: the name already set for the merge, then the directory
// comparison's merge directory, then the save panel.
void FileDiffController::saveMerge(HVObject* sender) {
  if (!diffSet_) return;
  const std::string name = diffSet_->fileNameM();
  if (!name.empty()) {
    saveMergeAsName(name);
    return;
  }
  if (DirectoryDiffLink* dd = directoryDiffOfFileSet()) {
    // A declined merge directory saves nothing (never a path relative to
    // wherever the program runs).
    const std::string dir = dd->mergeDirectory();
    if (dir.empty()) return;
    // The file keeps its relative place: /out and src/a.c give /out/src/a.c. For the local writer,
    // directoryExistsFor offers to create missing directories.
    saveMergeAsName(HVPathByAppendingComponent(dir, semiPathOfFileSet()));
    return;
  }
  saveMergeAs(sender);
}

void FileDiffController::saveMergeAs(HVObject*) {
  if (!app_) return;
  std::optional<std::string> name = app_->runSavePanel();
  if (!name || name->empty()) return;
  // The data will be RTF here, so notes.txt becomes notes.txt.rtf.
  if (rtf_[2] && HVPathExtension(*name) != "rtf") *name += ".rtf";
  saveMergeAsName(*name);
  app_->setMeAsCurrent(this);
}

// True means the caller may go ahead and drop the merge, either because nothing is unsaved or
// because the user chose so.
bool FileDiffController::verifyCanLooseMergeChanges(const std::string& title) {
  if (!diffWindow_ || !diffWindow_->isDocumentEdited()) return true;
  const std::string name = diffSet_ && !diffSet_->fileNameM().empty() ? diffSet_->fileNameM() : "UNTITLED";
  const int answer = HVRunAlertPanel({title, HVFormat("Save changes to %@?", name), "Save", "Don't Save", "Cancel"});
  if (answer == HVAlertDefaultReturn) {
    saveMerge(nullptr);
    // saveMerge returns nothing, so the edited flag tells the outcome: a cancelled panel or a
    // failed write leaves it set and the answer is false.
    return !diffWindow_->isDocumentEdited();
  }
  return answer == HVAlertAlternateReturn;
}

}  // namespace juxtal::ui
