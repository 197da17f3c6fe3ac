// A dot product whose step, mac, is a dataflow function that also sinks its
// running sum: every call writes a line from the simulator (the sink) and
// every 50th call is followed by a line of the program's own, written in
// pieces. In program order each partial sum follows the sink line of the
// same sum.
#include "tlib.h"

#define N 200
long a[N], b[N];

__attribute__((noinline, noclone)) long mac(const long *x, const long *y, long i, long acc) {
  return acc + x[i] * y[i];
}

int main(void) {
  syscall3(115, 0, 0, 0, 0);
  for (long i = 0; i < N; i++) {
    a[i] = i * 37 - 1000;
    b[i] = (i * i) % 101 - 50;
  }
  long acc = 0;
  for (long i = 0; i < N; i++) {
    acc = mac(a, b, i, acc);
    if (i % 50 == 49) {
      printf("dot[0..");
      printf("%ld", i);
      printf("] = ");
      printf("%ld", acc);
      printf("\n");
    }
  }
  printf("dot = %ld\n", acc);
  return 0;
}
