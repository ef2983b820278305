/* Sums 0 to a - 1, then raises the sum to at least 10, always adding at least 1: a = 3 gives 10, a
   = 6 gives 16. */
static int g(int a, int b) {
    int s = 0;
    for (int i = 0; i < a; i++) {
        s += i;
    }
    while (b > 0)
        b--;
    do {
        s++;
    } while (s < 10);
    return s;
}
