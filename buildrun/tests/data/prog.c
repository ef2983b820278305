/*
 * Passes a shape by pointer and then by value down a two-step recursion that adds one per level,
 * and prints the result scaled by an integer.
 */
#include <stdio.h>
struct point { int x; int y; };
struct shape { const char *name; struct point origin; int sides; };
static int depth_reached(int depth, struct shape s, const char *label) {
  if (depth == 0) { int *p = 0; return *p + s.sides; }
  return depth_reached(depth - 1, s, label) + 1;
}
int draw_shape(struct shape *sp, double scale) {
  return depth_reached(2, *sp, "square") * (int)scale;
}
int main(int argc, char **argv) {
  struct shape sq = { "square", { 3, 4 }, 4 };
  printf("%d\n", draw_shape(&sq, 2.0));
  return 0;
}
