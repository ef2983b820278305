/*
 * Answers symbol queries about projects that are indexed in the background. The server keeps one
 * top-level project per resolved project file; that project owns the store, the job queue and the
 * worker threads, and subprojects reach them through top(). A load request becomes jobs in
 * index(), a worker reads each unit in indexUnit(), and the results are written in batches before
 * the delegates are told. Queries read the store on the calling thread, so they can run while
 * indexing goes on and see what is written by then. The HV_CLASS_DEFINE tables tie selectors to
 * the methods.
 */
#include "toolvane/QvServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "bwproject/BWProject.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVRunLoop.h"
#include "toolvane/QvProtocols.h"
#include "toolvane/QvSymbolKind.h"
#include "toolvane/QvTranslationUnit.h"

namespace {

// In nanoseconds, or 0 when stat fails: 5 s and 7 ns give 5000000007. The fine unit lets
// indexUnit() notice a file written again within the same second.
std::int64_t modificationTime(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Gives a file one spelling however it was reached, as the project and source maps and the store
// look files up by text. A path that cannot be resolved stays as given. realpath allocates the
// result, hence the free.
std::string realPath(const std::string& p) {
  if (char* r = ::realpath(p.c_str(), nullptr)) {
    std::string s = r;
    std::free(r);
    return s;
  }
  return p;
}

// A dot counts only after the last slash: "/a.c/Makefile" has no extension, "/a.c/x.m" has "m".
// Case matters, which is why the lists below name both "c" and "C".
bool hasExtension(const std::string& path, std::initializer_list<const char*> list) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string ext = path.substr(dot + 1);
  for (const char* e : list)
    if (ext == e) return true;
  return false;
}

// Also decides the order of work: index() queues what passes here ahead of the rest of a request.
bool isUnit(const std::string& p) { return hasExtension(p, {"c", "m", "C", "M", "cc", "cpp", "cxx", "mm"}); }
bool isHeader(const std::string& p) { return hasExtension(p, {"h", "H", "hh", "hpp"}); }

HVArray values(const std::vector<QvSymbolInfo>& v) {
  HVArray out;
  out.reserve(v.size());
  for (const auto& s : v) out.push_back(s.toValue());
  return out;
}

HVArray errorValues(const std::vector<QvIndexError>& v) {
  HVArray out;
  for (const auto& e : v) out.push_back(e.toValue());
  return out;
}

}  // namespace

// --- Sort orders ------------------------------------------------------------

QvSymbolSortOrder::QvSymbolSortOrder(std::vector<int> criteria) {
  for (int c : criteria) {
    // A zero ends the list, so {1, 3, 0, 7} keeps only 1 and 3.
    if (c == 0) break;
    criteria_.push_back(c);
  }
}

HVArray QvSymbolSortOrder::criteria() const {
  // One element longer than the list, and the last stays 0 as its end: 1 and 3 go out as {1, 3,
  // 0}, which the constructor reads back to the same criteria.
  HVArray a(criteria_.size() + 1, HVValue(std::int64_t(0)));
  for (size_t i = 0; i < criteria_.size(); ++i) a[i] = HVValue(std::int64_t(criteria_[i]));
  return a;
}

// Applies the criteria in turn; a later one matters only where the earlier ones tie. 1 compares
// kinds, 2 puts what belongs to relativeClass first, 3 compares names, 5 files, and 7 file and
// position. Other numbers are passed over. The sort is stable, so full ties keep the order they
// came in.
void QvSymbolSortOrder::sort(std::vector<QvSymbolInfo>& symbols, const std::string& relativeClass,
                             QvIndexStore& store) const {
  // Remembers the answer for each parent during this one sort. It spares the store repeated
  // lookups, and it keeps the comparison consistent should a worker rewrite the parent's record
  // meanwhile.
  std::map<std::int64_t, bool> ofClass;
  auto inClass = [&](const QvSymbolInfo& s) {
    if (relativeClass.empty()) return false;
    if (s.name == relativeClass) return true;
    if (!s.parent) return false;
    auto it = ofClass.find(s.parent);
    if (it != ofClass.end()) return it->second;
    auto p = store.symbol(s.parent);
    // Looks one level up only. With relativeClass "View", a member of a class whose superName is
    // "View" counts, but a member of that class's own subclass does not. A parent no longer in the
    // store counts as no.
    const bool yes = p && (p->name == relativeClass || p->superName == relativeClass);
    ofClass[s.parent] = yes;
    return yes;
  };
  std::stable_sort(symbols.begin(), symbols.end(), [&](const QvSymbolInfo& a, const QvSymbolInfo& b) {
    for (int c : criteria_) {
      switch (c) {
        case 1:
          if (a.kind() != b.kind()) return a.kind() < b.kind();
          break;
        case 2: {
          const bool x = inClass(a), y = inClass(b);
          if (x != y) return x;
          break;
        }
        case 3:
          if (a.name != b.name) return a.name < b.name;
          break;
        case 5:
          if (a.file != b.file) return a.file < b.file;
          break;
        case 7:
          if (a.file != b.file) return a.file < b.file;
          if (a.startLine != b.startLine) return a.startLine < b.startLine;
          if (a.startColumn != b.startColumn) return a.startColumn < b.startColumn;
          // Separates records that start at the same spot, so their order does not depend on how
          // the store found them.
          if (a.id != b.id) return a.id < b.id;
          break;
        default:
          break;
      }
    }
    return false;
  });
}

