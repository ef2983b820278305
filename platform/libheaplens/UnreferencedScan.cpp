#include "UnreferencedScan.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace heaplens {

// --- Tracing ----------------------------------------------------------------------------

Reachability::~Reachability() {
  if (mapping_) ::munmap(mapping_, mappedBytes_);
}

bool Reachability::reserve(std::size_t n) {
  std::size_t bytes = n * (sizeof(Block) + sizeof(std::uint32_t) + 1) + 4096;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  if (mapping_) ::munmap(mapping_, mappedBytes_);
  mapping_ = p;
  mappedBytes_ = bytes;
  blocks_ = static_cast<Block*>(p);
  work_ = reinterpret_cast<std::uint32_t*>(blocks_ + n);
  marks_ = reinterpret_cast<std::uint8_t*>(work_ + n);
  capacity_ = n;
  count_ = workCount_ = 0;
  return true;
}

void Reachability::addBlock(std::uint64_t address, std::uint64_t size) {
  if (count_ >= capacity_) return;
  blocks_[count_++] = Block{address, size};
  low_ = std::min(low_, address);
  high_ = std::max(high_, address + std::max<std::uint64_t>(size, 1));
}

long Reachability::blockHolding(std::uint64_t v) const {
  if (v < low_ || v >= high_) return -1;
  std::size_t lo = 0, hi = count_;
  while (lo < hi) {  // the first block starting above v
    std::size_t mid = (lo + hi) / 2;
    if (blocks_[mid].address <= v)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) return -1;
  const Block& b = blocks_[lo - 1];
  return v < b.address + std::max<std::uint64_t>(b.size, 1) ? long(lo - 1) : -1;
}

void Reachability::scanRange(std::uint64_t begin, std::uint64_t end) {
  begin = (begin + 7) & ~std::uint64_t(7);
  for (std::uint64_t at = begin; at + 8 <= end; at += 8) {
    std::uint64_t v = *reinterpret_cast<const std::uint64_t*>(at);
    if (v < low_ || v >= high_) continue;
    long i = blockHolding(v);
    if (i < 0 || marks_[i]) continue;
    marks_[i] = 1;
    work_[workCount_++] = static_cast<std::uint32_t>(i);
  }
}

void Reachability::trace() {
  while (workCount_) {
    const Block& b = blocks_[work_[--workCount_]];
    scanRange(b.address, b.address + b.size);
  }
}

// --- Stopping the other threads ----------------------------------------------------------

namespace {

struct ThreadState {
  std::atomic<int> tid;
  std::uint64_t sp;
  std::uint64_t registers[NGREG];
};

constexpr int MaxThreads = 4096;
// Written by the signal handlers; only the scan (one at a time, on the
// server thread) reads and resets them.
ThreadState g_threads[MaxThreads];
std::atomic<int> g_arrived{0};
std::atomic<int> g_generation{0};
std::atomic<int> g_released{0};

int scanSignal() { return SIGRTMAX - 6; }

long futex(std::atomic<int>* word, int op, int value, const timespec* timeout) {
  return ::syscall(SYS_futex, reinterpret_cast<int*>(word), op, value, timeout, nullptr, 0);
}

void onScanSignal(int, siginfo_t*, void* context) {
  int saved = errno;
  int generation = g_generation.load();
  if (g_released.load() >= generation) {
    errno = saved;
    return;
  }
  int slot = g_arrived.fetch_add(1);
  if (slot < MaxThreads) {
    auto* uc = static_cast<ucontext_t*>(context);
    ThreadState& t = g_threads[slot];
    t.sp = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
    for (int i = 0; i < NGREG; ++i) t.registers[i] = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[i]);
    t.tid.store(static_cast<int>(::syscall(SYS_gettid)));
  }
  futex(&g_arrived, FUTEX_WAKE, 1, nullptr);
  while (g_released.load() < generation) futex(&g_released, FUTEX_WAIT, g_released.load(), nullptr);
  errno = saved;
}

