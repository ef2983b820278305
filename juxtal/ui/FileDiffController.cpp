/*
 * Loads a comparison window, fills its left, right and merge panes from the files of a DiffSet,
 * and keeps their layout in step as the window or the split changes. loadInterface has to succeed
 * first, because setupDiffList and the resize code use the views without testing them. A
 * comparison then flows from doDiffForFileSet through setupDiffList, which reads the texts,
 * computes the streams and the rectangles, and shows the window. The DiffSet gets the controller
 * passed in and can ask it for y ranges and text, answered from per-pane flags and line heights
 * set while reading. Closing passes through closeInternals, which tells the rest of the program
 * once.
 */
#include "juxtal/ui/FileDiffController.h"

#include <algorithm>
#include <cmath>

#include "juxtal/DirectoryDiffContents.h"
#include "juxtal/FileSet.h"
#include "juxtal/ui/DirectoryDiffLink.h"
#include "juxtal/JuxtalText.h"
#include "juxtal/DiffControllerInterface.h"
#include "juxtal/ui/DiffAppController.h"
#include "juxtal/ui/GlueView.h"
#include "juxtal/ui/JuxtalUIUtilities.h"
#include "juxtal/ui/MyText.h"
#include "panelor/HVApplication.h"
#include "panelor/HVGxfLoader.h"
#include "panelor/controls/HVClipView.h"
#include "panelor/text/HVLayoutManager.h"
#include "panelor/text/HVRichText.h"
#include "panelor/text/HVTextAttributes.h"
#include "panelor/text/HVTextContainer.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"

