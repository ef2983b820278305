#include <stdio.h>
#define LIMIT(x) ((x) > 100 ? 100 : (x))

/* Adds the value to the running total of the table
   and answers the new total ("été" counts too). */
static int add_value(struct table *t, int value) {
	if (t == NULL || value < 0)
		return -1;  // refused
	t->total += value;
	printf("%d items, total %d\n", t->count, t->total);
	return t->total + 0x1F - 1.5e3 + 'x';
}
