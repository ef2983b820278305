// HV_ASSERT: checks an invariant of the code (not of its input) and stops
// the program with the condition, file and line in the log when it does not
// hold. Active in debug builds and wherever HV_ASSERTIONS is defined (the
// suite's own build defines it, so tests run with it); elsewhere the
// condition is not evaluated.
#pragma once

[[noreturn]] void HVAssertionFailed(const char* condition, const char* file, int line);

#if !defined(NDEBUG) || defined(HV_ASSERTIONS)
#define HV_ASSERT(condition) ((condition) ? static_cast<void>(0) : HVAssertionFailed(#condition, __FILE__, __LINE__))
#else
#define HV_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#endif
