// A loop over an array whose body, step, is a dataflow function with two
// loads and a store: p[i + 1] = p[i] * 3 + p[i + 1].
#include "tlib.h"

long data[64];

__attribute__((noinline, noclone)) void step(long *p, long i) { p[i + 1] = p[i] * 3 + p[i + 1]; }

int main(void) {
  syscall3(115, 0, 0, 0, 0);
  for (long i = 0; i < 64; i++) data[i] = i * 7 - 100;
  for (long round = 0; round < 3; round++)
    for (long i = 0; i < 63; i++) step(data, i);
  long sum = 0;
  for (long i = 0; i < 64; i++) sum ^= data[i] + i;
  printf("kernel: data[1] = %ld, data[63] = %ld, mix = %ld\n", data[1], data[63], sum);
  return 0;
}
