/*
 * Keeps a project's symbol index in an SQLite database: files, their symbols and errors, and the
 * headers a unit depends on. Updates replace the rows of whole files inside a transaction, so
 * other connections see the old state or the new one. Symbol queries go through select(), which
 * joins symbols to their files. Once construction is over, exec, fileId, writeFile,
 * writeDependencies and select expect their caller to hold lock_; the mutex is not recursive, so a
 * helper must not take it again.
 */
#include "toolvane/QvIndexStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "toolvane/QvSymbolKind.h"

namespace {

// Each statement leaves existing objects alone, so the text can be run on a database in use: the
// constructor runs it on opening, and endBulkLoad runs it to bring back dropped indexes. No
// foreign keys are declared, so rows that belong to a file must be deleted by hand.
const char* const Schema =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER);"
    "CREATE TABLE IF NOT EXISTS files(id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL, mtime INTEGER, flags TEXT);"
    "CREATE TABLE IF NOT EXISTS symbols(id INTEGER PRIMARY KEY, file INTEGER NOT NULL, name TEXT NOT NULL,"
    " lname TEXT NOT NULL, type INTEGER, display TEXT, namepos INTEGER, sline INTEGER, scol INTEGER,"
    " eline INTEGER, ecol INTEGER, parent INTEGER, target TEXT, super TEXT);"
    "CREATE INDEX IF NOT EXISTS symbols_name ON symbols(name);"
    "CREATE INDEX IF NOT EXISTS symbols_lname ON symbols(lname);"
    "CREATE INDEX IF NOT EXISTS symbols_file ON symbols(file);"
    "CREATE INDEX IF NOT EXISTS symbols_parent ON symbols(parent);"
    "CREATE TABLE IF NOT EXISTS errors(file INTEGER NOT NULL, message TEXT, severity INTEGER, sline INTEGER,"
    " scol INTEGER, eline INTEGER, ecol INTEGER);"
    "CREATE INDEX IF NOT EXISTS errors_file ON errors(file);"
    "CREATE TABLE IF NOT EXISTS deps(unit TEXT NOT NULL, header TEXT NOT NULL, mtime INTEGER);"
    "CREATE INDEX IF NOT EXISTS deps_unit ON deps(unit);"
    "INSERT OR IGNORE INTO meta VALUES('filelist', 0);";

// A prepared statement, finalised on scope exit.
class Statement {
 public:
  // A failed prepare leaves st_ null, which operator bool reports and which sqlite3_finalize
  // accepts.
  Statement(sqlite3* db, const std::string& sql) { sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr); }
  ~Statement() { sqlite3_finalize(st_); }
  explicit operator bool() const { return st_ != nullptr; }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as lower(s.name) may be
  // bound. Parameters count from 1, whereas result columns count from 0.
  void bind(int i, const std::string& s) { sqlite3_bind_text(st_, i, s.data(), int(s.size()), SQLITE_TRANSIENT); }
  void bind(int i, std::int64_t n) { sqlite3_bind_int64(st_, i, n); }
  void bindNull(int i) { sqlite3_bind_null(st_, i); }
  // False stands for the end of the rows and for an error alike, so loops over step() stop in both
  // cases.
  bool step() { return sqlite3_step(st_) == SQLITE_ROW; }
  // For statements that return no rows. Reset and cleared bindings make the statement ready for
  // the next round of an insert loop; the result is taken before that.
  bool run() {
    const int rc = sqlite3_step(st_);
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    return rc == SQLITE_DONE;
  }
  std::int64_t integer(int c) { return sqlite3_column_int64(st_, c); }
  // NULL reads as an empty string. The byte count is asked for after the text, so that it measures
  // the UTF-8 form.
  std::string text(int c) {
    const auto* p = sqlite3_column_text(st_, c);
    return p ? std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(st_, c))) : std::string();
  }

 private:
  sqlite3_stmt* st_ = nullptr;
};

