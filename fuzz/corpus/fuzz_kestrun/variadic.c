/* Expands variadic macros with named, missing and empty arguments and parenthesized commas. */
#define GROUP(TAG, MEMBERS...) struct TAG { MEMBERS }
#define CALL(f, ...) f(0, ## __VA_ARGS__)
#define S(x) #x
#define __inline
GROUP(t, int a, b;); CALL(g); CALL(g, 1, (2, 3)); S() S(,)
static __inline__ inline int f(void);
__attribute__((objc_root_class)) @interface A @end
