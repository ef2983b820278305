// FindTaskManager: runs one Find. A current-file-only find runs at once on
// the main thread. Any other runs on worker threads: first the snapshots of
// the open texts (taken on the main thread, so edits not yet saved are what
// is searched), then the project's files from disk, each path once. Results
// reach the main thread in file order, in batches, through the main run
// loop; unreadable files are counted and reported; a stop cuts the workers
// off at their next result or file.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class Find;

class FindTaskManager {
 public:
  struct LoadedFile {
    std::string fileName;  // standardised
    std::string text;      // 8-bit form
  };

  explicit FindTaskManager(Find& find);
  ~FindTaskManager();
  FindTaskManager(const FindTaskManager&) = delete;
  FindTaskManager& operator=(const FindTaskManager&) = delete;

  void launchFind();
  // Main thread: nothing more is delivered; the find ends now.
  void stopFind();
  // Blocks until the workers are done (tests and the benchmark); the
  // results are delivered by the main run loop afterwards.
  void waitForWorkers();

  // Worker threads a search uses (at least 1).
  static void setWorkerCount(unsigned n);
  static unsigned workerCount();
  // Results handed over at a time, at most.
  static constexpr std::size_t kBatchSize = 256;

  struct Shared;

 private:
  Find& find_;
  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};

std::string standardizedPath(const std::string& path);
