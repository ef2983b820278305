/* Pastes and stringizes macro arguments; the taken #if leaves 1/0 unevaluated. */
#define F(a, b) a ## b + #a
#define G F(x, y)
#if defined(G) && (1 << 3) == 8 && !0 ? 1 : 0
int G;
#elif 1/0
#else
#endif
#include "missing.h"
#pragma mark x