// Memory from mmap, grown by doubling; never through glibc's allocator.
template <class T>
struct RawArray {
  T* data = nullptr;
  std::size_t size = 0, capacity = 0;
  ~RawArray() {
    if (data) ::munmap(data, capacity * sizeof(T));
  }
  bool overlaps(std::uint64_t begin, std::uint64_t end) const {
    auto at = reinterpret_cast<std::uint64_t>(data);
    return data && at < end && at + capacity * sizeof(T) > begin;
  }
  bool push(const T& v) {
    if (size == capacity) {
      std::size_t cap = capacity ? capacity * 2 : 4096 / sizeof(T) + 1;
      void* p = ::mmap(nullptr, cap * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) return false;
      if (data) {
        std::memcpy(p, data, size * sizeof(T));
        ::munmap(data, capacity * sizeof(T));
      }
      data = static_cast<T*>(p);
      capacity = cap;
    }
    data[size++] = v;
    return true;
  }
};

struct Mapping {
  std::uint64_t begin, end;
  bool readable, writable, anonymous, special;
};

std::uint64_t hex(const char*& p) {
  std::uint64_t v = 0;
  for (;; ++p) {
    char c = *p;
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return v;
    v = v * 16 + std::uint64_t(d);
  }
}

// /proc/self/maps into `maps`, read with plain system calls.
bool readMappings(RawArray<Mapping>& maps) {
  int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  RawArray<char> text;
  char buf[4096];
  for (;;) {
    ssize_t k = ::read(fd, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    for (ssize_t i = 0; i < k; ++i)
      if (!text.push(buf[i])) {
        ::close(fd);
        return false;
      }
  }
  ::close(fd);
  text.push('\0');
  for (const char* p = text.data; p && *p;) {
    Mapping m{};
    m.begin = hex(p);
    if (*p == '-') ++p;
    m.end = hex(p);
    while (*p == ' ') ++p;
    m.readable = p[0] == 'r';
    m.writable = p[1] == 'w';
    // perms offset dev inode [path]
    int fields = 0;
    while (*p && *p != '\n' && fields < 4) {
      while (*p && *p != ' ' && *p != '\n') ++p;
      while (*p == ' ') ++p;
      ++fields;
    }
    m.anonymous = *p == '\n' || *p == '\0';
    m.special = *p == '[';
    maps.push(m);
    while (*p && *p != '\n') ++p;
    if (*p == '\n') ++p;
  }
  return true;
}

const Mapping* mappingHolding(const RawArray<Mapping>& maps, std::uint64_t a) {
  for (std::size_t i = 0; i < maps.size; ++i)
    if (a >= maps.data[i].begin && a < maps.data[i].end) return &maps.data[i];
  return nullptr;
}

struct Segments {
  RawArray<ScanRange>* ranges;
  std::uint64_t selfBase;
};

int collectSegment(dl_phdr_info* info, size_t, void* data) {
  auto* s = static_cast<Segments*>(data);
  if (info->dlpi_addr == s->selfBase && s->selfBase) return 0;  // this library
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_W)) continue;
    std::uint64_t begin = info->dlpi_addr + ph.p_vaddr;
    s->ranges->push(ScanRange{begin, begin + ph.p_memsz});
  }
  return 0;
}

// glibc's arenas for threads other than the main one are heaps of their own
// in anonymous mappings, 64 MiB aligned, that begin with a header whose first
// word points at the arena's state just after it. Their memory is the
// allocator's: live blocks in them are scanned as blocks, the rest is free
// or belongs to unrecorded allocations (this library's own among them).
bool isArenaHeap(const Mapping& m) {
  constexpr std::uint64_t HeapMax = 64ull << 20;
  if (m.begin % HeapMax != 0 || m.end - m.begin < 4096) return false;
  std::uint64_t arena = *reinterpret_cast<const std::uint64_t*>(m.begin);
  return arena > m.begin && arena < m.begin + 4096;
}

// The readable parts of [begin, end) scanned.
void scanReadable(Reachability& r, const RawArray<Mapping>& maps, std::uint64_t begin, std::uint64_t end) {
  for (std::size_t i = 0; i < maps.size; ++i) {
    const Mapping& m = maps.data[i];
    if (!m.readable || m.end <= begin || m.begin >= end) continue;
    r.scanRange(std::max(begin, m.begin), std::min(end, m.end));
  }
}

