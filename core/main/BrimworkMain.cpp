// Brimwork's main function. Until the application object exists this says
// what the program will be and which parts of the suite are built so far.
#include <cstdio>

int main() {
  std::puts("Brimwork: integrated development environment for C, Objective-C and C++ projects.");
  std::puts("The application window is not built yet; the platform layer and the tools are.");
  std::puts("Run `make test` to exercise what exists.");
  return 0;
}
