/*
 * Turns the answers of an index search into rows for a result list and tells the observer and the
 * owner how the search goes. An init method fills the search settings, execute() starts the
 * search, and the answers come back through addResult() and end in executionFinished(). The
 * pending_ reference to the find itself marks that a search is running: results and endings that
 * arrive without it are ignored, and it keeps the find alive meanwhile.
 */
#include "find/LFind.h"

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "editor/EditClock.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"

HV_CLASS_DEFINE(LFindRow)
HV_CLASS_DEFINE(LFind)

namespace {
HVRef<HVObject>& sharedQueryRef() {
  // Held through a pointer that is not deleted, so the reference is not released during static
  // destruction at exit.
  static auto* q = new HVRef<HVObject>;  // the server's query object; dropped when the server dies
  return *q;
}
}  // namespace

// --- Rows -------------------------------------------------------------------------------

long LFindRow::externalFileTime() const {
  std::int64_t t = result_.externalFileTime();
  // Values above 100000000000 are taken for nanoseconds: 1700000000000000000 becomes 1700000000,
  // while 1700000000 is returned as it is.
  return static_cast<long>(t > 100000000000LL ? t / 1000000000LL : t);
}

bool LFindRow::isSameSectionAs(const QueryResult& o) const {
  auto* r = dynamic_cast<const LFindRow*>(&o);
  return r && result_.isSameSectionAs(r->result_);
}

bool LFindRow::isSamePlaceAs(const QueryResult& o) const {
  auto* r = dynamic_cast<const LFindRow*>(&o);
  return r && r->file() == file() && result_.isSamePlaceAs(r->result_);
}

std::vector<std::pair<long, long>> LFindRow::highlightPositions() const {
  std::vector<std::pair<long, long>> out;
  std::vector<int> flat = result_.highlightPositions();
  // The flat list is read in pairs; a leftover value is dropped, so {3, 5, 9} gives only (3, 5).
  for (std::size_t i = 0; i + 1 < flat.size(); i += 2) out.emplace_back(flat[i], flat[i + 1]);
  return out;
}

// --- The find ---------------------------------------------------------------------------

HVObject* LFind::sharedQuery(HVObject* server) {
  HVRef<HVObject>& q = sharedQueryRef();
  if (!q && server) {
    try {
      // A failed creation leaves the reference null, so the next find asks the server again.
      HVValue made = server->perform("newSymbolQuery");
      if (made.isObject()) q = made.object();
    } catch (const HVException& e) {
      HVLog("Exception from projectServer: %@", e.reason());
    }
  }
  return q.get();
}

void LFind::handleProjectServerDeath() { sharedQueryRef() = nullptr; }

void LFind::initFromFinder(const FindInfo& info, FindOwner* owner, std::uint32_t mask, bool doReferences,
                           Index index) {
  initFromInfo(info, owner, nullptr, nullptr);
  index_ = std::move(index);
  // A fresh SymbolFind drops what an earlier setup left, such as its referencedSymbol.
  find_ = SymbolFind();
  find_.findText = info.findText;
  find_.ignoreCase = info.ignoreCase;
  find_.wholeWord = info.wholeWord;
  find_.searchCurrentFile = info.searchCurrentFile;
  find_.symbolType = mask;
  find_.kindFilter = mask & 0xFFFFu;
  find_.doReferences = doReferences;
  find_.orderResultsByType = isDefaultTrue("orderLanguageBasedFindsByType") && !doReferences;
  find_.showRefs = -1;
}

void LFind::initFromLFindResult(const LFind& from, const LFindRow& row) {
  FindInfo info = from.info();
  info.findText = row.result().exactMatchText();
  info.ignoreCase = false;
  info.wholeWord = true;
  initFromFinder(info, from.owner(), (row.result().symbol().type & ~0x6000000u) | 0x8000000u, false, from.index_);
  // Set last, because initFromFinder() replaces find_.
  find_.referencedSymbol = row.result().symbol();
}

QueryResult* LFind::resultAt(int index) const {
  if (index < 0 || index >= numResults()) return nullptr;
  return rows_[static_cast<std::size_t>(index)].get();
}

void LFind::clear() {
  rows_.clear();
  selected_ = nullptr;
  if (observer_) observer_->queryWasCleared(*this);
}

void LFind::execute() {
  rows_.clear();
  selected_ = nullptr;
  stopped_ = false;
  message_.clear();
  if (observer_) observer_->queryWasCleared(*this);
  executionTime_ = EditClock::shared().currentTime();
  HVRef<HVObject> held = index_.scope ? index_.scope() : nullptr;
  HVObject* server = index_.server ? index_.server() : nullptr;
  HVObject* query = sharedQuery(server);
  HVObject* scope = query ? held.get() : nullptr;  // no server to ask: as good as not indexed
  find_.server = HVRef<HVObject>(server);
  // Set before the search starts, since an answer given during the call would otherwise be dropped
  // by addResult() and executionFinished().
  pending_ = HVRef<HVObject>(this);
  find_.execute(scope, query, this);
}

void LFind::stopExecution() {
  if (!pending_) return;
  // The server's answer, when it comes, is dropped.
  stopped_ = true;
  executionFinished();
}

bool LFind::isEqual(const Find& other) const {
  auto* o = dynamic_cast<const LFind*>(&other);
  // Presence is compared first, so the other symbol is dereferenced only when both finds have one.
  return o && Find::isEqual(other) && o->find_.symbolType == find_.symbolType &&
         o->find_.doReferences == find_.doReferences && o->find_.referencedSymbol.has_value() == find_.referencedSymbol.has_value() &&
         (!find_.referencedSymbol || o->find_.referencedSymbol->toValue() == find_.referencedSymbol->toValue());
}

void LFind::addResult(const LFindResult& result) {
  if (stopped_ || !pending_) return;
  auto row = HVMake<LFindRow>(result);
  rows_.push_back(row);
  if (observer_) observer_->queryResultWasAdded(*this, *row);
}

void LFind::executionFinished() {
  if (!pending_) return;
  // Ends the wait before anyone is told, so a nested call returns at once; keep holds the find
  // until both calls are over, even if they drop their own references.
  HVRef<HVObject> keep = std::move(pending_);
  if (observer_) observer_->queryIsDone(*this);
  if (owner_) owner_->finishAsynchronousFind();
}

void LFind::findFailed() {
  if (!pending_) return;
  if (owner_) owner_->findFailed();
  executionFinished();
}

void LFind::showMessage(const std::string& text) {
  message_ = text;
  if (owner_) owner_->setCurrentSearchFile(text);
}

void LFind::resultWasSelected(QueryResult* result, unsigned flags) {
  selected_ = HVRef<QueryResult>(result);
  // Control-click: the references of that symbol.
  if ((flags & 0x40000u) && !(flags & 0x80000u) && owner_) owner_->showRefsForResult(result);
}

// The text goes in as an argument, so a percent sign in it is not read as a format.
void LFind::alert(const std::string& text) { BWRunAlertPanel(nullptr, "%@", "OK", nullptr, nullptr, text); }