HV_CLASS_DEFINE(QvSymbolSortOrder, {"criteria", HVMethodOf(&QvSymbolSortOrder::criteria)})

// --- Queries ----------------------------------------------------------------

void QvSymbolQuery::setRelevantCodePosition(const HVArray& a) {
  // Cleared first, so a call with fewer than three elements switches the position filter off. The
  // file may be given as a source object or as text; anything else gives an empty name, which
  // leaves the filter off too.
  positionSet_ = false;
  if (a.size() < 3) return;
  if (auto* src = dynamic_cast<QvSource*>(a[0].isObject() ? a[0].object().get() : nullptr))
    positionFile_ = src->fileName();
  else
    positionFile_ = a[0].isString() ? a[0].stringValue() : std::string();
  line_ = a[1].intValue();
  column_ = a[2].intValue();
  positionSet_ = !positionFile_.empty();
}

void QvSymbolQuery::setSortOrder(HVObject* order) {
  // Null, or an object that is not a sort order of this process, leaves the earlier order in
  // place.
  if (auto* o = dynamic_cast<QvSymbolSortOrder*>(order)) sort_ = o->list();
}

// Text holding the byte 0x1f is read as a whole record and only its name is kept; other text is
// the name itself. A value that is not a string clears the class, and criterion 2 then makes no
// difference.
void QvSymbolQuery::setRelativeClasslike(const HVValue& v) {
  // A class's name, or its record.
  if (v.isString() && v.stringValue().find('\x1f') != std::string::npos)
    relativeClass_ = QvSymbolInfo::fromValue(v).name;
  else if (v.isString())
    relativeClass_ = v.stringValue();
  else
    relativeClass_.clear();
}

// The store narrows by name, kinds and file; the position filter and the order are applied here to
// what it found. An empty file asks the whole index.
std::vector<QvSymbolInfo> QvSymbolQuery::evaluate(QvIndexStore& store, const std::string& file) const {
  QvIndexStore::Query q;
  q.name = name_;
  q.prefix = prefixes_;
  q.ignoreCase = ignoreCase_;
  q.mask = mask_;
  q.file = file;
  q.ordered = false;  // the sort order below decides
  std::vector<QvSymbolInfo> found = store.find(q);
  // Locals and parameters are seen only inside their function at the position.
  if (positionSet_) {
    // Locals of one function share a parent, so each parent is fetched and tested once per query.
    std::map<std::int64_t, bool> encloses;
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&](const QvSymbolInfo& s) {
                                 // Other kinds pass, wherever the position is.
                                 if (!(s.type & (QvKind::Local | QvKind::Parameter))) return false;
                                 // A local in another file cannot be in reach, and one without a
                                 // parent has no extent to test, so both go.
                                 if (s.file != positionFile_ || !s.parent) return true;
                                 auto it = encloses.find(s.parent);
                                 if (it == encloses.end()) {
                                   auto p = store.symbol(s.parent);
                                   it = encloses.emplace(s.parent, p && p->contains(line_, column_)).first;
                                 }
                                 return !it->second;
                               }),
                found.end());
  }
  QvSymbolSortOrder(sort_).sort(found, relativeClass_, store);
  return found;
}

HV_CLASS_DEFINE(QvSymbolQuery, {"setNamePattern:", HVMethodOf(&QvSymbolQuery::setNamePattern)},
                {"namePattern", HVMethodOf(&QvSymbolQuery::namePattern)},
                {"setIgnoreCase:", HVMethodOf(&QvSymbolQuery::setIgnoreCase)},
                {"setNamesArePrefixes:", HVMethodOf(&QvSymbolQuery::setNamesArePrefixes)},
                {"setAllowableSymbolTypes:", HVMethodOf(&QvSymbolQuery::setAllowableSymbolTypes)},
                {"allowableSymbolTypes", HVMethodOf(&QvSymbolQuery::allowableSymbolTypes)},
                {"setRelevantCodePosition:line:column:", HVMethodOf(&QvSymbolQuery::setRelevantCodePosition)},
                {"setSortOrder:", HVMethodOf(&QvSymbolQuery::setSortOrder)},
                {"setRelativeClasslike:", HVMethodOf(&QvSymbolQuery::setRelativeClasslike)})

HV_CLASS_DEFINE(QvIterator, {"makeEmpty", HVMethodOf(&QvIterator::makeEmpty)}, {"next", HVMethodOf(&QvIterator::next)},
                {"numItems", HVMethodOf(&QvIterator::numItems)},
                {"symbolArray", HVMethodOf(&QvIterator::symbolArray)})

// --- Scopes -----------------------------------------------------------------

std::vector<QvSymbolInfo> QvScope::run(HVObject* query) {
  // The query has to be an object that lives in this process; null or another kind of object fails
  // the cast and raises the exception.
  auto* q = dynamic_cast<QvSymbolQuery*>(query);
  if (!q) throw HVException("QvBadQuery", "not a symbol query of this server");
  // The store is the top project's, since a subproject has none. A scope without a file therefore
  // searches the whole index, even when it was made from a subproject.
  return q->evaluate(project_->top()->store(), file_);
}

HVArray QvScope::batchQueryResults(HVObject* query) { return values(run(query)); }

