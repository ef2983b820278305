/* The allocation-heavy program of the Heaplens benchmark.
 *   bench_heaplens_alloc churn   4 threads, 10 million malloc/free pairs of
 *                                mixed sizes in all, then exits
 *   bench_heaplens_alloc hold N  N live blocks from 64 distinct stacks, says
 *                                "ready" and waits for the end of its input
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define THREADS 4
#define PAIRS 10000000L
#define RING 1024

static void* churn(void* arg) {
  unsigned seed = (unsigned)(long)arg * 2654435761u + 1;
  void* ring[RING] = {0};
  for (long i = 0; i < PAIRS / THREADS; ++i) {
    seed = seed * 1103515245u + 12345u;
    size_t size = 8 + (seed >> 16) % ((seed & 0x100) ? 4096 : 128);
    int slot = (int)(i % RING);
    free(ring[slot]);
    ring[slot] = malloc(size);
    ((char*)ring[slot])[0] = 1;
  }
  for (int i = 0; i < RING; ++i) free(ring[i]);
  return NULL;
}

static void** held;

__attribute__((noinline)) void* nested(int depth, size_t size) {
  if (depth == 0) return malloc(size);
  void* p = nested(depth - 1, size);
  __asm__ volatile("" ::: "memory"); /* keeps the call from becoming a jump */
  return p;
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "hold") == 0) {
    long n = argc > 2 ? atol(argv[2]) : 1000000;
    held = malloc(sizeof(void*) * (size_t)n);
    for (long i = 0; i < n; ++i) held[i] = nested((int)(i % 64), 16 + (size_t)(i % 7) * 8);
    setvbuf(stdout, NULL, _IONBF, 0);
    printf("ready\n");
    char buf[64];
    while (read(0, buf, sizeof buf) > 0) {
    }
    return 0;
  }
  pthread_t th[THREADS];
  for (long t = 0; t < THREADS; ++t) pthread_create(&th[t], NULL, churn, (void*)t);
  for (int t = 0; t < THREADS; ++t) pthread_join(th[t], NULL);
  return 0;
}
