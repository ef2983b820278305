/*
 * Declares the shape record and its operations; shape_count is only declared here, and its storage
 * lives in shapes.c.
 */
#ifndef SHAPES_H
#define SHAPES_H

#define MAX_SHAPES 16

enum shape_kind { SHAPE_CIRCLE, SHAPE_SQUARE };

struct point {
    int x;
    int y;
};

typedef struct shape {
    enum shape_kind kind;
    struct point origin;
    double size;
} Shape;

extern int shape_count;
double shape_area(const Shape *s);
void shape_move(Shape *s, int dx, int dy);

#endif
