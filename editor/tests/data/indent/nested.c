/* near uses up y before x and changes the caller's point: from x = 2, y = 1 it steps y to 0, then
   x to 0. */
struct point {
    int x;
    int y;
};

int near(struct point *p)
{
    while (p->x > 0) {
        if (p->y)
            p->y--;
        else
            p->x--;
    }
    return p->x;
}
