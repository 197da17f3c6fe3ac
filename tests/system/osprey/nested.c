// Calls that nest across the two kinds of code: main calls f, a dataflow
// function that loads p[i] and calls the Alpha routine g through a stub; g
// calls the dataflow function h twice (nested.fxs).
#include "tlib.h"

long data[4] = {7, -3, 12, 40};

__attribute__((noinline, noclone)) long h(long x) { return 3 * x + 1; }

__attribute__((noinline, noclone)) long g(long x) { return h(x) + 5 * h(x + 1); }

__attribute__((noinline, noclone)) long f(long *p, long i) { return g(p[i]) + i; }

int main(void) {
  syscall3(115, 0, 0, 0, 0);
  for (long i = 0; i < 4; i++) printf("f(data, %ld) = %ld\n", i, f(data, i));
  return 0;
}
