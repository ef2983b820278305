/*
 * Collects build messages as results in order of arrival and passes each change to one optional
 * observer, after the list itself has changed. The list factory is kept separately, shared by the
 * whole program.
 */
#include "buildrun/BuildQuery.h"


namespace {
// A static inside the function is made on first use, so the factory can be set even during
// start-up.
BuildResultListFactory& factory() {
  static BuildResultListFactory f;
  return f;
}
}  // namespace

void BWSetBuildResultListFactory(BuildResultListFactory f) { factory() = std::move(f); }
const BuildResultListFactory& BWBuildResultListFactory() { return factory(); }

bool BuildResult::isSameSectionAs(const QueryResult& other) const {
  auto* o = dynamic_cast<const BuildResult*>(&other);
  // Two results of event type 2 share a section whatever their files; otherwise the file decides.
  if (o && info_.eventType == 2 && o->info_.eventType == 2) return true;
  return file() == other.file();
}

bool BuildResult::isSamePlaceAs(const QueryResult& other) const {
  return line() == other.line() && file() == other.file();
}

void BuildQuery::add(const MessageInfo& info) {
  auto r = HVMake<BuildResult>(info);
  results_.push_back(r);
  if (observer_) observer_->queryResultWasAdded(*this, *r);
}

void BuildQuery::done() {
  if (observer_) observer_->queryIsDone(*this);
}

QueryResult* BuildQuery::resultAt(int index) const {
  if (index < 0 || index >= numResults()) return nullptr;
  return results_[static_cast<std::size_t>(index)].get();
}

void BuildQuery::clear() {
  results_.clear();
  if (observer_) observer_->queryWasCleared(*this);
}

void BuildQuery::setObserver(QueryObserver* observer) {
  observer_ = observer;
  // A new observer learns its query at once; null just detaches the old one.
  if (observer_) observer_->setQuery(this);
}
