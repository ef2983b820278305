/*
 * Works out both results anew on each call from the two operands stored by the constructor.
 */
#include "Calculator.h"

double Calculator::sum() const { return a_ + b_; }
double Calculator::product() const { return a_ * b_; }
