/*
 * Runs one compiled search and keeps its rows, telling an observer about each change and the owner
 * about the end. initFromInfo must come first, since execute needs the matcher it compiles.
 * execute starts a task, matches come back through addResult, and executionFinished retires the
 * task. replaceAllWithText then works on the observer's rows and compares the edit clock with the
 * time of the search.
 */
#include "find/Find.h"

#include "core/BWAlerts.h"
#include "editor/EditClock.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "find/FindDocuments.h"
#include "find/FindTaskManager.h"
#include "projects/FileEditor.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVRunLoop.h"

HV_CLASS_DEFINE(Find)

Find::Find() = default;
Find::~Find() = default;

// The owner, documents and files are kept as plain pointers and must outlive their use here.
void Find::initFromInfo(const FindInfo& info, FindOwner* owner, FindDocuments* documents,
                        BWProjectFileSource* files) {
  info_ = info;
  owner_ = owner;
  documents_ = documents;
  files_ = files;
  compileError_.clear();
  matcher_ = TextMatcher::compile({info.findText, info.ignoreCase, info.wholeWord, info.regularExpression},
                                  &compileError_);
}

QueryResult* Find::resultAt(int index) const {
  if (index < 0 || index >= numResults()) return nullptr;
  return results_[static_cast<std::size_t>(index)].get();
}

void Find::clear() {
  results_.clear();
  selected_ = nullptr;
  if (observer_) observer_->queryWasCleared(*this);
}

void Find::setObserver(QueryObserver* observer) {
  observer_ = observer;
  if (observer_) observer_->setQuery(this);
}

// The row is stored before the observer hears of it, so numResults already counts it then.
void Find::addResult(FindMatch match) {
  auto r = HVMake<FindResult>(std::move(match));
  results_.push_back(r);
  if (observer_) observer_->queryResultWasAdded(*this, *r);
}

void Find::execute() {
  if (task_) stopExecution();
  results_.clear();
  selected_ = nullptr;
  unreadable_.clear();
  stopped_ = false;
  if (observer_) observer_->queryWasCleared(*this);
  // Taken before the search starts, so an edit made while it runs also counts as a later change.
  executionTime_ = EditClock::shared().currentTime();
  if (!matcher_) {
    // Nothing searched: the reason is the panel's to show.
    if (owner_) owner_->findFailed();
    // The owner is told of the end even when nothing ran, so it need not wait for a task.
    if (owner_) owner_->finishAsynchronousFind();
    return;
  }
  task_ = std::make_unique<FindTaskManager>(*this);
  // A search that runs at once can reach executionFinished inside launchFind, which empties task_;
  // the call goes through a separate pointer.
  FindTaskManager* t = task_.get();
  t->launchFind();
}

// Only asks the task to stop; letting go of it is left to executionFinished.
void Find::stopExecution() {
  if (!task_) return;
  stopped_ = true;
  task_->stopFind();
}

void Find::executionFinished() {
  // The task may be the caller: let it return before it goes.
  if (task_) {
    // Emptying task_ first makes isRunning false before the owner is told. The queued block shares
    // ownership and so keeps the task alive until it has run.
    std::shared_ptr<FindTaskManager> old(task_.release());
    HVRunLoop::performOnMainThread([old] {});
  }
  if (owner_) owner_->finishAsynchronousFind();
}

int Find::replaceAllWithText(const std::string& s) {
  if (!matcher_ || !documents_ || !observer_) return 0;
  if (EditClock::shared().currentTime() != executionTime_) {
    int answer = BWRunAlertPanel(nullptr, "Files have been modified since the time this search was performed.",
                                 "Perform the replace", "Cancel the replace", "Re-execute the search");
    if (answer == HVAlertAlternateReturn) return 0;
    // The new search replaces the rows, so nothing is replaced now; the user starts again from
    // fresh results.
    if (answer == HVAlertOtherReturn) {
      if (owner_) owner_->findAllWith(this);
      return 0;
    }
  }
  std::vector<QueryResult*> rows = observer_->selectedResults();
  int n = static_cast<int>(rows.size());
  if (n == 0) {
    BWRunAlertPanel(nullptr, "Nothing to replace.", nullptr, nullptr, nullptr);
    return 0;
  }
  int answer = n == 1 ? BWRunAlertPanel(nullptr, "Replace 1 match?", "Replace", "Cancel", nullptr)
                      : BWRunAlertPanel(nullptr, "Replace %d matches?", "Replace", "Cancel", nullptr, n);
  if (answer != HVAlertDefaultReturn) return 0;
  // Hold the rows: replacing may change the list.
  std::vector<HVRef<FindResult>> held;
  for (QueryResult* r : rows)
    if (auto* f = dynamic_cast<FindResult*>(r)) held.emplace_back(f);
  // The documents of the rows' files (opened when they are not open).
  std::vector<TextDocument*> docs;
  int readOnly = 0;
  for (auto& r : held) {
    GenericText* t = documents_->textViewForFile(r->file(), true);
    auto* doc = t ? dynamic_cast<TextDocument*>(t->myTextStorage()->textDelegate()) : nullptr;
    // Several rows can belong to one document. Each is listed once, so that it gets one undo batch
    // and counts once as read-only.
    if (!doc || std::find(docs.begin(), docs.end(), doc) != docs.end()) continue;
    docs.push_back(doc);
    if (auto* fe = dynamic_cast<FileEditor*>(doc); fe && fe->isReadOnlyCheck()) ++readOnly;
  }
  if (readOnly > 0 && BWRunAlertPanel(nullptr, "Some (%d) files are readonly.", "Replace anyway",
                                      "Cancel global replace", nullptr, readOnly) != HVAlertDefaultReturn)
    return 0;
  // Read-only files are made writable without asking, and the permission
  // ends on every way out; one undo step per file.
  FileEditor::allowMakeFilesWritable(true);
  for (TextDocument* d : docs) d->batchUndos();
  int replaced = 0;
  // Reset only here, so a replace cancelled above keeps the previous count.
  skipped_ = 0;
  try {
    // Goes from the last row to the first. With rows in text order, matches at 10 and 40 are
    // replaced as 40, then 10, so a change in length does not move the one still to come.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
      if ((*it)->replaceWithText(s, *matcher_, *documents_)) ++replaced;
      else ++skipped_;
    }
  } catch (...) {
    // Every batchUndos needs its unbatchUndos, or later edits would fall into this undo step.
    for (TextDocument* d : docs) d->unbatchUndos();
    FileEditor::allowMakeFilesWritable(false);
    throw;
  }
  for (TextDocument* d : docs) d->unbatchUndos();
  FileEditor::allowMakeFilesWritable(false);
  return replaced;
}

// Compares the class, the texts and the matching options, but not where to search: the same search
// over other files is equal.
bool Find::isEqual(const Find& o) const {
  return &hvClass() == &o.hvClass() && info_.findText == o.info_.findText && info_.replaceText == o.info_.replaceText &&
         info_.ignoreCase == o.info_.ignoreCase && info_.regularExpression == o.info_.regularExpression &&
         info_.wholeWord == o.info_.wholeWord && info_.methodSearch == o.info_.methodSearch;
}

std::string Find::description() const {
  auto yn = [](bool b) { return b ? "Yes" : "No"; };
  return "{findText = " + info_.findText + ", ignoreCase = " + yn(info_.ignoreCase) + ", wholeWord = " +
         yn(info_.wholeWord) + ", searchCurrentFile = " + yn(info_.searchCurrentFile) +
         ", regularExpression =" + yn(info_.regularExpression) + "}";
}