HVArray QvScope::evaluateQuery(HVObject* query) {
  HVArray names;
  for (const auto& s : run(query)) names.push_back(s.name);
  return names;
}

// Takes [query, iterator] and returns the number of symbols this query found. The iterator is
// checked before the query runs, so a wrong one costs no search.
std::int64_t QvScope::evaluateQueryInto(const HVArray& a) {
  if (a.size() < 2) return 0;
  auto* it = dynamic_cast<QvIterator*>(a[1].isObject() ? a[1].object().get() : nullptr);
  if (!it) throw HVException("QvBadIterator", "not an iterator of this server");
  auto found = run(a[0].isObject() ? a[0].object().get() : nullptr);
  for (const auto& s : found) it->add(s.toValue());
  return std::int64_t(found.size());
}

// Takes [query, handler] and runs the query at once on the calling thread; without a handler
// object nothing is run. Delivery is inside the try as well, so a handler that throws on the
// results is then sent requestHadError:.
void QvScope::performQueryNotifying(const HVArray& a) {
  if (a.size() < 2 || !a[1].isObject()) return;
  HVRef<HVObject> handler = a[1].object();
  try {
    HVArray results = batchQueryResults(a[0].isObject() ? a[0].object().get() : nullptr);
    handler->perform("requestResultedIn:", HVValue(std::move(results)));
  } catch (const HVException& e) {
    handler->perform("requestHadError:", HVValue(e.reason()));
  }
}

HVRef<QvProject> QvScope::toplevelProject() { return HVRef<QvProject>(project_->top()); }

HV_CLASS_DEFINE(QvScope, {"batchQueryResults:", HVMethodOf(&QvScope::batchQueryResults)},
                {"evaluateQuery:", HVMethodOf(&QvScope::evaluateQuery)},
                {"evaluateQuery:into:", HVMethodOf(&QvScope::evaluateQueryInto)},
                {"performQuery:notifying:", HVMethodOf(&QvScope::performQueryNotifying)},
                {"toplevelProject", HVMethodOf(&QvScope::toplevelProject)})

// --- Sources ----------------------------------------------------------------

void QvSource::loadInBackground(bool) {
  // A header alone is read as its own unit; the units that include it
  // bring it up to date too when they are next indexed.
  project_->top()->index({path_}, true, false);
}

HVRef<QvProject> QvSource::toplevelProject() { return HVRef<QvProject>(project_->top()); }

HVRef<QvScope> QvSource::strictFileScope() { return HVMake<QvScope>(HVRef<QvProject>(project_), path_); }

// Takes [line, column], a missing one counting as 0. References are left out, and so is a record
// that covers no more than its name: a five-letter name from column 4 to column 9 of one line
// encloses nothing, while an end at column 12 makes it a candidate.
HVArray QvSource::symbolsEnclosingPoint(const HVArray& lc) {
  const int line = lc.size() > 0 ? lc[0].intValue() : 0;
  const int column = lc.size() > 1 ? lc[1].intValue() : 0;
  std::vector<QvSymbolInfo> in;
  for (auto& s : project_->top()->store().symbolsInFile(path_))
    if (!(s.type & QvKind::Reference) && (s.endLine > s.startLine || s.endColumn > s.startColumn + int(s.name.size())) &&
        s.contains(line, column))
      in.push_back(std::move(s));
  // Innermost first: the one that starts last.
  std::stable_sort(in.begin(), in.end(), [](const QvSymbolInfo& a, const QvSymbolInfo& b) {
    if (a.startLine != b.startLine) return a.startLine > b.startLine;
    return a.startColumn > b.startColumn;
  });
  return values(in);
}

std::string QvSource::baseFileName() { return path_.substr(path_.rfind('/') == std::string::npos ? 0 : path_.rfind('/') + 1); }

// The time recorded when the file was last indexed, not the one on disk now, cut to whole seconds:
// 5900000000 gives 5. A file not in the index gives 0.
std::int64_t QvSource::lastKnownModifiedTime() {
  auto st = project_->top()->store().fileState(path_);
  return st ? st->mtime / 1000000000 : 0;
}

// A call without the reload flag, or with fewer than three elements, changes nothing.
void QvSource::fileContentsChanged(const HVArray& a) {
  // [contents or nil, modification time, reload]: the file on disk is read.
  if (a.size() > 2 && a[2].boolValue()) loadInBackground(true);
}

HV_CLASS_DEFINE(QvSource, {"loadInBackground:", HVMethodOf(&QvSource::loadInBackground)},
                {"toplevelProject", HVMethodOf(&QvSource::toplevelProject)},
                {"strictFileScope", HVMethodOf(&QvSource::strictFileScope)},
                {"symbolsEnclosingPoint::", HVMethodOf(&QvSource::symbolsEnclosingPoint)},
                {"baseFileName", HVMethodOf(&QvSource::baseFileName)}, {"fileName", HVMethodOf(&QvSource::fileName)},
                {"lastKnownModifiedTime", HVMethodOf(&QvSource::lastKnownModifiedTime)},
                {"fileContentsChangedTo:withModificationTime:reload:", HVMethodOf(&QvSource::fileContentsChanged)})

// --- Projects ---------------------------------------------------------------