// The stack pointer of a thread blocked in a system call, from
// /proc/self/task/TID/syscall ("nr args... sp pc"); 0 when it is running.
std::uint64_t blockedStackPointer(int tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", tid);
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[256];
  ssize_t k = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (k <= 0) return 0;
  buf[k] = 0;
  if (buf[0] < '0' || buf[0] > '9') return 0;  // "running"
  // Fields: nr, six arguments, sp, pc.
  const char* p = buf;
  for (int field = 0; field < 7; ++field) {
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
  }
  if (p[0] != '0' || p[1] != 'x') return 0;
  p += 2;
  return hex(p);
}

// A signal still pending for a thread that had it blocked must find our
// handler, which returns at once outside a scan: the default action would
// end the program. A handler of the program's own is put back.
void restoreSignal(const struct sigaction& previous) {
  bool own = (previous.sa_flags & SA_SIGINFO) ? previous.sa_sigaction != nullptr
                                              : previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
  if (own) ::sigaction(scanSignal(), &previous, nullptr);
}

}  // namespace

int findUnreferencedBlocks(BlockTable& blocks, std::vector<NodeRecord>& out) {
  static_assert(sizeof(greg_t) == 8, "64-bit registers");
  // The image segments first: the loader's lock must not be taken while a
  // stopped thread may hold it.
  RawArray<ScanRange> segments;
  Dl_info self{};
  dladdr(reinterpret_cast<void*>(&findUnreferencedBlocks), &self);
  Segments seg{&segments, reinterpret_cast<std::uint64_t>(self.dli_fbase)};
  // dli_fbase is where the library's first segment lies; dlpi_addr the bias,
  // the same for a library linked at 0.
  dl_iterate_phdr(&collectSegment, &seg);

  // No thread changes the table while it is read, and none is stopped
  // holding one of its locks.
  blocks.lockAll();
  struct sigaction action{}, previous{};
  action.sa_sigaction = &onScanSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigfillset(&action.sa_mask);
  ::sigaction(scanSignal(), &action, &previous);
  int generation = g_generation.fetch_add(1) + 1;
  g_arrived.store(0);
  for (auto& t : g_threads) t.tid.store(0);

  // Every other thread: signalled, then waited for (a second at most).
  int selfTid = static_cast<int>(::syscall(SYS_gettid));
  pid_t pid = ::getpid();
  RawArray<int> signalled;
  int taskFd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (taskFd >= 0) {
    char buf[4096];
    for (;;) {
      long n = ::syscall(SYS_getdents64, taskFd, buf, sizeof buf);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        auto* d = reinterpret_cast<dirent64*>(buf + at);
        at += d->d_reclen;
        int tid = std::atoi(d->d_name);
        if (tid <= 0 || tid == selfTid) continue;
        if (::syscall(SYS_tgkill, pid, tid, scanSignal()) == 0) signalled.push(tid);
      }
    }
    ::close(taskFd);
  }
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int arrived = g_arrived.load();
    if (arrived >= static_cast<int>(signalled.size)) break;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec >= 1) break;
    timespec wait{0, 10 * 1000 * 1000};
    futex(&g_arrived, FUTEX_WAIT, arrived, &wait);
  }

  int code = 0;
  RawArray<Mapping> maps;
  Reachability reach;
  std::size_t count = 0;
  blocks.forEachLocked([&](const BlockEntry&) { ++count; });
  if (!readMappings(maps) || !reach.reserve(count)) code = HeaplensCodeNotAvailable;

  RawArray<ScanRange> stacks;
  if (code == 0) {
    // Threads that did not answer (the signal blocked) are read where they
    // wait in a system call; one that runs on cannot be read.
    int arrived = std::min(g_arrived.load(), MaxThreads);
    for (std::size_t i = 0; i < signalled.size && code == 0; ++i) {
      int tid = signalled.data[i];
      std::uint64_t sp = 0;
      bool found = false;
      for (int k = 0; k < arrived; ++k)
        if (g_threads[k].tid.load() == tid) {
          sp = g_threads[k].sp;
          found = true;
        }
      if (!found) sp = blockedStackPointer(tid);
      if (!found && !sp) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d", tid);
        if (::access(path, F_OK) == 0) code = HeaplensCodeNotAvailable;  // still there, and running
        continue;
      }
      const Mapping* m = mappingHolding(maps, sp);
      if (!m) continue;
      // The 128 bytes below the stack pointer may hold a leaf function's values.
      stacks.push(ScanRange{std::max(m->begin, sp - 128), m->end});
    }
  }

  if (code == 0) {
    struct Entry {
      std::uint64_t address, size;
      std::uint32_t stackId;
      std::uint64_t sequence;
    };
    RawArray<Entry> entries;
    blocks.forEachLocked([&](const BlockEntry& e) { entries.push(Entry{e.address, e.size, e.stackId, e.sequence}); });
    std::sort(entries.data, entries.data + entries.size,
              [](const Entry& a, const Entry& b) { return a.address < b.address; });
    for (std::size_t i = 0; i < entries.size; ++i) reach.addBlock(entries.data[i].address, entries.data[i].size);

    int arrived = std::min(g_arrived.load(), MaxThreads);
    for (int k = 0; k < arrived; ++k) {
      const auto* regs = g_threads[k].registers;
      reach.scanRange(reinterpret_cast<std::uint64_t>(regs), reinterpret_cast<std::uint64_t>(regs + NGREG));
    }
    for (std::size_t i = 0; i < stacks.size; ++i) scanReadable(reach, maps, stacks.data[i].begin, stacks.data[i].end);
    for (std::size_t i = 0; i < segments.size; ++i)
      scanReadable(reach, maps, segments.data[i].begin, segments.data[i].end);
    // Memory the program maps for itself: anonymous, writable, holding no
    // recorded block (the heap and glibc's arenas hold them) and none of our
    // own tables or of this scan's arrays.
    for (std::size_t i = 0; i < maps.size; ++i) {
      const Mapping& m = maps.data[i];
      if (!m.readable || !m.writable || !m.anonymous || m.special || isArenaHeap(m)) continue;
      bool holdsBlock = false;
      auto first = std::lower_bound(entries.data, entries.data + entries.size, m.begin,
                                    [](const Entry& e, std::uint64_t a) { return e.address < a; });
      if (first != entries.data + entries.size && first->address < m.end) holdsBlock = true;
      if (holdsBlock || blocks.ownsMemory(m.begin, m.end) || reach.ownsMemory(m.begin, m.end) ||
          entries.overlaps(m.begin, m.end) || segments.overlaps(m.begin, m.end) || maps.overlaps(m.begin, m.end) ||
          stacks.overlaps(m.begin, m.end) || signalled.overlaps(m.begin, m.end))
        continue;
      bool isStack = false;
      for (std::size_t s = 0; s < stacks.size; ++s)
        if (stacks.data[s].begin < m.end && stacks.data[s].end > m.begin) isStack = true;
      if (isStack) continue;
      // This thread's own stack holds nothing of the program's (and copies
      // of block addresses from this scan).
      int onStack = 0;
      std::uint64_t here = reinterpret_cast<std::uint64_t>(&onStack);
      if (here >= m.begin && here < m.end) continue;
      reach.scanRange(m.begin, m.end);
    }
    reach.trace();
    // Released before the records are made: those allocate.
    g_released.store(generation);
    futex(&g_released, FUTEX_WAKE, MaxThreads, nullptr);
    blocks.unlockAll();
    restoreSignal(previous);
    out.clear();
    for (std::size_t i = 0; i < entries.size; ++i)
      if (!reach.reached(i)) {
        const Entry& e = entries.data[i];
        out.push_back(NodeRecord{e.address, e.stackId, 0, e.size, e.sequence, NodeKindBlock, 0});
      }
    return 0;
  }
  g_released.store(generation);
  futex(&g_released, FUTEX_WAKE, MaxThreads, nullptr);
  blocks.unlockAll();
  restoreSignal(previous);
  return code;
}

}  // namespace heaplens
