// trevick source1 ... sourceN dest: install copy that skips what is up to date.
#include "Trevick.h"

int main(int argc, char** argv) {
  Trevick t;
  return t.run(argc, argv);
}
