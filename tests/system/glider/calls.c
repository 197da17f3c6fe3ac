// A small function called many times from Alpha code; under glider every
// call runs as dataflow code (calls.fxs).
#include "tlib.h"

__attribute__((noinline, noclone)) long mix(long x, long y) { return ((x << 3) ^ y) + (x >> 2) - y * 5; }

int main(void) {
  syscall3(115, 0, 0, 0, 0);
  long acc = 1;
  for (long i = 0; i < 500; i++) acc = mix(acc & 0xffffff, i);
  printf("calls: acc = %ld\n", acc);
  return 0;
}
