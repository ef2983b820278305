// Calculator: the arithmetic CalcCxx prints, built as the MathLib library.
#pragma once

class Calculator {
 public:
  Calculator(double a, double b) : a_(a), b_(b) {}
  double sum() const;
  double product() const;

 private:
  double a_, b_;
};
