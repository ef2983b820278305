/* Three independent functions that share no state and call nothing. */
int first(void) {
  int unused;
  return 0;
}

void second(int *p) {
  *p = 1 +;
}

void third(int *p) {
  *p = 2 *;
}