QvProject::QvProject(QvServer* server, std::string projectFile, QvProject* super)
    : server_(server), projectFile_(std::move(projectFile)), super_(super) {
  // "/p/App/BW.project" gives "/p/App", the directory from which the files named in the project
  // are found.
  dir_ = projectFile_.substr(0, projectFile_.rfind('/'));
  // Only a top-level project opens a store; symbols of subprojects go into it too. Failure to open
  // is just logged here, and openProject() then tests isValid() and refuses the project.
  if (!super_) {
    HVFileManager::defaultManager().createDirectoryAtPath(QvIndexStore::indexDirectory(), true, 0700);
    std::string error;
    store_ = std::make_unique<QvIndexStore>(QvIndexStore::databasePathForProject(projectFile_), &error);
    if (!store_->isOpen()) HVLog("index for %@ cannot be opened: %@", projectFile_, error);
  }
  readProject();
}

// Drops the waiting jobs, wakes the waiting threads and joins the workers, which use this object
// and so must end before its members do. A worker busy with a unit finishes it first, as stopping_
// is looked at only between jobs. It is set under the lock so that a worker about to wait cannot
// miss it.
QvProject::~QvProject() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  for (auto& t : workers_) t.join();
}

QvProject* QvProject::top() { return super_ ? super_->top() : this; }

// Rebuilds the file lists, the subprojects and the flags from the project file. The old ones are
// cleared before the result of the parse is tested, so an unreadable file leaves an empty project
// whose only flag is -I for its own directory.
void QvProject::readProject() {
  std::string error;
  HVRef<BWProject> p = BWProject::parse(projectFile_, &error);
  units_.clear(), headers_.clear(), subprojects_.clear();
  name_.clear();
  flags_ = "-I" + dir_;
  if (!p) return;
  name_ = p->projectName();
  for (const auto& key : {"CLASSES", "OTHER_SOURCES", "OTHER_LINKED", "H_FILES", "PUBLIC_HEADERS", "PRIVATE_HEADERS",
                          "PROJECT_HEADERS"})
    for (const auto& f : p->filesForKey(key)) {
      const std::string path = realPath(dir_ + "/" + f);
      // The extension decides, not the key: a header listed under CLASSES still goes to headers_,
      // and a file that is neither source nor header is passed over.
      if (isUnit(path)) units_.push_back(path);
      else if (isHeader(path)) headers_.push_back(path);
    }
  for (const auto& h : p->filesForKey("HEADERSEARCH")) {
    // A make variable cannot be expanded here, so such a directory is left out.
    if (h.find("$(") != std::string::npos) continue;
    // In /p/App, "inc" adds " -I/p/App/inc", while "/opt/inc" is added as it stands.
    flags_ += " -I" + (h.size() && h[0] == '/' ? h : dir_ + "/" + h);
  }
  for (const auto& s : p->filesForKey("SUBPROJECTS")) {
    // The constructor reads the subproject's own file in turn, so this call builds the whole tree
    // below.
    auto sub = HVMake<QvProject>(server_, dir_ + "/" + s + "/BW.project", this);
    flags_ += " -I" + dir_ + "/" + s;
    subprojects_.push_back(sub);
  }
  const std::string options = p->objectForKey(BWProject::prefixString("COMPILEROPTIONS", BWProject::halvaneOSType())).stringValue();
  if (!options.empty()) flags_ += " " + options;
}

// A project without a name goes by its directory: "/p/App" gives "App".
std::string QvProject::projectName() { return name_.empty() ? dir_.substr(dir_.rfind('/') + 1) : name_; }

HVValue QvProject::owningSuperProject() { return super_ ? HVValue(HVRef<HVObject>(super_)) : HVValue(); }

// The project's own flags come first and the top project's last, so the nearest directories lead
// the list.
std::string QvProject::computeProjectFlags() {
  // A subproject sees its own directories and those of the projects above.
  std::string f = flags_;
  for (QvProject* p = super_; p; p = p->super_) f += " " + p->flags_;
  return f;
}

HVRef<QvScope> QvProject::scope() { return HVMake<QvScope>(HVRef<QvProject>(this), std::string()); }

// Keeps one source object per resolved path, so a link and its target lead to the same one. A
// relative name starts at the project's directory. Workers and clients both come here, hence the
// lock.
HVRef<QvSource> QvProject::sourceFor(const std::string& file) {
  const std::string path = realPath(file[0] == '/' ? file : dir_ + "/" + file);
  std::lock_guard<std::mutex> g(lock_);
  auto& s = sources_[path];
  if (!s) s = HVMake<QvSource>(this, path);
  return s;
}

// Gathers the files of this project and of all those below it, then queues them on the top
// project. Files that are still current are queued too; the workers skip them, since force is
// false.
void QvProject::loadProjectDataInBackground(const HVArray&) {
  std::vector<std::string> units;
  std::vector<QvProject*> all{this};
  // The list grows while it is walked, which would invalidate an iterator, so it is walked by
  // index.
  for (size_t i = 0; i < all.size(); ++i) {
    for (const auto& u : all[i]->units_) units.push_back(u);
    for (const auto& h : all[i]->headers_) units.push_back(h);
    for (const auto& s : all[i]->subprojects_) all.push_back(s.get());
  }
  top()->index(std::move(units), false, true);
}