// Folds ASCII letters only and leaves other bytes as they are, whatever the locale. Stored lname
// values and search names both pass through here, so they must keep the same rule.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The least string above every string that starts with p (empty: none).
std::string prefixEnd(std::string p) {
  // "ab" gives "ac". A trailing 0xFF byte cannot be raised, so it is dropped and the byte before
  // it is raised instead. A string of nothing but 0xFF bytes ends up empty, meaning no upper
  // bound.
  while (!p.empty()) {
    unsigned char c = static_cast<unsigned char>(p.back());
    if (c < 0xFF) {
      p.back() = char(c + 1);
      return p;
    }
    p.pop_back();
  }
  return p;
}

// select() reads these by position, from 0 for s.id to 13 for f.mtime, so a change of order here
// must be made there too.
const char* const Columns =
    "s.id, f.path, s.name, s.type, s.display, s.namepos, s.sline, s.scol, s.eline, s.ecol, s.parent, s.target, "
    "s.super, f.mtime";

}  // namespace

QvIndexStore::QvIndexStore(const std::string& path, std::string* error) : path_(path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails; it carries the message and still
    // has to be closed. It is null when no memory could be had for it.
    if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open";
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  // Set before the first statements, so that they too wait up to 10 seconds for another
  // connection's lock instead of failing at once.
  sqlite3_busy_timeout(db_, 10000);
  // With a write-ahead log readers can go on while a writer is at work. The negative cache size is
  // in KiB, which makes 64 MiB.
  if (!exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY; PRAGMA wal_autocheckpoint=16384;") || !exec(Schema)) {
    if (error) *error = sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

QvIndexStore::~QvIndexStore() { sqlite3_close(db_); }

// A relative XDG_CACHE_HOME is ignored. With HOME=/home/me and no such variable the result is
// /home/me/.cache/Brimwork/index. The directory is not created here.
std::string QvIndexStore::indexDirectory() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string base;
  if (cache && *cache == '/') {
    base = cache;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.cache";
  }
  return base + "/Brimwork/index";
}

std::string QvIndexStore::databasePathForProject(const std::string& projectFile) {
  // A readable stem from the project's directory name, made unique by a hash
  // of the whole path; no character of the path reaches the file name
  // other than letters, digits, '-' and '_'.
  std::string dir = projectFile;
  // "/work/My App/main.proj" is cut to "/work/My App", whose last part gives the stem "My_App".
  if (auto slash = dir.rfind('/'); slash != std::string::npos) dir.erase(slash);
  std::string stem = dir.substr(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/') + 1);
  for (char& c : stem)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  // The cut may make two stems equal; the hash of the full path still tells them apart.
  if (stem.size() > 40) stem.resize(40);
  // The hash is part of the file name, so changing either constant would make existing projects
  // look for a new, empty database.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : projectFile) h = (h ^ c) * 1099511628211ull;
  // 16 hex digits and the terminator.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return indexDirectory() + "/" + stem + "-" + hex + ".sqlite";
}

bool QvIndexStore::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::optional<QvIndexStore::FileState> QvIndexStore::fileState(const std::string& file) {
  std::lock_guard<std::mutex> g(lock_);
  Statement st(db_, "SELECT mtime, flags FROM files WHERE path = ?");
  st.bind(1, file);
  if (!st.step()) return std::nullopt;
  return FileState{st.integer(0), st.text(1)};
}

// Takes no lock itself, because fileState does. The time must match exactly, so a file replaced by
// an older copy counts as changed too, as does one indexed with other flags.
bool QvIndexStore::isCurrent(const std::string& file, std::int64_t mtime, const std::string& flags) {
  auto s = fileState(file);
  return s && s->mtime == mtime && s->flags == flags;
}

// Returns the row id of a path, or 0 when it is absent or cannot be inserted. With create set, a
// known path gets the new time and flags; without it the table is only read.
std::int64_t QvIndexStore::fileId(const std::string& file, bool create, std::int64_t mtime,
                                  const std::string& flags) {
  {
    Statement st(db_, "SELECT id FROM files WHERE path = ?");
    st.bind(1, file);
    if (st.step()) {
      const std::int64_t id = st.integer(0);
      if (create) {
        Statement up(db_, "UPDATE files SET mtime = ?, flags = ? WHERE id = ?");
        up.bind(1, mtime), up.bind(2, flags), up.bind(3, id);
        up.run();
      }
      return id;
    }
  }
  if (!create) return 0;
  Statement ins(db_, "INSERT INTO files(path, mtime, flags) VALUES(?, ?, ?)");
  ins.bind(1, file), ins.bind(2, mtime), ins.bind(3, flags);
  if (!ins.run()) return 0;
  // Counts new paths only; indexing a known file again leaves the number as it was.
  exec("UPDATE meta SET value = value + 1 WHERE key = 'filelist'");
  // Still the id of the files row, because the UPDATE in between does not alter the last insert
  // id.
  return sqlite3_last_insert_rowid(db_);
}

bool QvIndexStore::replaceFile(const std::string& file, std::int64_t mtime, const std::string& flags,
                               const std::vector<QvSymbolInfo>& symbols, const std::vector<int>& parentIndex,
                               const std::vector<QvIndexError>& errors) {
  // The empty unit name tells replaceFiles to leave the dependencies alone.
  return replaceFiles({FileUpdate{file, mtime, &symbols, &parentIndex, &errors}}, flags, std::string(), {});
}

bool QvIndexStore::replaceFiles(const std::vector<FileUpdate>& files, const std::string& flags, const std::string& unit,
                                const std::vector<std::pair<std::string, std::int64_t>>& dependencies) {
  std::lock_guard<std::mutex> g(lock_);
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
  // not halfway through the updates.
  if (!db_ || !exec("BEGIN IMMEDIATE")) return false;
  bool ok = true;
  for (size_t i = 0; ok && i < files.size(); ++i) ok = writeFile(files[i], flags);
  if (ok && !unit.empty()) ok = writeDependencies(unit, dependencies);
  if (ok) ok = exec("COMMIT");
  // Reached after a failed write and after a failed COMMIT; either way the earlier contents
  // remain.
  if (!ok) exec("ROLLBACK");
  return ok;
}

// Many units share one transaction, which saves a commit per unit. The price is that one failure
// undoes the whole batch.
bool QvIndexStore::replaceUnits(const std::vector<UnitUpdate>& units, const std::string& flags) {
  std::lock_guard<std::mutex> g(lock_);
  if (!db_ || !exec("BEGIN IMMEDIATE")) return false;
  bool ok = true;
  for (size_t u = 0; ok && u < units.size(); ++u) {
    for (size_t i = 0; ok && i < units[u].files.size(); ++i) ok = writeFile(units[u].files[i], flags);
    if (ok && !units[u].unit.empty()) ok = writeDependencies(units[u].unit, units[u].dependencies);
  }
  if (ok) ok = exec("COMMIT");
  if (!ok) exec("ROLLBACK");
  return ok;
}

// Must run inside a transaction, since it deletes the old rows before writing the new ones. A null
// list in the update counts as empty, so such a file ends up with no symbols or no errors. Symbols
// get new row ids, so ids obtained before the update must not be used afterwards.
bool QvIndexStore::writeFile(const FileUpdate& f, const std::string& flags) {
  static const std::vector<QvSymbolInfo> noSymbols;
  static const std::vector<int> noParents;
  static const std::vector<QvIndexError> noErrors;
  const auto& symbols = f.symbols ? *f.symbols : noSymbols;
  const auto& parentIndex = f.parents ? *f.parents : noParents;
  const auto& errors = f.errors ? *f.errors : noErrors;
  const std::int64_t id = fileId(f.file, true, f.mtime, flags);
  bool ok = id != 0;
  if (ok) {
    Statement del(db_, "DELETE FROM symbols WHERE file = ?");
    del.bind(1, id);
    Statement delErr(db_, "DELETE FROM errors WHERE file = ?");
    delErr.bind(1, id);
    ok = del.run() && delErr.run();
  }
  std::vector<std::int64_t> ids(symbols.size(), 0);
  if (ok) {
    Statement ins(db_,
                  "INSERT INTO symbols(file, name, lname, type, display, namepos, sline, scol, eline, ecol, parent, "
                  "target, super) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (size_t i = 0; ok && i < symbols.size(); ++i) {
      const QvSymbolInfo& s = symbols[i];
      ins.bind(1, id), ins.bind(2, s.name), ins.bind(3, lower(s.name)), ins.bind(4, std::int64_t(s.type));
      ins.bind(5, s.display), ins.bind(6, std::int64_t(s.positionOfName));
      ins.bind(7, std::int64_t(s.startLine)), ins.bind(8, std::int64_t(s.startColumn));
      ins.bind(9, std::int64_t(s.endLine)), ins.bind(10, std::int64_t(s.endColumn));
      // Parents are positions in the same list and are turned into row ids: with parents {-1, 0,
      // 0}, symbols 1 and 2 store ids[0]. A parent has no id until it is inserted, so one that
      // does not come earlier is stored as NULL, as is a missing one.
      const int p = i < parentIndex.size() ? parentIndex[i] : -1;
      if (p >= 0 && size_t(p) < i)
        ins.bind(11, ids[size_t(p)]);
      else
        ins.bindNull(11);
      // Empty strings go in as NULL, and Statement::text turns them back into empty strings.
      if (s.target.empty()) ins.bindNull(12); else ins.bind(12, s.target);
      if (s.superName.empty()) ins.bindNull(13); else ins.bind(13, s.superName);
      ok = ins.run();
      ids[i] = sqlite3_last_insert_rowid(db_);
    }
  }
  if (ok) {
    Statement ins(db_, "INSERT INTO errors VALUES(?,?,?,?,?,?,?)");
    for (size_t i = 0; ok && i < errors.size(); ++i) {
      const QvIndexError& e = errors[i];
      ins.bind(1, id), ins.bind(2, e.message), ins.bind(3, std::int64_t(e.severity));
      ins.bind(4, std::int64_t(e.startLine)), ins.bind(5, std::int64_t(e.startColumn));
      ins.bind(6, std::int64_t(e.endLine)), ins.bind(7, std::int64_t(e.endColumn));
      ok = ins.run();
    }
  }
  return ok;
}

// A path that is not in the index is no error: the empty transaction commits and the result is
// true.
bool QvIndexStore::removeFile(const std::string& file) {
  std::lock_guard<std::mutex> g(lock_);
  if (!exec("BEGIN IMMEDIATE")) return false;
  const std::int64_t id = fileId(file, false);
  bool ok = true;
  if (id) {
    for (const char* sql : {"DELETE FROM symbols WHERE file = ?", "DELETE FROM errors WHERE file = ?",
                            "DELETE FROM files WHERE id = ?"}) {
      Statement st(db_, sql);
      st.bind(1, id);
      ok = ok && st.run();
    }
    ok = ok && exec("UPDATE meta SET value = value + 1 WHERE key = 'filelist'");
  }
  ok = ok && exec("COMMIT");
  if (!ok) exec("ROLLBACK");
  return ok;
}

bool QvIndexStore::setDependencies(const std::string& unit,
                                   const std::vector<std::pair<std::string, std::int64_t>>& headers) {
  std::lock_guard<std::mutex> g(lock_);
  if (!exec("BEGIN IMMEDIATE")) return false;
  bool ok = writeDependencies(unit, headers) && exec("COMMIT");
  if (!ok) exec("ROLLBACK");
  return ok;
}

// Old rows go first, so an empty header list clears what the unit had. The caller supplies the
// transaction.
bool QvIndexStore::writeDependencies(const std::string& unit,
                                     const std::vector<std::pair<std::string, std::int64_t>>& headers) {
  Statement del(db_, "DELETE FROM deps WHERE unit = ?");
  del.bind(1, unit);
  bool ok = del.run();
  Statement ins(db_, "INSERT INTO deps VALUES(?,?,?)");
  for (size_t i = 0; ok && i < headers.size(); ++i) {
    ins.bind(1, unit), ins.bind(2, headers[i].first), ins.bind(3, headers[i].second);
    ok = ins.run();
  }
  return ok;
}

bool QvIndexStore::dependenciesCurrent(const std::string& unit) {
  std::vector<std::pair<std::string, std::int64_t>> list;
  {
    // The list is copied under the lock and the files are examined after it is released, so slow
    // disks do not hold up other callers.
    std::lock_guard<std::mutex> g(lock_);
    Statement st(db_, "SELECT header, mtime FROM deps WHERE unit = ?");
    st.bind(1, unit);
    while (st.step()) list.emplace_back(st.text(0), st.integer(1));
  }
  for (const auto& [header, mtime] : list) {
    struct stat s{};
    // Times are in nanoseconds: 1 second and 5 nanoseconds give 1000000005. A header that cannot
    // be examined counts as 0, so one recorded that way stays current until it appears. A unit
    // with no recorded headers is current.
    const std::int64_t now =
        ::stat(header.c_str(), &s) == 0 ? std::int64_t(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec : 0;
    if (now != mtime) return false;
  }
  return true;
}

void QvIndexStore::beginBulkLoad() {
  std::lock_guard<std::mutex> g(lock_);
  // Spares the upkeep of these indexes on every insert. symbols_file stays, because writeFile
  // deletes by file. Searches still give the right rows meanwhile, though by scanning, until
  // endBulkLoad builds the indexes again.
  exec("DROP INDEX IF EXISTS symbols_name; DROP INDEX IF EXISTS symbols_lname; DROP INDEX IF EXISTS symbols_parent;");
}

void QvIndexStore::endBulkLoad() {
  std::lock_guard<std::mutex> g(lock_);
  exec(Schema);
}

void QvIndexStore::purge() {
  std::lock_guard<std::mutex> g(lock_);
  // The counter is raised and not reset, so a caller comparing it with an earlier value notices
  // the change.
  exec("BEGIN IMMEDIATE; DELETE FROM symbols; DELETE FROM errors; DELETE FROM files; DELETE FROM deps;"
       " UPDATE meta SET value = value + 1 WHERE key = 'filelist'; COMMIT");
}

// The common query behind the symbol lookups. where is SQL text put together by the callers, and
// strings from outside belong in args, which are bound to the question marks in order. A limit of
// 0 means none. The id at the end of the ordering settles ties between symbols at one position.
std::vector<QvSymbolInfo> QvIndexStore::select(const std::string& where, const std::vector<std::string>& args,
                                               size_t limit, bool ordered) {
  std::vector<QvSymbolInfo> out;
  if (!db_) return out;
  std::string sql = std::string("SELECT ") + Columns + " FROM symbols s JOIN files f ON f.id = s.file WHERE " + where +
                    (ordered ? " ORDER BY f.path, s.sline, s.scol, s.id" : "");
  if (limit) sql += " LIMIT " + std::to_string(limit);
  Statement st(db_, sql);
  if (!st) return out;
  int i = 1;
  for (const auto& a : args) st.bind(i++, a);
  while (st.step()) {
    QvSymbolInfo s;
    s.id = st.integer(0);
    s.file = st.text(1);
    s.name = st.text(2);
    s.type = static_cast<std::uint32_t>(st.integer(3));
    s.display = st.text(4);
    s.positionOfName = int(st.integer(5));
    s.startLine = int(st.integer(6)), s.startColumn = int(st.integer(7));
    s.endLine = int(st.integer(8)), s.endColumn = int(st.integer(9));
    // A symbol without a parent has NULL here, which reads as 0.
    s.parent = st.integer(10);
    s.target = st.text(11);
    s.superName = st.text(12);
    s.fileTime = st.integer(13);
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<QvSymbolInfo> QvIndexStore::find(const Query& q) {
  std::lock_guard<std::mutex> g(lock_);
  const std::string column = q.ignoreCase ? "s.lname" : "s.name";
  const std::string name = q.ignoreCase ? lower(q.name) : q.name;
  std::string where;
  std::vector<std::string> args;
  // A range lets SQLite use the index on the column and takes characters such as '_' and '%'
  // literally, which LIKE would not. "ini" becomes >= "ini" and < "inj"; an empty prefix has no
  // upper bound and matches every name.
  if (q.prefix) {
    where = column + " >= ?";
    args.push_back(name);
    if (std::string end = prefixEnd(name); !end.empty()) {
      where += " AND " + column + " < ?";
      args.push_back(end);
    }
  } else {
    where = column + " = ?";
    args.push_back(name);
  }
  if (!q.file.empty()) {
    where += " AND f.path = ?";
    args.push_back(q.file);
  }
  // The kind test runs here rather than in SQL: it is a few bit operations
  // per row and keeps the rule in one place (QvKind::matches).
  std::vector<QvSymbolInfo> all = select(where, args, 0, q.ordered);
  std::vector<QvSymbolInfo> out;
  for (auto& s : all)
    if (QvKind::matches(s.type, q.mask)) {
      out.push_back(std::move(s));
      if (q.limit && out.size() >= q.limit) break;
    }
  return out;
}

std::vector<QvSymbolInfo> QvIndexStore::symbolsInFile(const std::string& file) {
  std::lock_guard<std::mutex> g(lock_);
  return select("f.path = ?", {file});
}

std::vector<QvSymbolInfo> QvIndexStore::children(std::int64_t parent) {
  std::lock_guard<std::mutex> g(lock_);
  // args holds strings only, so the number is written into the text. Passing 0 does not find
  // top-level symbols, because their parent is NULL and equals nothing.
  return select("s.parent = " + std::to_string(parent), {});
}

std::optional<QvSymbolInfo> QvIndexStore::symbol(std::int64_t id) {
  std::lock_guard<std::mutex> g(lock_);
  auto v = select("s.id = " + std::to_string(id), {});
  if (v.empty()) return std::nullopt;
  return v.front();
}

std::vector<QvIndexError> QvIndexStore::errorsInFile(const std::string& file) {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<QvIndexError> out;
  // The rowid order returns the errors as they were listed when the file was written. A file that
  // is not indexed gives an empty list, just like one without errors.
  Statement st(db_,
               "SELECT e.message, e.severity, e.sline, e.scol, e.eline, e.ecol FROM errors e JOIN files f ON "
               "f.id = e.file WHERE f.path = ? ORDER BY e.rowid");
  st.bind(1, file);
  while (st.step()) {
    QvIndexError e;
    e.message = st.text(0);
    e.severity = int(st.integer(1));
    e.file = file;
    e.startLine = int(st.integer(2)), e.startColumn = int(st.integer(3));
    e.endLine = int(st.integer(4)), e.endColumn = int(st.integer(5));
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<std::string> QvIndexStore::fileNames() {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<std::string> out;
  Statement st(db_, "SELECT path FROM files ORDER BY path");
  while (st.step()) out.push_back(st.text(0));
  return out;
}

std::int64_t QvIndexStore::symbolCount() {
  std::lock_guard<std::mutex> g(lock_);
  Statement st(db_, "SELECT count(*) FROM symbols");
  return st.step() ? st.integer(0) : 0;
}

// Grows when a path is added or removed, or the index is purged, but not when a known file is
// indexed again. A caller that kept the last value can tell whether fileNames() needs reading
// anew.
std::int64_t QvIndexStore::fileListChangeCount() {
  std::lock_guard<std::mutex> g(lock_);
  Statement st(db_, "SELECT value FROM meta WHERE key = 'filelist'");
  return st.step() ? st.integer(0) : 0;
}
