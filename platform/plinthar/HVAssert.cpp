/*
 * Logs a failed assertion with its place, then aborts the process.
 */
#include "plinthar/HVAssert.h"

#include <cstdlib>

#include "plinthar/HVLog.h"

void HVAssertionFailed(const char* condition, const char* file, int line) {
  HVLog("%@:%d: assertion failed: %@", file, line, condition);
  std::abort();
}
