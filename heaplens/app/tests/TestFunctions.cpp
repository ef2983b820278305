// The functions the in-process stacks name: real symbols of this program.
#include "InProcessLibrary.h"

namespace {
volatile int sink;
}

extern "C" {
__attribute__((noinline)) void heaplens_test_root() { sink = 1; }
__attribute__((noinline)) void heaplens_test_parse() { sink = 2; }
__attribute__((noinline)) void heaplens_test_render() { sink = 3; }
__attribute__((noinline)) void heaplens_test_alloc_node() { sink = 4; }
__attribute__((noinline)) void heaplens_test_alloc_text() { sink = 5; }
}