// A unit being read has already left the queue, so busy_ has to be asked too; otherwise the last
// units of a run would look finished while they are still read.
bool QvProject::isLoading() {
  QvProject* t = top();
  std::lock_guard<std::mutex> g(t->lock_);
  return !t->queue_.empty() || t->busy_ > 0;
}

// Queues the units and returns at once. With force a unit is read even if it is current, and
// reportProject asks for projectDidLoad: at the end of the run. To be called on the top project,
// as it uses store_ directly.
void QvProject::index(std::vector<std::string> units, bool force, bool reportProject) {
  std::lock_guard<std::mutex> g(lock_);
  // Nothing queued and nobody busy means that a new run begins, so what the last one wrote, its
  // errors and its resolved paths are forgotten. Units that arrive while a run goes on join it and
  // keep that state.
  if (queue_.empty() && busy_ == 0) {
    writtenThisRun_.clear();
    runErrors_.clear();
    paths_.clear();
    // The flag makes finishRun() call endBulkLoad() once, at the end of the run that began the
    // bulk load.
    if (units.size() > 1 && store_->symbolCount() == 0) {
      bulkLoad_ = true;
      store_->beginBulkLoad();
    }
  }
  // Set but not cleared here, so that a single file queued later cannot cancel the report a
  // project load still waits for.
  if (reportProject) reportProject_ = true;
  // Sources first, headers after: a header is usually read by a source.
  std::stable_partition(units.begin(), units.end(), isUnit);
  // The split holds within one request; jobs queued earlier stay ahead.
  for (auto& u : units) queue_.emplace_back(std::move(u), force);
  // The threads start with the first job and stay until the destructor, so a project that is only
  // queried has none.
  if (workers_.empty())
    for (int i = 0; i < QvServer::workerCount(); ++i) workers_.emplace_back([this] { worker(); });
  changed_.notify_all();
}

// Also returns when the project is being destroyed. Must not be called from a worker during a job:
// its own count in busy_ would keep the wait from ending.
void QvProject::waitUntilIdle() {
  std::unique_lock<std::mutex> g(lock_);
  changed_.wait(g, [this] { return stopping_ || (queue_.empty() && busy_ == 0); });
}

