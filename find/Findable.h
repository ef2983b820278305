// What the simple Find panel and incremental search drive: any searchable
// thing (a text view, a result list), whatever options object they pass.
#pragma once

#include <memory>
#include <string>

#include "plinthar/HVObject.h"

class FindOptions;
class GenericText;
class HVWindow;
class IsearchFindOptions;
class QueryMatrix;

class Findable {
 public:
  virtual ~Findable() = default;
  virtual bool doesFinding() { return true; }
  virtual bool findNextNonIncremental(FindOptions& options) = 0;
  virtual bool findPreviousNonIncremental(FindOptions& options) = 0;
  // The selected text becomes the shared find string.
  virtual void enterSelection() = 0;
};

class Replaceable : public Findable {
 public:
  virtual bool replace(FindOptions& options) = 0;
  virtual bool replaceAndFind(FindOptions& options) = 0;
  virtual int replaceEach(FindOptions& options) = 0;
  virtual int replaceEachInSelection(FindOptions& options) = 0;
};

// The place a search step started from, to go back to.
class IsearchItem {
 public:
  virtual ~IsearchItem() = default;
};

class Isearchable {
 public:
  virtual ~Isearchable() = default;
  virtual bool findNextIncremental(IsearchFindOptions& options) = 0;
  virtual bool findPrevIncremental(IsearchFindOptions& options) = 0;
  virtual std::shared_ptr<IsearchItem> currentPosition() = 0;
  virtual void gotoIsearchItem(const IsearchItem& item) = 0;
  virtual std::string getIsearchCompletionText() = 0;
  virtual HVWindow* window() = 0;
};

// A text view as all three.
class TextFindable : public Replaceable, public Isearchable {
 public:
  explicit TextFindable(GenericText& t);
  GenericText* view() const;
  bool doesFinding() override;
  bool findNextNonIncremental(FindOptions& o) override;
  bool findPreviousNonIncremental(FindOptions& o) override;
  void enterSelection() override;
  bool replace(FindOptions& o) override;
  bool replaceAndFind(FindOptions& o) override;
  int replaceEach(FindOptions& o) override;
  int replaceEachInSelection(FindOptions& o) override;
  bool findNextIncremental(IsearchFindOptions& o) override;
  bool findPrevIncremental(IsearchFindOptions& o) override;
  std::shared_ptr<IsearchItem> currentPosition() override;
  void gotoIsearchItem(const IsearchItem& item) override;
  std::string getIsearchCompletionText() override;
  HVWindow* window() override;

 private:
  HVWeak<HVObject> view_;
};

// The selection of a text view before a step.
struct ISearchState : IsearchItem {
  long start_cp = 0, end_cp = 0;
  int failing = 0;
};

// A result list, searched row by row by the rows' text.
class MatrixFindable : public Findable, public Isearchable {
 public:
  explicit MatrixFindable(QueryMatrix& m);
  QueryMatrix* matrix() const;
  bool findNextNonIncremental(FindOptions& o) override;
  bool findPreviousNonIncremental(FindOptions& o) override;
  void enterSelection() override;
  bool findNextIncremental(IsearchFindOptions& o) override;
  bool findPrevIncremental(IsearchFindOptions& o) override;
  std::shared_ptr<IsearchItem> currentPosition() override;
  void gotoIsearchItem(const IsearchItem& item) override;
  std::string getIsearchCompletionText() override { return ""; }
  HVWindow* window() override;

  bool findNext(FindOptions& o, int startRow);
  bool findPrev(FindOptions& o, int startRow);
  void hit(int row);

 private:
  void openLater();
  HVWeak<HVObject> matrix_;
};

struct MatrixFindIsearchItem : IsearchItem {
  int row = -1;  // the row selected before the step, -1 for none
};

// The searchable thing of the key window (or of the main window when the
// key window is `exclude`): the first responder that does finding, else
// the window delegate's result list (a Find panel's).
std::unique_ptr<Findable> getFindableForWindow(HVWindow* window);
std::unique_ptr<Findable> getFindable(HVWindow* exclude);
