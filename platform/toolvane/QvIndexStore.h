// QvIndexStore: the index of one project in an SQLite database. Every
// file's records are replaced in one transaction, so a process killed at
// any moment leaves each file either as it was or fully re-indexed.
// One store may be used from several threads; calls are serialised.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "toolvane/QvSymbolInfo.h"

struct sqlite3;
struct sqlite3_stmt;

class QvIndexStore {
 public:
  // Opens (creating) the database at path; error set and isOpen() false
  // when it cannot be opened or is not an index.
  explicit QvIndexStore(const std::string& path, std::string* error = nullptr);
  ~QvIndexStore();
  QvIndexStore(const QvIndexStore&) = delete;
  QvIndexStore& operator=(const QvIndexStore&) = delete;

  bool isOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }

  // The directory that holds the indices: $XDG_CACHE_HOME/Brimwork/index,
  // else ~/.cache/Brimwork/index.
  static std::string indexDirectory();
  // The database path for a project file.
  static std::string databasePathForProject(const std::string& projectFile);

  struct FileState {
    std::int64_t mtime = 0;
    std::string flags;
  };
  std::optional<FileState> fileState(const std::string& file);
  bool isCurrent(const std::string& file, std::int64_t mtime, const std::string& flags);

  // Replaces the records of a file (its symbols' parent fields are indices
  // into symbols, or -1) and its errors. False when the write failed; the
  // file then keeps its old records.
  bool replaceFile(const std::string& file, std::int64_t mtime, const std::string& flags,
                   const std::vector<QvSymbolInfo>& symbols, const std::vector<int>& parentIndex,
                   const std::vector<QvIndexError>& errors);
  // Several files and a unit's dependencies in one transaction: all or none.
  struct FileUpdate {
    std::string file;
    std::int64_t mtime = 0;
    const std::vector<QvSymbolInfo>* symbols = nullptr;
    const std::vector<int>* parents = nullptr;
    const std::vector<QvIndexError>* errors = nullptr;
  };
  bool replaceFiles(const std::vector<FileUpdate>& files, const std::string& flags, const std::string& unit,
                    const std::vector<std::pair<std::string, std::int64_t>>& dependencies);
  struct UnitUpdate {
    std::string unit;
    std::vector<FileUpdate> files;
    std::vector<std::pair<std::string, std::int64_t>> dependencies;
  };
  bool replaceUnits(const std::vector<UnitUpdate>& units, const std::string& flags);
  bool removeFile(const std::string& file);
  // The headers a unit read, with their modification times then; the unit
  // is current only while every one of them still has that time.
  bool setDependencies(const std::string& unit, const std::vector<std::pair<std::string, std::int64_t>>& headers);
  bool dependenciesCurrent(const std::string& unit);
  void purge();
  // A first, full load into an empty index goes faster without the name
  // and parent indices; they are built at its end (and, should the process
  // die before, when the store is next opened). Queries stay right meanwhile.
  void beginBulkLoad();
  void endBulkLoad();

  struct Query {
    std::string name;
    bool prefix = false;
    bool ignoreCase = false;
    std::uint32_t mask = 0xFFFFFFFF;
    std::string file;       // non-empty: that file only
    size_t limit = 0;       // 0: no limit
    bool ordered = true;    // in position order (false: as the index finds them)
  };
  std::vector<QvSymbolInfo> find(const Query& q);
  std::vector<QvSymbolInfo> symbolsInFile(const std::string& file);
  std::vector<QvSymbolInfo> children(std::int64_t parent);
  std::optional<QvSymbolInfo> symbol(std::int64_t id);
  std::vector<QvIndexError> errorsInFile(const std::string& file);
  std::vector<std::string> fileNames();
  std::int64_t symbolCount();
  // Changes whenever the list of files changes.
  std::int64_t fileListChangeCount();

 private:
  bool exec(const char* sql);
  bool writeFile(const FileUpdate& f, const std::string& flags);
  bool writeDependencies(const std::string& unit, const std::vector<std::pair<std::string, std::int64_t>>& headers);
  std::vector<QvSymbolInfo> select(const std::string& where, const std::vector<std::string>& args,
                                   size_t limit = 0, bool ordered = true);
  std::int64_t fileId(const std::string& file, bool create, std::int64_t mtime = 0, const std::string& flags = {});

  std::mutex lock_;
  sqlite3* db_ = nullptr;
  std::string path_;
};