// Each worker takes a job, runs it with the lock released and counts itself out; the last one out
// closes the run.
void QvProject::worker() {
  for (;;) {
    std::pair<std::string, bool> job;
    {
      std::unique_lock<std::mutex> g(lock_);
      changed_.wait(g, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      // Raised under the same lock that took the job out, so no thread can see an empty queue and
      // a zero count while the unit is still in hand.
      ++busy_;
    }
    // A unit that fails is logged and the next one taken. Out of the thread function the exception
    // would end the process, and busy_ must come down again in either case.
    try {
      indexUnit(job.first, job.second);
    } catch (const std::exception& e) {
      HVLog("indexing %@ failed: %@", job.first, std::string(e.what()));
    }
    bool done = false;
    {
      std::lock_guard<std::mutex> g(lock_);
      --busy_;
      // Decided under the lock: when two workers end together, the first still sees busy_ at 1 and
      // only the second closes the run.
      done = queue_.empty() && busy_ == 0;
    }
    if (done) finishRun();
    changed_.notify_all();
  }
}

// What one unit brings to the store, written with whatever other units are
// waiting at the time (one transaction for all of them: each unit is in
// the index whole or not at all).
struct QvProject::Written {
  std::string unit;
  // Owns the records that updates points into, so it has to stay unchanged until the store has
  // written them and their errors have been reported.
  std::map<std::string, QvFileRecords> files;
  std::vector<QvIndexStore::FileUpdate> updates;
  // The other files met while reading the unit, with their times, including those whose records
  // this unit does not write.
  std::vector<std::pair<std::string, std::int64_t>> deps;
};

// Reads one unit and brings its records to the store: it skips what is current, reads, drops the
// reading if the file changed meanwhile, picks the headers to write, and then either leaves the
// result to the worker that is writing or becomes the writer itself.
void QvProject::indexUnit(const std::string& unit, bool force) {
  // Jobs run on the top project, so the units of a batch share one set of flags, as replaceUnits()
  // needs.
  const std::string flags = computeProjectFlags();
  // Taken before the reading, so that a write during it shows as a difference afterwards.
  const std::int64_t mtime = modificationTime(unit);
  {
    std::lock_guard<std::mutex> g(lock_);
    // The insertion is the claim: a second job for the same unit in this run ends here unless
    // forced. A header that a source has already brought is in the set too, so its own job costs
    // nothing.
    if (!writtenThisRun_.insert(unit).second && !force) return;
  }
  // The unit's own time is not enough: a source left alone must be read again when a header it
  // includes has changed.
  if (!force && store_->isCurrent(unit, mtime, flags) && store_->dependenciesCurrent(unit)) return;
  HVRef<QvSource> source = sourceFor(unit);
  server_->tellDelegates("sourceWillLoad:", HVValue(HVRef<HVObject>(source)));
  auto w = std::make_unique<Written>();
  w->unit = unit;
  w->files = QvTranslationUnit::index(unit, QvCompileFlags::parse(flags), &paths_);
  // A unit written to while it was read would bring what it no longer
  // holds, and could land after a reading of its new text made meanwhile:
  // this reading is dropped and the unit read again.
  if (modificationTime(unit) != mtime) {
    {
      std::lock_guard<std::mutex> g(lock_);
      writtenThisRun_.erase(unit);  // or the run would take it as done
    }
    // This worker is still counted in busy_, so index() sees the run as going on and clears
    // nothing. The lock is released before, because index() takes it and the mutex is not
    // recursive.
    index({unit}, force, false);
    return;
  }
  for (auto& [file, recs] : w->files) {
    const std::int64_t t = file == unit ? mtime : modificationTime(file);
    // Noted before the tests below can skip the header: were it noted only by the unit that writes
    // it, a later change would not make the other units stale.
    if (file != unit) w->deps.emplace_back(file, t);
    // A header read by several units this run is written once; one read
    // by an earlier run is written again only when it changed.
    if (file != unit) {
      std::lock_guard<std::mutex> g(lock_);
      if (!writtenThisRun_.insert(file).second) continue;
    }
    if (file != unit && !force && store_->isCurrent(file, t, flags)) continue;
    // The records carry whole seconds, while the store keeps the file's time in nanoseconds for
    // the comparison with the disk.
    for (auto& sym : recs.symbols) sym.fileTime = t / 1000000000;
    // These addresses stay good when w is handed on, since only the pointer moves and the records
    // stay where they are in its map.
    w->updates.push_back({file, t, &recs.symbols, &recs.parents, &recs.errors});
  }
  // The unit comes first in what is reported: a client that asked for one
  // file takes the first one reported as it (and a header first as the
  // report of a header of another unit).
  std::stable_partition(w->updates.begin(), w->updates.end(),
                        [&](const QvIndexStore::FileUpdate& u) { return u.file == unit; });
  {
    // One worker writes at a time. If two others finish reading during its transaction, they leave
    // their results in toWrite_ and go on to the next job, and the writer puts both into its next
    // transaction.
    std::lock_guard<std::mutex> g(writeLock_);
    toWrite_.push_back(std::move(w));
    if (writing_) return;  // the worker writing now takes this one too
    writing_ = true;
  }
  for (;;) {
    std::vector<std::unique_ptr<Written>> batch;
    {
      std::lock_guard<std::mutex> g(writeLock_);
      // The test and the lowering of writing_ share one hold of the lock. Otherwise a worker could
      // add its result between the two and leave, with nobody left to write it.
      if (toWrite_.empty()) {
        writing_ = false;
        break;
      }
      // Leaves toWrite_ empty for the other workers, which can add to it while the store is busy.
      batch.swap(toWrite_);
    }
    std::vector<QvIndexStore::UnitUpdate> units;
    // The copied updates still point into the records of batch, which therefore has to outlive the
    // write and the report below.
    for (auto& b : batch) units.push_back({b->unit, b->updates, b->deps});
    const bool ok = store_->replaceUnits(units, flags);
    if (!ok) HVLog("index of %@ and %@ more not written", batch.front()->unit, std::to_string(batch.size() - 1));
    for (auto& b : batch) {
      HVArray written, errors;
      std::lock_guard<std::mutex> g(lock_);
      for (const auto& u : b->updates) {
        if (!ok) {
          // After a failed write the claim is given back, so another unit of this run that reads
          // the same header can write it.
          writtenThisRun_.erase(u.file);
          continue;
        }
        written.push_back(u.file);
        for (const auto& e : *u.errors) errors.push_back(e.toValue());
        // Collected for finishRun() as well, which reports the errors of the whole run at once.
        runErrors_.insert(runErrors_.end(), u.errors->begin(), u.errors->end());
      }
      server_->tellDelegates("sourcesDidLoad:withErrors:inProject:",
                             HVValue::makeArray({HVValue(std::move(written)), HVValue(std::move(errors)),
                                                 HVValue(HVRef<HVObject>(this))}));
    }
  }
}

// Called by the worker that closed the run, without the lock held.
void QvProject::finishRun() {
  bool report = false, bulk = false;
  std::vector<QvIndexError> errors;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Swapping with false takes the request back, so one load request is reported once.
    std::swap(report, reportProject_);
    std::swap(bulk, bulkLoad_);
    errors = runErrors_;
  }
  // Done before the report, so that clients who query as soon as they hear of it find the indices
  // built.
  if (bulk) store_->endBulkLoad();
  if (report)
    server_->tellDelegates("projectDidLoad:withErrors:",
                           HVValue::makeArray({HVValue(HVRef<HVObject>(this)), HVValue(errorValues(errors))}));
}

// Lists the files of the whole index, also when a subproject is asked.
HVArray QvProject::fileNameList() {
  HVArray a;
  for (auto& f : top()->store().fileNames()) a.push_back(f);
  return a;
}

std::int64_t QvProject::fileNameListChangeCount() { return top()->store().fileListChangeCount(); }

void QvProject::projectFileHasChanged() { readProject(); }

