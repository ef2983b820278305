/*
 * Spreads a find over worker threads and brings the matches back to the main thread in a fixed
 * order. launchFind() fills the shared state before any thread starts; workers then claim indexes
 * from an atomic counter, store each file's matches in its own slot, and hand on the finished
 * slots in index order. Deliveries are closures posted to the main run loop, which drop their
 * contents once the find is cancelled. The shared state is reference counted, so a late closure
 * can still read that flag after the manager is gone.
 */
#include "find/FindTaskManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "core/services/BWFindServices.h"
#include "editor/EditClock.h"
#include "editor/GenericText.h"
#include "find/Find.h"
#include "find/FindDocuments.h"
#include "find/TextMatch.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVTextEncoding.h"

namespace {
// hardware_concurrency() may return 0 when the count is unknown, so the range is held to 1 to 4: 0
// gives 1, and 16 gives 4.
std::atomic<unsigned> gWorkers{std::min(4u, std::max(1u, std::thread::hardware_concurrency()))};

long modifyTimeForFile(const std::string& path) {
  struct stat st;
  // A file that cannot be examined gets time 0.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_mtime) : 0;
}

// The whole file, or false when it cannot be read.
bool readFile(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Directories, pipes and devices are refused here, before a read could block or fail on them.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  bool ok = true;
  while (true) {
    // The size from fstat is only a first guess. When the buffer is full it grows by 64 KB, so a
    // file that has grown is still read to its end, which only a read of 0 bytes signals.
    if (got == out.size()) out.resize(out.size() + 65536);
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Cuts off the unused tail of the buffer, also when the file turned out shorter than expected.
  out.resize(got);
  return ok;
}

// A file's text in the form the editor would show it: ASCII as it stands,
// anything else decoded first, so offsets are the editor's.
bool isAscii(const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    // The mask picks the top bit of each of the 8 bytes, so one test finds any byte of 0x80 or
    // above. memcpy avoids an unaligned load.
    if (w & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

std::string textOfFile(std::string bytes) {
  if (isAscii(bytes)) return bytes;
  return eightBitForm(HVDecodeText(bytes).text);
}

// Thrown from inside the matcher's callback to leave a long match at once; work() catches it.
struct Stopped {};
}  // namespace

std::string standardizedPath(const std::string& path) {
  // Purely lexical: a/./b/../c.h becomes a/c.h. The disk is not consulted, so symbolic links are
  // not resolved and two links to one file count as two paths.
  return std::filesystem::path(path).lexically_normal().string();
}

void FindTaskManager::setWorkerCount(unsigned n) { gWorkers = std::max(1u, n); }
unsigned FindTaskManager::workerCount() { return gWorkers; }

// Owned jointly by the manager, its workers and the posted closures. The matcher and the Find are
// borrowed pointers, so the manager joins its workers before it goes, and closures test cancelled
// before touching the Find.
struct FindTaskManager::Shared {
  // Set on the main thread only; the posted deliveries look at it there.
  bool cancelled = false;
  // The workers' own stop signal, atomic because the main thread sets it while they run.
  std::atomic<bool> stop{false};
  const TextMatcher* matcher = nullptr;
  int currentTime = 0;
  // Work: snapshots first, then the disk files.
  std::vector<LoadedFile> snapshots;
  std::vector<std::string> files;
  std::atomic<std::size_t> next{0};
  std::atomic<unsigned> running{0};

  std::mutex lock;  // guards what follows
  // One slot for each work index, sized before the threads start.
  std::vector<std::vector<FindMatch>> done;
  std::vector<char> finished;
  std::vector<char> unreadable;
  // The first index not yet handed on; all slots below it have gone into a batch.
  std::size_t emitted = 0;
  std::vector<FindMatch> batch;
  std::vector<std::string> batchUnreadable;
  std::string lastFile;
  std::chrono::steady_clock::time_point lastPost = std::chrono::steady_clock::now();
  Find* find = nullptr;

  std::size_t total() const { return snapshots.size() + files.size(); }
  const std::string& nameOf(std::size_t i) const { return i < snapshots.size() ? snapshots[i].fileName : files[i - snapshots.size()]; }
};

namespace {
struct Collect : FindMatchHandler {
  std::vector<FindMatch> out;
  std::atomic<bool>* stop;
  void addResult(FindMatch m) override {
    if (stop->load(std::memory_order_relaxed)) throw Stopped();
    out.push_back(std::move(m));
  }
};

// Posting under the lock keeps the deliveries queued in the order in which the batches were made.
void post(const std::shared_ptr<FindTaskManager::Shared>& s, bool end) {
  // Called with s->lock held.
  auto batch = std::make_shared<std::vector<FindMatch>>(std::move(s->batch));
  auto bad = std::make_shared<std::vector<std::string>>(std::move(s->batchUnreadable));
  std::string file = s->lastFile;
  s->batch.clear();
  s->batchUnreadable.clear();
  s->lastPost = std::chrono::steady_clock::now();
  HVRunLoop::performOnMainThread([s, batch, bad, file, end] {
    // Must come before any use of s->find, which may already have been destroyed.
    if (s->cancelled) return;
    Find* f = s->find;
    if (!file.empty() && f->owner()) f->owner()->setCurrentSearchFile(file);
    for (auto& p : *bad) f->noteUnreadable(p);
    for (auto& m : *batch) f->addResult(std::move(m));
    if (end) {
      // Set before executionFinished(), since that call can release the manager; a later
      // stopFind() then returns without ending the find twice.
      s->cancelled = true;
      f->executionFinished();
    }
  });
}

void work(std::shared_ptr<FindTaskManager::Shared> s) {
  try {
    for (;;) {
      // Each index is handed out exactly once, so no two workers search the same file.
      std::size_t i = s->next.fetch_add(1);
      if (i >= s->total() || s->stop) break;
      Collect c;
      c.stop = &s->stop;
      bool bad = false;
      if (i < s->snapshots.size()) {
        const auto& lf = s->snapshots[i];
        s->matcher->match(c, lf.fileName, lf.text, s->currentTime, modifyTimeForFile(lf.fileName));
      } else {
        const std::string& path = s->files[i - s->snapshots.size()];
        std::string bytes;
        if (!readFile(path, bytes)) bad = true;
        else s->matcher->match(c, path, textOfFile(std::move(bytes)), s->currentTime, modifyTimeForFile(path));
      }
      std::lock_guard g(s->lock);
      s->done[i] = std::move(c.out);
      s->finished[i] = 1;
      s->unreadable[i] = bad;
      // Hands on the unbroken run of finished slots. If 1 and 2 finish before 0, they wait; when 0
      // is stored, all three go out in order.
      while (s->emitted < s->total() && s->finished[s->emitted]) {
        std::size_t k = s->emitted++;
        for (auto& m : s->done[k]) s->batch.push_back(std::move(m));
        s->done[k] = {};
        if (s->unreadable[k]) s->batchUnreadable.push_back(s->nameOf(k));
        s->lastFile = s->nameOf(k);
        // Tested after a whole file's matches are added, so one file is never split between
        // batches. The time limit lets sparse results appear too.
        if (s->batch.size() >= FindTaskManager::kBatchSize ||
            std::chrono::steady_clock::now() - s->lastPost > std::chrono::milliseconds(50))
          post(s, false);
      }
    }
  } catch (const Stopped&) {
  }
  // Only the last worker to leave sees 1 here, when the others have stored their results, so the
  // final post carries whatever is left. After a stop there is none, because stopFind() ends the
  // find itself.
  if (s->running.fetch_sub(1) == 1 && !s->stop) {
    std::lock_guard g(s->lock);
    post(s, true);
  }
}
}  // namespace

FindTaskManager::FindTaskManager(Find& find) : find_(find), shared_(std::make_shared<Shared>()) {
  shared_->find = &find;
}

FindTaskManager::~FindTaskManager() {
  // Both flags are needed: cancelled silences closures already queued, and stop makes the workers
  // leave soon so that the join is short.
  shared_->cancelled = true;
  shared_->stop = true;
  waitForWorkers();
}

void FindTaskManager::waitForWorkers() {
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void FindTaskManager::stopFind() {
  if (shared_->cancelled) return;
  shared_->stop = true;
  shared_->cancelled = true;
  find_.executionFinished();  // releases this manager: nothing after this line
}

void FindTaskManager::launchFind() {
  Shared& s = *shared_;
  s.matcher = find_.matcher();
  s.currentTime = EditClock::shared().currentTime();
  BWProjectFileSource* src = find_.fileSource();
  FindDocuments* docs = find_.documents();
  // Runs to completion before returning. With no current file or no matcher, the find simply
  // finishes without results.
  if (find_.info().searchCurrentFile) {
    std::optional<std::string> cur = src ? src->currentFile() : std::nullopt;
    if (cur && s.matcher) {
      GenericText* t = docs ? docs->textViewForFile(*cur, false) : nullptr;
      std::string text;
      bool ok = true;
      // An open view's text is preferred to the disk, so unsaved edits are searched.
      if (t) text = eightBitForm(t->getFileAsString());
      else if ((ok = readFile(*cur, text))) text = textOfFile(std::move(text));
      if (!ok) find_.noteUnreadable(*cur);
      struct Direct : FindMatchHandler {
        Find* f;
        void addResult(FindMatch m) override { f->addResult(std::move(m)); }
      } direct;
      direct.f = &find_;
      if (ok) s.matcher->match(direct, *cur, text, s.currentTime, modifyTimeForFile(*cur));
    }
    s.cancelled = true;
    find_.executionFinished();
    return;
  }
  std::set<std::string> seen;
  if (src) {
    for (const std::string& path : src->openFiles()) {
      std::string p = standardizedPath(path);
      GenericText* t = docs ? docs->textViewForFile(path, false) : nullptr;
      // A path without a view is not marked as seen, so it can still be read from disk if the
      // project lists it.
      if (!t || !seen.insert(p).second) continue;
      s.snapshots.push_back({p, eightBitForm(t->getFileAsString())});
    }
    if (src->hasProject())
      for (const std::string& path : src->projectFiles()) {
        std::string p = standardizedPath(path);
        if (seen.insert(p).second) s.files.push_back(p);
      }
  }
  std::size_t n = s.total();
  s.done.resize(n);
  s.finished.assign(n, 0);
  s.unreadable.assign(n, 0);
  // No more threads than work items, but at least one: with nothing to search, that worker still
  // posts the end of the find.
  unsigned k = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(gWorkers, n)));
  // Set before the first thread starts; otherwise an early finisher could miscount itself as the
  // last.
  s.running = k;
  for (unsigned i = 0; i < k; ++i) threads_.emplace_back(work, shared_);
}
