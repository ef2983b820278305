#include <stdio.h>
#define MAX 10

/* A comment with { a brace
 * and more } text */
int t(int a)
{
    const char *s = "{ not a brace";
    // a comment with } brace
    int b = (a ? 1
               : 2);
#if DEBUG
    puts(s);
#else
    puts("}");
#endif
    if (a)
        goto done;
    char c = '{';
done:
    return b;
}
