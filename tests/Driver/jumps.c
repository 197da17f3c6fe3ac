// The stub call of the driver's tests (fixtures/stubcall.fxs), whose Alpha
// routine leaves by longjmp: compute, called through the pointer, is dataflow
// code that calls helper through a stub, and helper jumps back into main
// across the dataflow code waiting for it. Under qemu-alpha, all in Alpha
// code, the program prints "calling" and "back 7".
#include "tlib.h"

long bias = 0;

// a is the jump buffer.
__attribute__((noinline, noclone)) long helper(long a) { longjmp((long*)a, 7); }

__attribute__((noinline, noclone)) long compute(long a, long b) { return helper(a) - a + b - 1 + bias; }

long (*volatile through)(long, long) = compute;
static jmp_buf back;

int main(void) {
  int r = setjmp(back);
  if (r == 0) {
    printf("calling\n");
    printf("%ld\n", through((long)back, 1));
  }
  printf("back %d\n", r);
  return 0;
}
