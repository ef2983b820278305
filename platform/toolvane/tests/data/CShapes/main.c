/*
 * Exits with 0 when a moved square still has positive area.
 */
#include "shapes.h"

int main(void)
{
    Shape list[MAX_SHAPES];
    list[0].kind = SHAPE_SQUARE;
    list[0].size = 2.0;
    shape_move(&list[0], 1, 1);
    shape_count = 1;
    return shape_area(&list[0]) > 0 ? 0 : 1;
}
