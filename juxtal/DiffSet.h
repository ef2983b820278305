// DiffSet: one file comparison: runs GNU diff (two files) or diff3 (with a
// common ancestor), keeps the hunks in ascending order with their merge
// choices, and derives the line arithmetic, the merged text, word marks and
// a context diff. Made by the file comparison window and the directory merge.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "juxtal/DiffItem.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVValue.h"

namespace juxtal {

class ComparisonWindow;
class DiffController;

// A piece of the summary line; the window gives each its colour.
struct SummaryRun {
  enum class Color { Black, Reddish };
  std::string text;
  Color color = Color::Black;
};

class DiffSet : public HVObject {
  HV_CLASS(DiffSet, HVObject)

 public:
  DiffSet() = default;
  explicit DiffSet(DiffController& controller) : controller_(&controller) {}
  void setController(DiffController& controller) { controller_ = &controller; }

  // The comparison; false after an alert (the set is then dropped).
  bool initFromFileSet(const HVValue& fileSet);
  // The comparison again on the kept set.
  bool initFromSelf();

  std::size_t count() const { return diffList_.size(); }
  DiffItem& diffAt(std::size_t i) { return *diffList_.at(i); }
  const DiffItem& diffAt(std::size_t i) const { return *diffList_.at(i); }
  const HVValue& fileSet() const { return fileSet_; }
  bool useDiff3() const { return useDiff3_; }

  std::string fileNameA() const;
  std::string fileNameB() const;
  std::string fileNameX() const;
  std::string fileNameM() const;
  std::string displayFileNameA() const;
  std::string displayFileNameB() const;
  std::string displayFileNameX() const;
  std::string displayFileNameM() const;
  std::string initFileNameA() const;
  std::string initFileNameB() const;
  std::string initFileNameX() const;
  std::optional<HVDate> fileTimeA() const;
  std::optional<HVDate> fileTimeB() const;
  void setMergeName(const std::string& name);

  int computeRightLineNumberFor(const DiffItem& item) const;
  // Raises an internal-consistency exception for a hunk not in the list.
  int computeMergeLineNumberFor(const DiffItem& item) const;

  // Takes every hunk's left and right text from the two texts, once.
  void computeStreamsWithAttributedString(const std::u16string& left, const std::u16string& right);
  // The merged text for the current choices.
  std::u16string mergeString();

  int numConflicts() const;
  int numLeft() const;
  int numRight() const;
  int initialChangesLeft() const;
  int initialChangesRight() const;

  void computeDiffRects(ComparisonWindow& window);
  std::vector<SummaryRun> descriptionString() const;
  // A context diff of the selected hunks, as copy: puts on the pasteboard.
  std::string contextDiffOfSelection(ComparisonWindow& window) const;
  // Puts it on the pasteboard; beeps when that fails.
  void copy(ComparisonWindow& window) const;

  // Word marks for every hunk, from the two files.
  void initMiniDiff(const std::string& leftPath, const std::string& rightPath);
  bool miniDiffsComputed() const { return miniDiffsComputed_; }

  std::string description() const override;

 private:
  bool fail(const std::string& reason);
  bool compare();
  std::string readReason(const std::string& path) const;

  DiffController* controller_ = nullptr;  // not owned; outlives the set
  HVValue fileSet_;
  std::vector<std::unique_ptr<DiffItem>> diffList_;
  bool useDiff3_ = false;
  bool streamsComputed_ = false;
  bool miniDiffsComputed_ = false;
};

}  // namespace juxtal