namespace juxtal::ui {

namespace {

// All comparison windows step down and right from the first one's place.
HVPoint& cascadePoint() {
  // An x of -1 means that no window has been placed yet. The point is shared by all controllers
  // and outlives each of them.
  static HVPoint p{-1, -1};
  return p;
}

}  // namespace

// Without an application controller the window still works, with a 12 point fixed pitch font. The
// views come later, from loadInterface.
FileDiffController::FileDiffController(DiffAppController* app) : app_(app) {
  theFont_ = app_ ? app_->defaultFont() : HVFont::userFixedPitchFontOfSize(12);
  myDiffResponder_ = HVMake<DiffResponder>();
  myDiffResponder_->setDelegate(this);
}

FileDiffController::~FileDiffController() {
  if (diffWindow_) {
    // Cut the link first, so that closing the window cannot call back into an object that is being
    // destroyed. After closeInternals the window is left alone here.
    diffWindow_->setDelegate(nullptr);
    if (!closed_) diffWindow_->close();
  }
}

// Calling it again after a success changes nothing and returns true. The outlet setters below run
// during the load and fill the members tested afterwards.
bool FileDiffController::loadInterface() {
  if (diffWindow_) return true;
  // The controller holds what it needs through its outlets; the rest lives
  // in the window's view tree.
  HVGxfContents contents;
  // The texts and storages need no test of their own, since setScrollView makes them together with
  // the scroll view. A choice button whose tag was not found leaves an empty slot and fails the
  // load.
  if (!HVLoadGxfNamed("diffview", this, nullptr, &contents) || !diffWindow_ || !splitView_ ||
      splitView_->subviews().size() < 2 || !scrollViews_[0] || !scrollViews_[1] || !scrollViews_[2] ||
      !globalScroller_ || !glueView_ || !mergeViewReal_ || !fileNameA_ || !fileNameB_ || !numDiffs_ ||
      std::any_of(choiceButtons_.begin(), choiceButtons_.end(), [](const auto& b) { return !b; })) {
    if (diffWindow_) {
      // With the delegate gone, closing the half-built window asks nothing of this controller.
      // Clearing diffWindow_ lets a later call try the load again.
      diffWindow_->setDelegate(nullptr);
      diffWindow_->close();
      diffWindow_ = nullptr;
    }
    return false;
  }
  topPane_ = splitView_->subviews()[0];
  const HVRect merge = mergeViewReal_->frame();
  // An empty view that takes the merge pane's place while the pane is too low to be useful;
  // installMergeView swaps the two. It must exist before adjustSubviews, which can lead to such a
  // swap.
  mergeViewFake_ = HVMake<HVView>(HVRect{merge.origin, {merge.size.width, 1}});
  mergeViewFake_->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  splitView_->adjustSubviews();
  viewHeight_ = scrollViews_[0]->contentSize().height;
  mergeHeight_ = scrollViews_[2]->contentSize().height;
  // The base for the first width change that windowDidResize works out.
  previousFrameSize_ = diffWindow_->frame().size;
  return true;
}

// --- Outlets, set while the interface file loads --------------------------------

void FileDiffController::setDiffWindow(HVWindow* window) {
  diffWindow_ = HVRef<HVWindow>(window);
  if (!window) return;
  // The controller keeps its own reference, so closing the window must not release it as well.
  window->setReleasedWhenClosed(false);
  window->setDelegate(this);
  window->contentView()->setAutoresizesSubviews(true);
}

// Side 0 is the left pane, 1 the right and 2 the merge pane. The merge pane counts as a right side
// too, because the test is for any side but 0.
void FileDiffController::setScrollView(int side, RightScrollView* sv) {
  scrollViews_[static_cast<std::size_t>(side)] = HVRef<RightScrollView>(sv);
  if (!sv) return;
  sv->setIsRightSide(side != 0);
  sv->setIsMergeSide(side == 2);
  sv->setBorderType(HVBorderType::Line);
  sv->setHasVerticalScroller(false);
  sv->contentView()->setBackgroundColor(HVColor::whiteColor());
  sv->setAutoresizesSubviews(true);
  auto text = HVMake<MyText>(HVRect{{0, 0}, sv->contentSize()});
  // The merge storage alone reports its edits to this controller, through TextStorageEditObserver.
  storages_[static_cast<std::size_t>(side)] = HVMake<MyTextStorage>(side == 2 ? this : nullptr);
  text->replaceTextStorage(storages_[static_cast<std::size_t>(side)]);
  text->setController(this);
  // The text already has the size of the visible area here, which setupTextObject takes as its
  // minimum size.
  setupTextObject(*text, side == 2);
  sv->setDocumentView(text);
  texts_[static_cast<std::size_t>(side)] = text;
}

void FileDiffController::setGlobalScroller(MarkedScroller* scroller) {
  globalScroller_ = HVRef<MarkedScroller>(scroller);
  if (!scroller) return;
  // A full-length knob at 0 stands for nothing to scroll until a comparison sets the real size.
  scroller->setDoubleValueKnobProportion(0, 1.0);
  scroller->setTarget(this);
  // The name must match an entry in the class table at the end, where the action is bound to its
  // method.
  scroller->setActionName("notifyScrollAction:");
}

void FileDiffController::setMarkView(GlueView* glue) {
  glueView_ = HVRef<GlueView>(glue);
  if (glue) glue->init(this);
}

void FileDiffController::setSplitView(HVSplitView* split) {
  splitView_ = HVRef<HVSplitView>(split);
  if (!split) return;
  split->setDelegate(this);
  split->setAutoresizesSubviews(true);
  split->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
}

void FileDiffController::setNumDiffs(HVTextView* field) {
  numDiffs_ = HVRef<HVTextView>(field);
  if (!field) return;
  field->setEditable(false);
  field->setSelectable(false);
  field->setDrawsBackground(false);
}

void FileDiffController::setLeftRightButtons(HVView* buttons) {
  // Indexed by button tag, so the button tagged 3 gets the image for state 6.
  static const int states[5] = {1, 2, 4, 6, 8};
  if (!buttons) return;
  for (const auto& v : buttons->subviews()) {
    auto* b = dynamic_cast<HVButton*>(v.get());
    const int tag = b ? b->tag() : -1;
    // Subviews that are not buttons have the tag -1 here and are passed over, like tags above 4.
    if (tag < 0 || tag > 4) continue;
    b->setImage(imageForCellWithState(states[tag], {36, 24}));
    choiceButtons_[static_cast<std::size_t>(tag)] = HVRef<HVButton>(b);
  }
}

// Sets up a pane for unwrapped text: the huge container keeps lines from breaking and the view may
// grow both ways. readFileIntoTextObject turns wrapping on afterwards where a file needs it.
void FileDiffController::setupTextObject(MyText& text, bool editable) {
  text.setFont(theFont_);
  text.setEditable(editable);
  text.setRichText(true);
  text.setMaxSize({10000000, 10000000});
  text.textContainer()->setContainerSize({10000000, 10000000});
  text.textContainer()->setWidthTracksTextView(false);
  text.setDrawsBackground(false);
  text.setHorizontallyResizable(true);
  text.setVerticallyResizable(true);
  text.setMinSize(text.frame().size);
  text.setDelegate(this);
}

MyText* FileDiffController::textForSide(int side) const {
  return side >= 0 && side < 3 ? texts_[static_cast<std::size_t>(side)].get() : nullptr;
}
RightScrollView* FileDiffController::scrollViewForSide(int side) const {
  return side >= 0 && side < 3 ? scrollViews_[static_cast<std::size_t>(side)].get() : nullptr;
}
MyTextStorage* FileDiffController::storageForSide(int side) const {
  return side >= 0 && side < 3 ? storages_[static_cast<std::size_t>(side)].get() : nullptr;
}

// Gives -1 for a view that is none of the three texts.
int FileDiffController::sideFromTxt(const HVView* text) const {
  if (text == texts_[2].get()) return 2;
  if (text == texts_[0].get()) return 0;
  if (text == texts_[1].get()) return 1;
  return -1;
}

// --- Setting up a comparison -----------------------------------------------------

bool FileDiffController::doDiffForFileSet(const HVValue& fileSet) {
  // The new set replaces diffSet_ only once it has been initialised, so a failure leaves an
  // earlier comparison and its window as they were.
  auto set = HVMake<DiffSet>();
  if (app_) set->setController(app_->engine());
  if (!set->initFromFileSet(fileSet)) return false;
  diffSet_ = set;
  setupDiffList();
  return true;
}

void FileDiffController::redoDiff(HVObject*) {
  // Ask before anything else, since setupDiffList reads file B into the merge pane again and the
  // merged text is lost.
  if (!diffSet_ || !verifyCanLooseMergeChanges("Redo compare")) return;
  auto set = HVMake<DiffSet>();
  if (app_) set->setController(app_->engine());
  if (!set->initFromFileSet(diffSet_->fileSet())) return;
  diffSet_ = set;
  setupDiffList();
}

// Resets the selection and rebuilds the whole window for diffSet_, for a first comparison and for
// a repeated one. The order matters: the texts must be read before streams are computed from them,
// and the merge text must be settled before its lines are measured.
void FileDiffController::setupDiffList() {
  mergeViewAdjustingEnabled_ = false;
  currentDiffNumber_ = -1;
  selectedDiffs_.clear();
  computeLeftRightStats();

  HVPoint& ref = cascadePoint();
  // The first window stays where the interface file put it and leaves its top left corner as the
  // start. With y growing upwards, a frame at (100, 200) that is 600 high gives (100, 800).
  if (ref.x == -1) {
    const HVRect f = diffWindow_->frame();
    ref = {f.origin.x, HVMaxY(f)};
  } else {
    ref = diffWindow_->cascadeTopLeftFromPoint(ref);
  }

  diffWindow_->setDocumentEdited(false);
  setupFileNameDisplays(diffSet_->displayFileNameA(), diffSet_->displayFileNameB(), diffSet_->displayFileNameM());
  readFileIntoTextObject(0, diffSet_->initFileNameA());
  readFileIntoTextObject(1, diffSet_->initFileNameB());
  // The merge pane starts as a copy of file B; updateMergeToReflectDiffList then brings it in line
  // with the choices.
  readFileIntoTextObject(2, diffSet_->initFileNameB());

  computeStreams();
  updateMergeToReflectDiffList();
  computeDiffRects();
  computeBolds();

  // The merge pane starts collapsed, one point tall.
  if (splitView_->subviews().size() >= 2) {
    HVView* bottom = splitView_->subviews()[1].get();
    HVView* top = splitView_->subviews()[0].get();
    // The sum of both heights is kept, so 500 points become 499 above and 1 below.
    const double total = top->frame().size.height + bottom->frame().size.height;
    top->setFrameSize({top->frame().size.width, total - 1});
    bottom->setFrameSize({bottom->frame().size.width, 1});
    splitView_->adjustSubviews();
    splitViewDidResizeSubviews(splitView_.get());
  }
  updateGlueView();
  setupGlobalScroller();
  computeDiffRects();

  diffWindow_->makeKeyAndOrderFront(nullptr);
  diffWindow_->display();
  diffWindow_->makeFirstResponder(myDiffResponder_.get());
  mergeViewAdjustingEnabled_ = true;
}

// Follows the file set to a weak reference, from there to the directory contents and on to their
// delegate. A missing step gives null, which callers take to mean that no directory window is
// linked.
DirectoryDiffLink* directoryDiffLinkOf(const HVValue& set) {
  const HVValue* dd = set.find(keys::kDirectoryDiff);
  HVRef<WeakReference> ref = dd ? dd->objectAs<WeakReference>() : HVRef<WeakReference>();
  HVRef<DirectoryDiffContents> contents = ref ? HVCast<DirectoryDiffContents>(ref->target()) : HVRef<DirectoryDiffContents>();
  return contents ? dynamic_cast<DirectoryDiffLink*>(contents->delegate()) : nullptr;
}

// The set refers to its node weakly, so the result can be null and must be tested, as
// semiPathOfFileSet does.
HVRef<FileDiffValue> fileDiffValueOf(const HVValue& set) {
  const HVValue* fdv = set.find(keys::kFDV);
  HVRef<WeakReference> ref = fdv ? fdv->objectAs<WeakReference>() : HVRef<WeakReference>();
  return ref ? HVCast<FileDiffValue>(ref->target()) : HVRef<FileDiffValue>();
}

std::string FileDiffController::semiPathOfFileSet() const {
  HVRef<FileDiffValue> node = fileDiffValueOf(fileSet());
  return node ? node->semiPath() : std::string();
}

DirectoryDiffLink* FileDiffController::directoryDiffOfFileSet() const { return directoryDiffLinkOf(fileSet()); }

// The name fields read like "a.c - /x/old". The title uses the merge file if there is one, else
// the name with the directory comparison it belongs to, else a form like "a.c vs. b.c".
void FileDiffController::setupFileNameDisplays(const std::string& a, const std::string& b, const std::string& m) {
  auto represented = [](const std::string& path) {
    return HVFormat("%@ - %@", HVLastPathComponent(path), HVPathByDeletingLastComponent(path));
  };
  fileNameA_->setStringValue(represented(a));
  fileNameB_->setStringValue(represented(b));
  if (!m.empty()) {
    diffWindow_->setTitleWithRepresentedFilename(m);
  } else if (DirectoryDiffLink* dd = directoryDiffOfFileSet()) {
    diffWindow_->setTitle(HVFormat("%@ (%@)", HVLastPathComponent(a), dd->versusString()));
  } else {
    diffWindow_->setTitle(HVFormat("%@ vs. %@", HVLastPathComponent(a), HVLastPathComponent(b)));
  }
}

// Replaces a pane's text and decides how the pane is laid out. A file that cannot be read gives an
// empty text. The flags and the line height are set before sizePaneToFit, which depends on them.
void FileDiffController::readFileIntoTextObject(int side, const std::string& path) {
  const auto i = static_cast<std::size_t>(side);
  MyText& text = *texts_[i];
  MyTextStorage& storage = *storages_[i];
  const std::optional<std::string> bytes = readFileBytes(path);
  const bool alwaysWrap = app_ && app_->windowPreferences().alwaysWrapLines;
  rtf_[i] = bytes && juxtal::isRichText(*bytes);
  HVRef<HVMutableAttributedString> rich;
  if (rtf_[i]) rich = HVRichText::readRTF(*bytes);
  storage.beginEditing();
  if (rich) {
    storage.setAttributedString(*rich);
  } else {
    // Also reached when the bytes looked like rich text but could not be parsed; the pane then
    // shows them as plain text and must be treated so.
    rtf_[i] = false;
    HVTextAttributes attrs;
    attrs.set(HVFontAttributeName, theFont_);
    storage.setAttributedString(HVAttributedString(bytes ? decodeText(*bytes) : std::u16string(), attrs));
  }
  // A text that is not empty always ends in a newline, which gives the position after the last
  // line a clear y. The added newline takes the attributes of the last character, so the font does
  // not change there.
  if (storage.length() && storage.string().back() != u'\n') {
    HVTextAttributes attrs = storage.attributesAtIndex(storage.length() - 1, nullptr);
    storage.replaceCharactersInRange({storage.length(), 0}, HVAttributedString(std::u16string(u"\n"), attrs));
  }
  storage.endEditing();
  // Each pane wraps by its own file: rich text always, plain text when asked.
  wraps_[i] = alwaysWrap || rtf_[i];
  RightScrollView& sv = *scrollViews_[i];
  if (wraps_[i]) {
    text.setHorizontallyResizable(false);
    text.setFrameSize({sv.contentSize().width, text.frame().size.height});
    text.textContainer()->setWidthTracksTextView(true);
    // The frame was set before tracking was switched on, so the container has to be told the width
    // once by hand.
    text.textContainer()->textViewFrameSizeChanged(text.frame().size);
  } else {
    text.setHorizontallyResizable(true);
    text.textContainer()->setWidthTracksTextView(false);
    text.textContainer()->setContainerSize({10000000, 10000000});
  }
  uniform_[i] = !wraps_[i] && !rtf_[i];
  lineHeight_[i] = 0;
  // Any line gives the same height in such a pane, so measuring the first is enough.
  if (uniform_[i] && storage.length()) {
    text.layoutManager()->ensureLayoutForCharacterIndex(0);
    lineHeight_[i] = text.layoutManager()->lineFragmentRectForGlyphAtIndex(0).size.height;
  }
  // An empty text has no line to measure and stays at height 0. It falls back to the layout
  // manager, which also keeps lineNumberForYCoordinate from dividing by zero.
  if (uniform_[i] && lineHeight_[i] <= 0) uniform_[i] = false;
  sizePaneToFit(side);
  sv.contentView()->scrollToPoint({0, 0});
  sv.reflectScrolledClipView(sv.contentView());
}

void FileDiffController::sizePaneToFit(int side) {
  const auto i = static_cast<std::size_t>(side);
  MyText& text = *texts_[i];
  if (uniform_[i]) {
    // One font, no wrapping: the height follows from the lines, and only the
    // lines shown are ever laid out.
    const double h = lineHeight_[i] * storages_[i]->lineCount();
    double w = text.frame().size.width;
    if (text.isHorizontallyResizable()) {
      double widest = 0;
      const std::u16string& s = storages_[i]->string();
      std::size_t longest = 0, start = 0;
      for (std::size_t k = 0; k <= s.size(); ++k)
        if (k == s.size() || s[k] == u'\n') {
          longest = std::max(longest, k - start);
          start = k + 1;
        }
      // The width is an estimate from a run of M, without laying out the line: 80 characters of 7
      // points give 572 with the margin of 12. Longer lines count as 2000 characters, which bounds
      // the string built here.
      widest = theFont_ ? theFont_->widthOfString(std::u16string(std::min<std::size_t>(longest, 2000), u'M')) + 12 : 0;
      w = std::max(widest, scrollViews_[i]->contentSize().width);
    }
    text.setFrameSize({w, std::max(h, text.minSize().height)});
    return;
  }
  // Wrapped or mixed-font lines differ in height, so the full layout is needed before the size is
  // known.
  text.layoutManager()->ensureLayoutToEnd();
  text.sizeToFit();
}

// --- Lines and rectangles -----------------------------------------------------------

double FileDiffController::yPositionForLine(int side, int line) const {
  const auto i = static_cast<std::size_t>(side);
  MyTextStorage& storage = *storages_[i];
  const std::size_t pos = storage.characterPositionFromLine(line);
  // Covers the first line and an empty text, so the code below can step back to a last character.
  if (pos == 0) return 0;
  if (uniform_[i]) {
    // The line holding pos; a position at the end is the line after the last.
    const int l = pos >= storage.length() ? storage.lineCount() + 1 : line;
    return lineHeight_[i] * (l - 1);
  }
  HVLayoutManager& lm = *texts_[i]->layoutManager();
  if (pos >= storage.length()) {
    // The character index serves as glyph index here and below.
    const unsigned last = static_cast<unsigned>(storage.length() - 1);
    lm.ensureLayoutForCharacterIndex(last);
    HVRect r = lm.lineFragmentRectForGlyphAtIndex(last);
    // After a final newline the next line starts at the bottom of that fragment; otherwise the
    // last line itself is meant.
    return storage.string()[last] == u'\n' ? HVMaxY(r) : r.origin.y;
  }
  lm.ensureLayoutForCharacterIndex(static_cast<unsigned>(pos));
  return lm.lineFragmentRectForGlyphAtIndex(static_cast<unsigned>(pos)).origin.y;
}

// The reverse of yPositionForLine, with lines counted from 1. Values above or below the text give
// the first or the last line.
int FileDiffController::lineNumberForYCoordinate(int side, double y) const {
  const auto i = static_cast<std::size_t>(side);
  MyTextStorage& storage = *storages_[i];
  if (uniform_[i]) {
    const int l = static_cast<int>(std::floor(std::max(0.0, y) / lineHeight_[i])) + 1;
    return std::min(l, std::max(1, storage.lineCount()));
  }
  HVLayoutManager& lm = *texts_[i]->layoutManager();
  const unsigned g = lm.glyphIndexForPoint({0, y});
  // The clamp keeps the index on an existing character, or at 0 for an empty text.
  return storage.lineFromCharacterPosition(std::min<std::size_t>(g, storage.length() ? storage.length() - 1 : 0));
}

DiffRange FileDiffController::rangeForLine(int a, int na, int b, int nb, double u, double d, bool inMergeView) const {
  DiffRange r;
  // For the merge pane the first range is measured in text 2, and start2 and end2 stay 0.
  const int first = inMergeView ? 2 : 0;
  const double ya = yPositionForLine(first, a);
  if (na == 0) {
    r.start1 = ya - u;
    r.end1 = ya + d;
  } else {
    r.start1 = nb == 0 ? ya - u : ya;
    const double ye = yPositionForLine(first, a + na);
    r.end1 = nb == 0 ? ye + d : ye;
  }
  if (!inMergeView) {
    const double yb = yPositionForLine(1, b);
    if (nb == 0) {
      r.start2 = yb - u;
      r.end2 = yb + d;
    } else {
      r.start2 = na == 0 ? yb - u : yb;
      const double ye = yPositionForLine(1, b + nb);
      r.end2 = na == 0 ? ye + d : ye;
    }
  }
  return r;
}

void FileDiffController::rangeForLine(int line, int delta, int otherLine, int otherDelta, Span& first, Span& second) {
  const DiffRange r = rangeForLine(line, delta, otherLine, otherDelta, 1.0, 2.0, false);
  first = {r.start1, r.end1};
  second = {r.start2, r.end2};
}

void FileDiffController::rangeForLineInMergeView(int line, int delta, int otherLine, int otherDelta, double upFudge,
                                                 double downFudge, Span& first) {
  const DiffRange r = rangeForLine(line, delta, otherLine, otherDelta, upFudge, downFudge, true);
  first = {r.start1, r.end1};
}

// Reads coordinates already stored in the item, so it is as fresh as the last computeDiffRects.
DiffRange FileDiffController::rangeForDiffItem(const DiffItem& item) const {
  return {item.startCoordinate(0), item.endCoordinate(0), item.startCoordinate(1), item.endCoordinate(1)};
}

HVRect FileDiffController::rectForDiff(int index, int side) const {
  if (side < 0 || side > 2) throw std::logic_error("bogus input to rectForDiff::");
  return diffAt(index).rectForSide(side);
}

// Has to be repeated after whatever moves line tops, such as a new text or a new wrapping width,
// because the items keep the results.
void FileDiffController::computeDiffRects() {
  if (diffSet_) diffSet_->computeDiffRects(*this);
}

void FileDiffController::computeStreams() {
  if (diffSet_) diffSet_->computeStreamsWithAttributedString(storages_[0]->string(), storages_[1]->string());
}

// Without a DiffSet the summary is emptied.
void FileDiffController::computeLeftRightStats() {
  auto summary = HVMake<HVMutableAttributedString>();
  HVRef<HVFont> font = HVFont::userFontOfSize(12);
  if (diffSet_)
    for (const SummaryRun& run : diffSet_->descriptionString())
      summary->appendAttributedString(run.color == SummaryRun::Color::Reddish ? *reddish(run.text, font.get())
                                                                             : *black(run.text, font.get()));
  numDiffs_->textStorage()->setAttributedString(*summary);
}

// Takes a point in window coordinates. A view that is neither the left nor the right text counts
// as the merge pane; the first matching difference wins, and -1 means none.
int FileDiffController::diffNumberForPosition(const HVPoint& windowPoint, const HVView* text) const {
  const int side = text == texts_[0].get() ? 0 : text == texts_[1].get() ? 1 : 2;
  const HVPoint p = texts_[static_cast<std::size_t>(side)]->convertPointFromView(windowPoint, nullptr);
  for (int i = 0; i < diffCount(); ++i)
    if (HVPointInRect(p, diffAt(i).rectForSide(side))) return i;
  return -1;
}

// Returns whole lines, with lastLine included, and selects them in the pane as a side effect. An
// impossible range gives no value, which differs from an empty string.
std::optional<std::u16string> FileDiffController::textForView(int side, int firstLine, int lastLine) {
  if (side < 0 || side > 2 || lastLine < firstLine) return std::nullopt;
  MyTextStorage& s = *storages_[static_cast<std::size_t>(side)];
  const std::size_t from = s.characterPositionFromLine(firstLine), to = s.characterPositionFromLine(lastLine + 1);
  if (to < from) return std::nullopt;
  texts_[static_cast<std::size_t>(side)]->setSelectedRange(
      {static_cast<unsigned>(from), static_cast<unsigned>(to - from)});
  if (diffWindow_) diffWindow_->makeFirstResponder(myDiffResponder_.get());
  return s.string().substr(from, to - from);
}

bool FileDiffController::isSelected(int index) {
  return std::find(selectedDiffs_.begin(), selectedDiffs_.end(), index) != selectedDiffs_.end();
}

bool FileDiffController::showOutlineForDiff(int index) const {
  return std::find(selectedDiffs_.begin(), selectedDiffs_.end(), index) != selectedDiffs_.end();
}

// --- Window ---------------------------------------------------------------------

bool FileDiffController::mergeViewIsDisplayed() const {
  return splitView_->subviews().size() >= 2 && splitView_->subviews()[1].get() == mergeViewReal_.get();
}

HVSize FileDiffController::windowWillResize(HVWindow* w, const HVSize& proposed) {
  // Keep the size before the change, since windowDidResize sees only the new frame. The width is
  // held at 300 or more; the height is free.
  previousFrameSize_ = w->frame().size;
  return {std::max(300.0, proposed.width), proposed.height};
}

void FileDiffController::windowDidResize(HVWindow* w) {
  const int dw = static_cast<int>(w->frame().size.width - previousFrameSize_.width);
  // Updated at once, so a second notice for the same size works out a change of 0.
  previousFrameSize_ = w->frame().size;
  // The right side takes dw - h, so an odd point is not lost: 101 points more give 50 to the left
  // and 51 to the right, and the centre strip moves by 50.
  const int h = dw / 2;
  auto grow = [](HVView* v, double dx, double dwidth) {
    HVRect f = v->frame();
    v->setFrame({{f.origin.x + dx, f.origin.y}, {f.size.width + dwidth, f.size.height}});
  };
  grow(scrollViews_[0].get(), 0, h);
  grow(fileNameA_.get(), 0, h);
  grow(scrollViews_[1].get(), h, dw - h);
  grow(fileNameB_.get(), h, dw - h);
  grow(glueView_.get(), h, 0);
  for (int side = 0; side < 2; ++side) {
    MyText& t = *texts_[static_cast<std::size_t>(side)];
    // Wrapped text must match the visible width exactly. Unwrapped text takes its share of the
    // change but does not get narrower than the visible area.
    if (wraps_[static_cast<std::size_t>(side)]) {
      t.setFrameSize({scrollViews_[static_cast<std::size_t>(side)]->contentSize().width, t.frame().size.height});
    } else {
      const double add = side == 0 ? h : dw - h;
      t.setFrameSize({std::max(t.frame().size.width + add, scrollViews_[static_cast<std::size_t>(side)]->contentSize().width),
                      t.frame().size.height});
    }
  }
  viewHeight_ = scrollViews_[0]->contentSize().height;
  mergeHeight_ = scrollViews_[2]->contentSize().height;
  // A new width breaks wrapped lines elsewhere and moves everything below them. Heights come
  // first, then the rectangles, the scroll size and the position, each resting on the one before.
  // Without wrapping the line tops stay put and the scroll size is enough.
  if (!noWrap()) {
    for (int side = 0; side < 3; ++side)
      if (wraps_[static_cast<std::size_t>(side)]) sizePaneToFit(side);
    computeDiffRects();
    computeTotalScrollSize();
    positionBasedOn(0);
  } else {
    computeTotalScrollSize();
  }
  diffWindow_->display();
}

// The divider leaves 25 points to the upper part and 1 to the lower, the height of a collapsed
// merge pane.
void FileDiffController::splitViewConstrainMinMax(HVSplitView*, double* min, double* max, int) {
  *min += 25;
  *max -= 1;
}

void FileDiffController::installMergeView(bool real) {
  if (splitView_->subviews().size() < 2) return;
  HVView* now = splitView_->subviews()[1].get();
  HVView* want = real ? mergeViewReal_.get() : mergeViewFake_.get();
  if (now == want) return;
  const HVRect f = now->frame();
  HVRef<HVView> keep(want);
  splitView_->replaceSubview(now, keep);
  want->setFrame(f);
}

void FileDiffController::splitViewDidResizeSubviews(HVSplitView*) {
  if (splitView_->subviews().size() >= 2) {
    const double h = splitView_->subviews()[1]->frame().size.height;
    installMergeView(h >= 10);
  }
  viewHeight_ = scrollViews_[0]->contentSize().height;
  mergeHeight_ = scrollViews_[2]->contentSize().height;
  // The split view is also adjusted by loadInterface, before there is a comparison to measure.
  if (diffSet_) computeTotalScrollSize();
}

void FileDiffController::windowDidBecomeMain(HVWindow*) {
  if (app_) app_->setMeAsCurrent(this);
}

void FileDiffController::windowDidResignMain(HVWindow*) {
  if (app_) app_->resignMeAsCurrent(this);
}

// Refusing leaves the comparison untouched. Once the user agrees, the controller signs off here
// and the window goes on to close itself.
bool FileDiffController::windowShouldClose(HVWindow*) {
  if (!verifyCanLooseMergeChanges("Close")) return false;
  // closeInternals makes the application drop this controller, which could release the last
  // reference while the method is still running.
  HVRef<FileDiffController> keep(this);
  closeInternals();
  return true;
}

// Goes through the window, so that windowShouldClose can ask about unsaved merge changes. close()
// below does not ask.
void FileDiffController::performClose(HVObject*) {
  if (diffWindow_) diffWindow_->performClose(nullptr);
}

void FileDiffController::close() {
  HVRef<FileDiffController> keep(this);
  // This clears the window's delegate, so the close that follows cannot come back through
  // windowShouldClose.
  closeInternals();
  if (diffWindow_) diffWindow_->close();
}

void FileDiffController::closeInternals() {
  // Makes the sign-off happen once, whichever way the window is closed; the destructor reads the
  // same flag.
  if (closed_) return;
  closed_ = true;
  const HVValue set = fileSet();
  HVNotificationCenter::defaultCenter()->post(didAbortNotification, set);
  DiffControllerInterface::comparisonDidEnd(set);
  // The link is found through diffSet_, which therefore has to be still in place at this point.
  if (DirectoryDiffLink* dd = directoryDiffOfFileSet()) dd->removeSubsidiary(this);
  if (diffWindow_) {
    diffWindow_->setDelegate(nullptr);
    // Takes the responder, whose delegate is this controller, out of the window's event path.
    diffWindow_->makeFirstResponder(nullptr);
  }
  // Comes last because it may give up the application's reference; the callers hold one of their
  // own until they return.
  if (app_) app_->removeDiffer(this);
}

void FileDiffController::copySelectedItems(HVObject*) {
  // The DiffSet does the copying and gets this controller to ask which differences are selected
  // and for their text.
  if (diffSet_) diffSet_->copy(*this);
}

// Binds the names used by the interface file and by setActionName to the methods, so a renamed
// method or selector must be changed here as well. The three scroll view setters exist separately
// because an outlet passes just the view and not its side.
HV_CLASS_DEFINE(FileDiffController, {"setDiffWindow:", HVMethodOf(&FileDiffController::setDiffWindow)},
                {"setScrollView1:", HVMethodOf(&FileDiffController::setScrollView1)},
                {"setScrollView2:", HVMethodOf(&FileDiffController::setScrollView2)},
                {"setScrollViewM:", HVMethodOf(&FileDiffController::setScrollViewM)},
                {"setGlobalScroller:", HVMethodOf(&FileDiffController::setGlobalScroller)},
                {"setMarkView:", HVMethodOf(&FileDiffController::setMarkView)},
                {"setSplitView:", HVMethodOf(&FileDiffController::setSplitView)},
                {"setMergeView:", HVMethodOf(&FileDiffController::setMergeView)},
                {"setFileNameA:", HVMethodOf(&FileDiffController::setFileNameA)},
                {"setFileNameB:", HVMethodOf(&FileDiffController::setFileNameB)},
                {"setNumDiffs:", HVMethodOf(&FileDiffController::setNumDiffs)},
                {"setLeftRightButtons:", HVMethodOf(&FileDiffController::setLeftRightButtons)},
                {"mergeDiff:", HVMethodOf(&FileDiffController::mergeDiff)},
                {"notifyScrollAction:", HVMethodOf(&FileDiffController::notifyScrollAction)},
                {"nextDiff:", HVMethodOf(&FileDiffController::nextDiff)},
                {"prevDiff:", HVMethodOf(&FileDiffController::prevDiff)},
                {"nextLeft:", HVMethodOf(&FileDiffController::nextLeft)},
                {"prevLeft:", HVMethodOf(&FileDiffController::prevLeft)},
                {"nextRight:", HVMethodOf(&FileDiffController::nextRight)},
                {"prevRight:", HVMethodOf(&FileDiffController::prevRight)},
                {"nextConflict:", HVMethodOf(&FileDiffController::nextConflict)},
                {"prevConflict:", HVMethodOf(&FileDiffController::prevConflict)},
                {"selectAll:", HVMethodOf(&FileDiffController::selectAll)},
                {"jumpToSelection:", HVMethodOf(&FileDiffController::jumpToSelection)},
                {"saveMerge:", HVMethodOf(&FileDiffController::saveMerge)},
                {"saveMergeAs:", HVMethodOf(&FileDiffController::saveMergeAs)},
                {"redoDiff:", HVMethodOf(&FileDiffController::redoDiff)},
                {"copySelectedItems:", HVMethodOf(&FileDiffController::copySelectedItems)},
                {"performClose:", HVMethodOf(&FileDiffController::performClose)})

}  // namespace juxtal::ui
