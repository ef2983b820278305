// The allocation functions of the inspected program. Each call goes to
// glibc's own allocator and, outside the library's own work, records the
// block and the stack that asked for it. Loaded with LD_PRELOAD.
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "BlockTable.h"
#include "HeaplensServer.h"
#include "HeaplensService.h"
#include "LibcAlloc.h"
#include "StackTable.h"
#include "StackWalker.h"
#include "UnreferencedScan.h"

#define HL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace heaplens;

// Set while this thread is inside the library (or is the server thread):
// allocations then go straight to glibc unrecorded. Initial-exec so that
// reading it never allocates.
__thread bool t_inside __attribute__((tls_model("initial-exec")));

std::atomic<bool> g_recording{false};
std::atomic<std::uint64_t> g_sequence{1};
BlockTable g_blocks;
StackTable g_stacks;
using UsableSize = std::size_t (*)(void*);
std::atomic<UsableSize> g_usableSize{nullptr};

// The service and server are made in the constructor, in storage of our own.
alignas(HeaplensService) unsigned char g_serviceStorage[sizeof(HeaplensService)];
alignas(HeaplensServer) unsigned char g_serverStorage[sizeof(HeaplensServer)];
HeaplensServer* g_server = nullptr;

struct Inside {
  bool was;
  Inside() : was(t_inside) { t_inside = true; }
  ~Inside() { t_inside = was; }
};

inline bool shouldRecord() { return !t_inside && g_recording.load(std::memory_order_relaxed); }

// Each thread keeps the stacks it interned last: a program allocating in a
// loop asks the shared table (and its locks) only for stacks new to it.
// Interned stacks never move, so an entry compares the stack itself.
struct RecentStack {
  std::uint64_t hash;
  const std::uint64_t* pcs;
  std::uint32_t length;
  std::uint32_t id;
};
constexpr unsigned RecentCount = 16;
__thread RecentStack t_recent[RecentCount] __attribute__((tls_model("initial-exec")));

inline std::uint64_t quickHash(const std::uint64_t* pcs, std::uint32_t n) {
  std::uint64_t h = n;
  for (std::uint32_t i = 0; i < n; ++i) h = (h ^ pcs[i]) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}

inline std::uint32_t internStack(const std::uint64_t* pcs, std::uint32_t n) {
  std::uint64_t h = quickHash(pcs, n);
  RecentStack& r = t_recent[h % RecentCount];
  if (r.id && r.hash == h && r.length == n && std::memcmp(r.pcs, pcs, n * sizeof(std::uint64_t)) == 0) return r.id;
  std::uint32_t id = g_stacks.intern(pcs, n);
  const std::uint64_t* kept = nullptr;
  std::uint32_t length = 0;
  if (id && g_stacks.lookup(id, &kept, &length) && length == n) r = RecentStack{h, kept, n, id};
  return id;
}

// The first two return addresses lead into this function and into the
// interposed entry point that called it; the stack kept starts at the
// program's caller.
__attribute__((noinline)) void recordBlock(void* block, std::size_t size) {
  constexpr int Skip = 2;
  g_blocks.prefetch(reinterpret_cast<std::uintptr_t>(block));  // loads while the stack is walked
  std::uint64_t frames[StackTable::MaxDepth + Skip];
  int n = captureStack(frames, StackTable::MaxDepth + Skip);
  std::uint32_t depth = n > Skip ? std::uint32_t(n - Skip) : 0;
  std::uint32_t id = internStack(frames + Skip, depth);
  g_blocks.insert(reinterpret_cast<std::uintptr_t>(block), size, g_sequence.fetch_add(1, std::memory_order_relaxed),
                  id);
}

inline void forget(void* block) {
  if (block && !t_inside && g_recording.load(std::memory_order_relaxed))
    g_blocks.remove(reinterpret_cast<std::uintptr_t>(block));
}

void markServerThread() { t_inside = true; }

void startServer() {
  g_server->start(std::string(ServiceNamePrefix) + std::to_string(::getpid()));
}

void beforeFork() {
  t_inside = true;
  g_server->lockForFork();
  g_stacks.lockAll();
  g_blocks.lockAll();
}

void afterForkParent() {
  g_blocks.unlockAll();
  g_stacks.unlockAll();
  g_server->unlockForFork();
  t_inside = false;
}

void afterForkChild() {
  g_blocks.unlockAll();
  g_stacks.unlockAll();
  g_server->abandonInChild();
  g_server->unlockForFork();
  startServer();
  t_inside = false;
}