// Takes [symbol, relation], the symbol as an id or as a record. Only the id of a record is used
// and the rest is read afresh from the store. An id not found or a relation not handled gives an
// empty list.
HVArray QvProject::traverse(const HVArray& a) {
  if (a.size() < 2) return {};
  QvIndexStore& store = top()->store();
  const std::int64_t id = a[0].isInteger() ? a[0].integerValue() : QvSymbolInfo::fromValue(a[0]).id;
  const int relation = a[1].intValue();
  auto s = store.symbol(id);
  if (!s) return {};
  std::vector<QvSymbolInfo> out;
  if (relation == QvKind::Members) {
    out = store.children(id);
    // References and locals can have the symbol as their parent too, but they are not its members.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const QvSymbolInfo& c) { return c.type & (QvKind::Reference | QvKind::Local); }),
              out.end());
  } else if (relation == QvKind::EnclosingClass) {
    // Starts at the parent, so a nested class gives the class around it and not itself. A
    // parameter climbs through its method to the class; the first match ends the search.
    for (auto p = s->parent ? store.symbol(s->parent) : std::nullopt; p; p = p->parent ? store.symbol(p->parent) : std::nullopt)
      if (p->kind() & (QvKind::Class | QvKind::Category | QvKind::Protocol | QvKind::Tag | QvKind::Typedef |
                       QvKind::CxxClass)) {
        out.push_back(*p);
        break;
      }
  } else if (relation == QvKind::Superclass && !s->superName.empty()) {
    QvIndexStore::Query q;
    q.name = s->superName;
    q.mask = QvKind::Class | QvKind::Definition | QvKind::Declaration;
    auto found = store.find(q);
    // Moves definitions ahead of declarations, so the one answer given is the definition if the
    // index has it.
    std::stable_partition(found.begin(), found.end(), [](const QvSymbolInfo& c) { return c.type & QvKind::Definition; });
    if (!found.empty()) out.push_back(found.front());
  }
  return values(out);
}

HVArray QvProject::referencesTo(const HVArray& a) {
  if (a.empty()) return {};
  const QvSymbolInfo s = QvSymbolInfo::fromValue(a[0]);
  QvIndexStore::Query q;
  // A record that carries a target is looked up by it, so asking from a reference finds the other
  // references to the same thing.
  q.name = s.target.empty() ? s.name : s.target;
  q.mask = (s.type & (QvKind::KindMask | QvKind::ScopeMask)) | QvKind::Reference;
  auto found = top()->store().find(q);
  // Without a sort order of this server the result goes by file and position.
  std::vector<int> criteria{7};
  if (a.size() > 1 && a[1].isObject())
    if (auto* o = dynamic_cast<QvSymbolSortOrder*>(a[1].object().get())) criteria = o->list();
  QvSymbolSortOrder(criteria).sort(found, std::string(), top()->store());
  return values(found);
}

// The store is asked with the resolved path, the spelling under which units are indexed.
HVArray QvProject::symbolsInFile(std::string file) { return values(top()->store().symbolsInFile(realPath(file))); }

HVArray QvProject::errorsInFile(std::string file) { return errorValues(top()->store().errorsInFile(realPath(file))); }

HV_CLASS_DEFINE(QvProject, {"projectName", HVMethodOf(&QvProject::projectName)},
                {"projectPath", HVMethodOf(&QvProject::projectPath)},
                {"owningSuperProject", HVMethodOf(&QvProject::owningSuperProject)},
                {"computeProjectFlags", HVMethodOf(&QvProject::computeProjectFlags)},
                {"loadProjectDataInBackground::", HVMethodOf(&QvProject::loadProjectDataInBackground)},
                {"isLoading", HVMethodOf(&QvProject::isLoading)},
                {"batchQueryResults:", HVMethodOf(&QvProject::batchQueryResults)},
                {"evaluateQuery:", HVMethodOf(&QvProject::evaluateQuery)},
                {"evaluateQuery:into:", HVMethodOf(&QvProject::evaluateQueryInto)},
                {"performQuery:notifying:", HVMethodOf(&QvProject::performQueryNotifying)},
                {"fileNameList", HVMethodOf(&QvProject::fileNameList)},
                {"fileNameListChangeCount", HVMethodOf(&QvProject::fileNameListChangeCount)},
                {"projectFileHasChanged", HVMethodOf(&QvProject::projectFileHasChanged)},
                {"traverse:relation:", HVMethodOf(&QvProject::traverse)},
                {"referencesTo:sortBy:", HVMethodOf(&QvProject::referencesTo)},
                {"symbolsInFile:", HVMethodOf(&QvProject::symbolsInFile)},
                {"errorsInFile:", HVMethodOf(&QvProject::errorsInFile)},
                {"symbolCount", HVMethodOf(&QvProject::symbolCount)},
                {"toplevelProject", HVMethodOf(&QvProject::toplevelProject)})

// --- The server -------------------------------------------------------------

QvServer::QvServer() {
  // A protocol lists what a class promises and its HV_CLASS_DEFINE table what it answers, so a
  // selector has to be added to both.
  HVProtocol::declareConformance(QvProject::staticClass(), QvProjectProtocol());
  HVProtocol::declareConformance(QvSource::staticClass(), QvSourceProtocol());
  HVProtocol::declareConformance(QvScope::staticClass(), QvScopeProtocol());
  HVProtocol::declareConformance(QvSymbolQuery::staticClass(), QvSymbolQueryProtocol());
  HVProtocol::declareConformance(QvIterator::staticClass(), QvIteratorProtocol());
  HVProtocol::declareConformance(QvSymbolSortOrder::staticClass(), QvSortOrderProtocol());
}

QvServer::~QvServer() = default;

