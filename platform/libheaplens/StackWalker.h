// StackWalker: the calling thread's return addresses, cheaply. Each frame
// is unwound by the rule of its program counter (where the caller's frame
// begins, where the return address and the caller's frame pointer lie),
// read once from the image's call-frame information and kept in a table
// shared by all threads; after the first calls through a path every frame
// costs one table look-up and two loads. Frames whose rule is more than
// that (signal frames, expressions, realigned stacks) send the whole walk to
// glibc's backtrace(), which follows every rule. Every load is checked
// against the thread's stack bounds. Used by the interposed allocation
// functions.
#pragma once

#include <cstdint>

namespace heaplens {

// Fills pcs with up to max return addresses, as backtrace() does: the first
// is the return address into the caller of captureStack. Answers how many.
int captureStack(std::uint64_t* pcs, int max);

// The same through backtrace() alone (the fallback; tests compare both).
int captureStackWithBacktrace(std::uint64_t* pcs, int max);

// For tests: the walk alone, answering -1 where captureStack would fall
// back; without mayCompute only rules already in the table are used.
int captureStackCachedOnly(std::uint64_t* pcs, int max, bool mayCompute);

}  // namespace heaplens
