// The bundled example: an Alpha program whose inner function, poly, also
// exists as a dataflow function (poly.fxs). Under glider every call of poly
// runs as dataflow code; the rest of the program runs on the Alpha engine.
#include "tlib.h"

// A leaf with no globals, so a direct call lands on its symbol.
__attribute__((noinline, noclone)) long poly(long x, long c) {
  return ((3 * x + c) * x - 7) * x + 11;
}

int main(void) {
  // Statistics and dataflow mode on.
  syscall3(115, 0, 0, 0, 0);
  long sum = 0;
  for (long i = 0; i < 40; i++) {
    long v = poly(i - 20, i & 7);
    sum += v;
    if (i % 7 == 0) printf("poly(%ld, %ld) = %ld\n", i - 20, i & 7, v);
  }
  printf("sum of 40 values = %ld\n", sum);
  return 0;
}