// A positive TOOLVANE_WORKERS is used up to 32, so 64 gives 32. Zero, a negative number or plain
// text falls back to the processor count held between 1 and 4: 16 processors give 4.
// hardware_concurrency() may return 0 for unknown, which counts as 2.
int QvServer::workerCount() {
  if (const char* w = std::getenv("TOOLVANE_WORKERS"); w && std::atoi(w) > 0) return std::min(std::atoi(w), 32);
  const unsigned n = std::thread::hardware_concurrency();
  return int(std::clamp(n ? n : 2u, 1u, 4u));
}

HVRef<QvSymbolSortOrder> QvServer::newSortOrder(const HVArray& criteria) {
  std::vector<int> c;
  for (const auto& v : criteria) c.push_back(v.intValue());
  return HVMake<QvSymbolSortOrder>(std::move(c));
}

// Takes the project file or its directory: "/p/App" becomes "/p/App/BW.project". The 10 is the
// length of that file name.
HVValue QvServer::openProject(std::string path) {
  if (path.size() < 10 || path.compare(path.size() - 10, 10, "BW.project") != 0) path += "/BW.project";
  if (::access(path.c_str(), R_OK) != 0)
    throw HVException("QvNoProject", "no project file " + path);
  path = realPath(path);
  std::lock_guard<std::mutex> g(lock_);
  auto& p = projects_[path];
  // Built with the lock held, so two clients that open the same project at once share one object
  // and one store.
  if (!p) {
    p = HVMake<QvProject>(this, path, nullptr);
    if (!p->isValid()) {
      // Left in the map, the project without an index would be handed to the next caller, as an
      // existing entry is not tested again.
      projects_.erase(path);
      throw HVException("QvNoIndex", "the index of " + path + " cannot be opened");
    }
  }
  return HVValue(HVRef<HVObject>(p));
}

// Serves both openSourceFor: selectors. A relative file name is taken from the directory of the
// project given.
HVValue QvServer::openSourceForInProject(const HVArray& a) {
  if (a.size() < 2 || !a[0].isString()) throw HVException("QvBadArgument", "openSourceFor: needs a file and a project");
  auto* project = dynamic_cast<QvProject*>(a[1].isObject() ? a[1].object().get() : nullptr);
  if (!project) throw HVException("QvBadArgument", "not a project of this server");
  return HVValue(HVRef<HVObject>(project->sourceFor(a[0].stringValue())));
}

// A delegate added twice is told twice.
void QvServer::addDelegate(HVObject* d) {
  if (!d) return;
  std::lock_guard<std::mutex> g(lock_);
  delegates_.push_back(HVRef<HVObject>(d));
}

// Compares through isEqualInSameTask instead of by pointer and removes all entries that match, so
// one call undoes repeated additions.
void QvServer::removeDelegate(HVObject* d) {
  std::lock_guard<std::mutex> g(lock_);
  delegates_.erase(std::remove_if(delegates_.begin(), delegates_.end(),
                                  [&](const HVRef<HVObject>& x) { return HVDistantObject::isEqualInSameTask(x.get(), d); }),
                   delegates_.end());
}

// Drops delegates whose connection is gone, then sends to a copy of the list with the server's
// lock released, so that a delegate may add or remove delegates while it is being told. Proxies
// are sent one-way messages, so no worker waits for a client's answer.
void QvServer::tellDelegates(const char* selector, const HVValue& arg) {
  std::vector<HVRef<HVObject>> list;
  {
    std::lock_guard<std::mutex> g(lock_);
    delegates_.erase(std::remove_if(delegates_.begin(), delegates_.end(),
                                    [](const HVRef<HVObject>& d) {
                                      auto* p = dynamic_cast<HVDistantObject*>(d.get());
                                      return p && (!p->connectionForProxy() || !p->connectionForProxy()->isValid());
                                    }),
                     delegates_.end());
    list = delegates_;
  }
  for (auto& d : list) {
    // One delegate that throws does not keep the others from being told.
    try {
      if (auto* p = dynamic_cast<HVDistantObject*>(d.get())) p->sendOneWay(selector, arg);
      else d->perform(selector, arg);
    } catch (const HVException& e) {
      HVLog("delegate did not take %@: %@", std::string(selector), e.reason());
    }
  }
}

// _exit() runs no destructors, so the workers are not waited for; the store's transactions are
// what keep each file's records whole.
void QvServer::shutdown(HVObject*) {
  // Ends after this call has been read; the clients see their connections die.
  HVRunLoop::mainRunLoop()->perform([] { ::_exit(0); });
}

std::int64_t QvServer::processIdentifier() { return ::getpid(); }

HV_CLASS_DEFINE(QvServer, {"newSymbolQuery", HVMethodOf(&QvServer::newSymbolQuery)},
                {"newIterator", HVMethodOf(&QvServer::newIterator)},
                {"newSortOrder:", HVMethodOf(&QvServer::newSortOrder)},
                {"openProject:", HVMethodOf(&QvServer::openProject)},
                {"openSourceFor:inProject:", HVMethodOf(&QvServer::openSourceForInProject)},
                {"openSourceFor:inToplevelProject:", HVMethodOf(&QvServer::openSourceForInProject)},
                {"addDelegate:", HVMethodOf(&QvServer::addDelegate)},
                {"removeDelegate:", HVMethodOf(&QvServer::removeDelegate)},
                {"shutdown:", HVMethodOf(&QvServer::shutdown)},
                {"processIdentifier", HVMethodOf(&QvServer::processIdentifier)})