__attribute__((constructor)) void heaplensStart() {
  Inside inside;
  // backtrace loads the unwinder on first use; do it now, not inside the
  // first malloc.
  void* frames[4];
  backtrace(frames, 4);
  g_usableSize.store(reinterpret_cast<UsableSize>(dlsym(RTLD_NEXT, "malloc_usable_size")));
  auto* service = new (g_serviceStorage) HeaplensService(g_blocks, g_stacks, g_sequence);
  service->setUnreferencedFinder(&findUnreferencedBlocks);
  g_server = new (g_serverStorage) HeaplensServer(*service, &markServerThread);
  pthread_atfork(&beforeFork, &afterForkParent, &afterForkChild);
  startServer();
  g_recording.store(true);
}

__attribute__((destructor)) void heaplensEnd() {
  if (g_server) g_server->removeName();
}

}  // namespace

HL_EXPORT void* malloc(std::size_t size) {
  void* p = __libc_malloc(size);
  if (p && shouldRecord()) {
    Inside inside;
    recordBlock(p, size);
  }
  return p;
}

HL_EXPORT void free(void* block) {
  if (!block) return;
  forget(block);
  __libc_free(block);
}

HL_EXPORT void* calloc(std::size_t count, std::size_t size) {
  void* p = __libc_calloc(count, size);
  if (p && shouldRecord()) {
    Inside inside;
    recordBlock(p, count * size);  // calloc has checked the product
  }
  return p;
}

namespace {

// Resizes a recorded block. The old record goes before glibc may hand the
// address to another thread, and comes back when the resize fails.
inline void* resize(void* block, std::size_t size, BlockEntry& old, bool& had) {
  had = false;
  if (shouldRecord()) {
    Inside inside;
    had = g_blocks.remove(reinterpret_cast<std::uintptr_t>(block), &old);
  }
  void* p = __libc_realloc(block, size);
  if (!p && size && had) g_blocks.insert(old.address, old.size, old.sequence, old.stackId);
  return p;
}

}  // namespace

HL_EXPORT void* realloc(void* block, std::size_t size) {
  if (!block) {
    void* p = __libc_malloc(size);
    if (p && shouldRecord()) {
      Inside inside;
      recordBlock(p, size);
    }
    return p;
  }
  BlockEntry old{};
  bool had = false;
  // Size 0: glibc frees the block and answers null.
  void* p = resize(block, size, old, had);
  if (p && shouldRecord()) {
    Inside inside;
    recordBlock(p, size);
  }
  return p;
}

HL_EXPORT void* reallocarray(void* block, std::size_t count, std::size_t size) {
  std::size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  if (!block) {
    void* p = __libc_malloc(bytes);
    if (p && shouldRecord()) {
      Inside inside;
      recordBlock(p, bytes);
    }
    return p;
  }
  BlockEntry old{};
  bool had = false;
  void* p = resize(block, bytes, old, had);
  if (p && shouldRecord()) {
    Inside inside;
    recordBlock(p, bytes);
  }
  return p;
}

HL_EXPORT void* memalign(std::size_t alignment, std::size_t size) {
  void* p = __libc_memalign(alignment, size);
  if (p && shouldRecord()) {
    Inside inside;
    recordBlock(p, size);
  }
  return p;
}

HL_EXPORT int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0) return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  if (shouldRecord()) {
    Inside inside;
    recordBlock(p, size);
  }
  *out = p;
  return 0;
}

HL_EXPORT void* aligned_alloc(std::size_t alignment, std::size_t size) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    errno = EINVAL;
    return nullptr;
  }
  void* p = __libc_memalign(alignment, size);
  if (p && shouldRecord()) {
    Inside inside;
    recordBlock(p, size);
  }
  return p;
}

HL_EXPORT void* valloc(std::size_t size) {
  void* p = __libc_valloc(size);
  if (p && shouldRecord()) {
    Inside inside;
    recordBlock(p, size);
  }
  return p;
}

HL_EXPORT void* pvalloc(std::size_t size) {
  void* p = __libc_pvalloc(size);
  if (p && shouldRecord()) {
    Inside inside;
    recordBlock(p, size);
  }
  return p;
}

HL_EXPORT std::size_t malloc_usable_size(void* block) {
  UsableSize real = g_usableSize.load();
  if (!real) {
    Inside inside;
    real = reinterpret_cast<UsableSize>(dlsym(RTLD_NEXT, "malloc_usable_size"));
    g_usableSize.store(real);
  }
  return real && block ? real(block) : 0;
}
