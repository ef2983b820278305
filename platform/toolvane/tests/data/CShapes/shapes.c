/*
 * Area takes size as a circle's radius or a square's side; moving a shape changes only its origin.
 */
#include "shapes.h"

int shape_count = 0;

static double square(double v)
{
    return v * v;
}

double shape_area(const Shape *s)
{
    double side = s->size;
    if (s->kind == SHAPE_CIRCLE)
        return 3.14159 * square(side);
    return square(side);
}

void shape_move(Shape *s, int dx, int dy)
{
    s->origin.x += dx;
    s->origin.y += dy;
}
