/*
 * Reads two numbers from the command line and prints their sum and product.
 */
#include <cstdlib>
#include <iostream>

#include "Calculator.h"

int main(int argc, char** argv) {
  // argc counts the program name too, so 3 means two operands.
  if (argc != 3) {
    std::cerr << "usage: CalcCxx a b\n";
    return 2;
  }
  Calculator calc(std::atof(argv[1]), std::atof(argv[2]));
  std::cout << "sum " << calc.sum() << " product " << calc.product() << "\n";
  return 0;
}
