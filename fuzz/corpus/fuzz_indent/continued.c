/* Breaks a condition and two calls' argument lists over several lines. */
void m(void)
{
    if (alpha &&
        beta) {
        call(one,
             two);
    }
    call2(
          three);
}
