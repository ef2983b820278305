// FileDiffController: one file comparison window: the left and right panes
// with the centre strip between them, the global scroller that moves every
// pane, the merge pane below (collapsed at first), the names, the summary
// and the merge choice buttons. It keeps the comparison's DiffSet, the
// selection and the current difference, the common scroll space, the merged
// text and its saving. The window's views come from an interface file; the drawing of the
// strip and the panes is in GlueView and MyText, which call back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "juxtal/ComparisonWindow.h"
#include "juxtal/DiffSet.h"
#include "juxtal/ui/MyTextStorage.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVSplitView.h"
#include "panelor/controls/HVTextField.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVClass.h"

class HVFont;

namespace juxtal::ui {

class DiffAppController;
class DiffResponder;
class DirectoryDiffLink;
class GlueView;
class MarkedScroller;
class MyText;
class RightScrollView;

// The y range of a difference in the first and second text.
struct DiffRange {
  double start1 = 0, end1 = 0, start2 = 0, end2 = 0;
};

class FileDiffController : public HVObject,
                           public ComparisonWindow,
                           public HVWindowDelegate,
                           public HVSplitViewDelegate,
                           public TextStorageEditObserver,
                           public HVTextViewDelegate {
  HV_CLASS(FileDiffController, HVObject)

 public:
  explicit FileDiffController(DiffAppController* app = nullptr);
  ~FileDiffController() override;
  // Makes the window (not shown) from the interface file "diffview" of the
  // main bundle; false when the file is missing or lacks one of the views.
  bool loadInterface();

  // Outlets of the interface file; each finishes the set-up of its view.
  void setDiffWindow(HVWindow* window);
  void setScrollView1(RightScrollView* sv) { setScrollView(0, sv); }
  void setScrollView2(RightScrollView* sv) { setScrollView(1, sv); }
  void setScrollViewM(RightScrollView* sv) { setScrollView(2, sv); }
  void setGlobalScroller(MarkedScroller* scroller);
  void setMarkView(GlueView* glue);
  void setSplitView(HVSplitView* split);
  void setMergeView(HVView* view) { mergeViewReal_ = HVRef<HVView>(view); }
  void setFileNameA(HVTextField* field) { fileNameA_ = HVRef<HVTextField>(field); }
  void setFileNameB(HVTextField* field) { fileNameB_ = HVRef<HVTextField>(field); }
  void setNumDiffs(HVTextView* field);
  // A view holding the five choice buttons, tagged 0 to 4.
  void setLeftRightButtons(HVView* buttons);

  // The comparison: false (window never shown) when the DiffSet could not be made.
  bool doDiffForFileSet(const HVValue& fileSet);
  void redoDiff(HVObject* sender);
  void setupDiffList();

  // --- Parts of the window ------------------------------------------------
  HVWindow* window() const { return diffWindow_.get(); }
  DiffSet* diffSet() const { return diffSet_.get(); }
  DiffItem& diffAt(int index) const { return diffSet_->diffAt(static_cast<std::size_t>(index)); }
  int diffCount() const { return diffSet_ ? static_cast<int>(diffSet_->count()) : 0; }
  MyText* textForSide(int side) const;
  RightScrollView* scrollViewForSide(int side) const;
  MyTextStorage* storageForSide(int side) const;
  GlueView* glueView() const { return glueView_.get(); }
  MarkedScroller* globalScroller() const { return globalScroller_.get(); }
  HVTextView* numDiffsField() const { return numDiffs_.get(); }
  HVTextField* fileNameField(int side) const { return side == 0 ? fileNameA_.get() : fileNameB_.get(); }
  HVButton* choiceButton(int tag) const { return tag >= 0 && tag < 5 ? choiceButtons_[static_cast<std::size_t>(tag)].get() : nullptr; }
  HVSplitView* splitView() const { return splitView_.get(); }
  HVValue fileSet() const { return diffSet_ ? diffSet_->fileSet() : HVValue(); }
  HVValue fileSetSansSemiPath() const { return fileSet(); }
  bool isRichText() const { return rtf_[2]; }
  bool noWrap() const { return !wraps_[0] && !wraps_[1] && !wraps_[2]; }
  int sideFromTxt(const HVView* text) const;

  // --- Geometry of lines --------------------------------------------------
  double yPositionForLine(int side, int line) const;
  int lineNumberForYCoordinate(int side, double y) const;
  double startOfLine(int line, int side) const { return yPositionForLine(side, line); }
  DiffRange rangeForLine(int a, int na, int b, int nb, double up, double down, bool inMergeView) const;
  DiffRange rangeForDiffItem(const DiffItem& item) const;
  HVRect rectForDiff(int index, int side) const;
  void computeDiffRects();
  void computeStreams();
  void computeLeftRightStats();
  int diffNumberForPosition(const HVPoint& windowPoint, const HVView* text) const;

  // ComparisonWindow (what the DiffSet asks).
  void rangeForLine(int line, int delta, int otherLine, int otherDelta, Span& first, Span& second) override;
  void rangeForLineInMergeView(int line, int delta, int otherLine, int otherDelta, double upFudge, double downFudge,
                               Span& first) override;
  std::optional<std::u16string> textForView(int side, int firstLine, int lastLine) override;
  bool isSelected(int index) override;

  // --- Synchronised scrolling ---------------------------------------------
  void setupGlobalScroller() { computeTotalScrollSize(); }
  void computeTotalScrollSize();
  void notifyScrollAction(HVObject* sender);
  void notifyScroll(double value);
  void setGlobalScrollPosition(double g, double& left, double& right, double& merge) const;
  double getTargetPositionFromLeft(double y) const;
  double getTargetPositionFromRight(double y) const;
  double getTargetPercentageFromMerge(double y) const;
  double mergeViewYPositionForTarget(double value) const;
  double getTargetPositionFromSide(int side) const;
  void positionBasedOn(int side);
  void positionBasedOnText(HVView* text) { positionBasedOn(sideFromTxt(text)); }
  void reflectAutoScroll(HVView* text);
  void notifyMouseUp();
  double getKludgeFactor() const;
  void updateDiffMarks();
  void updateScrollView();
  double totalScrollSize() const { return totalScrollSize_; }
  double viewHeight() const { return viewHeight_; }
  double mergeViewHeight() const { return mergeViewIsDisplayed() ? mergeHeight_ : 0; }
  bool mergeViewIsDisplayed() const;
  // The top of a pane's visible area.
  double paneTop(int side) const;

  // --- Highlighting, selection and navigation ----------------------------
  void highlight(const HVRect& rect, MyText& text);
  int firstDiffToConsider(const HVRect& rect, int side) const;
  bool showOutlineForDiff(int index) const;
  void computeBolds();
  void computeBoldsDisplay();
  void notifySelectDiffNumber(int index, bool extend, bool scroll);
  void moveToDiffPosition(int index, bool scroll);
  void nextState(unsigned mask, bool includeConflict);
  void prevState(unsigned mask, bool includeConflict);
  void nextDiff(HVObject*) { nextState(~0u, true); }
  void prevDiff(HVObject*) { prevState(~0u, true); }
  void nextLeft(HVObject*) { nextState(1, true); }
  void prevLeft(HVObject*) { prevState(1, true); }
  void nextRight(HVObject*) { nextState(2, true); }
  void prevRight(HVObject*) { prevState(2, true); }
  void nextConflict(HVObject*) { nextState(0, true); }
  void prevConflict(HVObject*) { prevState(0, true); }
  void selectAll(HVObject*);
  void scrollToCurrentDiff();
  void jumpToSelection(HVObject*);
  bool findText(const std::string& text, bool ignoreCase, bool wrap, bool backwards);
  std::string enterFindSelection();
  bool selectRange(bool lines, const std::string& text);
  std::string computeLineRange() const;
  int currentDiffNumber() const { return currentDiffNumber_; }
  const std::vector<int>& selectedDiffs() const { return selectedDiffs_; }
  void copySelectedItems(HVObject*);

  // --- Merge choices and saving -------------------------------------------
  void mergeDiff(HVObject* sender);
  void mergeDiffDirection(int state);
  void setMergeForDiffToState(int state, int index);
  void modifyMergeForDiff(DiffItem& item, int state);
  HVRef<HVAttributedString> stringForDiffItem(const DiffItem& item, int state) const;
  HVRef<HVAttributedString> textFor(int firstLine, int count, int side) const;
  void updateMergeToReflectDiffList();
  void addNewlines(int count, int startLine);
  void replacedText(const std::u16string& oldText, const std::u16string& newText, unsigned position) override;
  bool deboldOnEdit() override;
  void textDidChange(HVTextView& view) override;
  void saveMerge(HVObject*);
  void saveMergeAs(HVObject*);
  bool saveMergeAsName(const std::string& path);
  bool mergeBeenSaved() const;
  bool verifyCanLooseMergeChanges(const std::string& title);
  // The bytes Save writes: the merged text in the encoding of file B, or its
  // rich text; nothing (after an alert) when the text cannot be encoded.
  std::optional<std::string> mergedFileData();
  std::u16string mergedText() const;

  // --- Centre strip ---------------------------------------------------------
  bool arrowsShown() const;
  bool numbersShown() const;
  void updateGlueView();
  void notifyMarkViewMoved(double dx);
  double getMinimumPositionForMarkView() const;
  double getMaximumPositionForMarkView() const;

  // --- Window ---------------------------------------------------------------
  void close();
  bool windowShouldClose(HVWindow* sender) override;
  void windowDidBecomeMain(HVWindow*) override;
  void windowDidResignMain(HVWindow*) override;
  HVSize windowWillResize(HVWindow*, const HVSize& proposed) override;
  void windowDidResize(HVWindow*) override;
  void splitViewConstrainMinMax(HVSplitView*, double* min, double* max, int index) override;
  void splitViewDidResizeSubviews(HVSplitView*) override;
  void performClose(HVObject*);
  std::string copyMenuItemText() const { return "Copy Selected Changes"; }

 private:
  friend class FileDiffControllerTestAccess;
  void setScrollView(int side, RightScrollView* sv);
  void setupTextObject(MyText& text, bool editable);
  void readFileIntoTextObject(int side, const std::string& path);
  void setupFileNameDisplays(const std::string& a, const std::string& b, const std::string& m);
  void sizePaneToFit(int side);
  void installMergeView(bool real);
  void closeInternals();
  std::string semiPathOfFileSet() const;
  DirectoryDiffLink* directoryDiffOfFileSet() const;
  bool writeData(const std::string& data, const std::string& path);
  bool directoryExistsFor(const std::string& path);
  void setBoldForText(int side, std::size_t start, std::size_t end);
  void scrollPaneTo(int side, double y);
  HVFont* font() const { return theFont_.get(); }

  DiffAppController* app_ = nullptr;  // not owned: the application controller outlives its windows
  HVRef<HVWindow> diffWindow_;
  HVRef<DiffResponder> myDiffResponder_;
  std::array<HVRef<RightScrollView>, 3> scrollViews_;
  std::array<HVRef<MyText>, 3> texts_;
  std::array<HVRef<MyTextStorage>, 3> storages_;
  HVRef<MarkedScroller> globalScroller_;
  HVRef<HVView> topPane_, mergeViewReal_, mergeViewFake_;
  HVRef<HVSplitView> splitView_;
  HVRef<HVTextField> fileNameA_, fileNameB_;
  HVRef<HVTextView> numDiffs_;  // the summary, its conflict count in colour
  HVRef<GlueView> glueView_;
  std::array<HVRef<HVButton>, 5> choiceButtons_;
  HVRef<DiffSet> diffSet_;
  HVRef<HVFont> theFont_;
  int currentDiffNumber_ = -1;
  std::vector<int> selectedDiffs_;
  double viewHeight_ = 0, mergeHeight_ = 100, totalScrollSize_ = 0;
  double leftSideHeight_ = 0, rightSideHeight_ = 0, mergeSideHeight_ = 0;
  // Per pane: rich text, lines wrapped, one font without wrapping (line
  // tops then follow from the line height alone), that height.
  std::array<bool, 3> rtf_{}, wraps_{}, uniform_{};
  std::array<double, 3> lineHeight_{};
  HVSize previousFrameSize_{};
  bool mergeViewAdjustingEnabled_ = false;
  bool closed_ = false;
};

}  // namespace juxtal::ui
