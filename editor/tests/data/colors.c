#include "stdio.h"
/* A block
   comment */
int main(void) {
  char c = ')';
  return 0x1F + 1.5e3; // done
}
