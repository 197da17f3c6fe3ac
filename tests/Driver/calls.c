// Calls that the driver's tests replace by dataflow functions and stubs.
#include "tlib.h"

long bias = 0;

// Needs gp (it reads a global), so a direct call enters it past its gp set-up.
__attribute__((noinline, noclone)) long compute(long a, long b) { return a + b + bias; }

// A leaf routine that dataflow code calls through a stub.
__attribute__((noinline, noclone)) long helper(long a) { return a * 2 + 1; }

long (*volatile through)(long, long) = compute;

int main(int argc, char** argv, char** envp) {
  (void)argv;
  (void)envp;
  // With an argument the program switches dataflow mode on part way.
  long before = compute(1, 2);
  if (argc > 1) syscall3(115, 0, 0, 0, 0);
  long direct = compute(20, 22);
  long pointer = through(100, 23);
  printf("before %ld\ndirect %ld\npointer %ld\nhelper %ld\n", before, direct, pointer, helper(5));
  return 0;
}
