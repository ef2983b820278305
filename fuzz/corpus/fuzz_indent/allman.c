/* Increments a nonzero argument and resets results above 3 to 0. */
int k(int x)
{
    if (x)
      {
        x++;
        if (x > 3)
          {
            x = 0;
          }
      }
    return x;
}
