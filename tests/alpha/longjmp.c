/* longjmp out of two calls back into main: main -> f -> g -> longjmp. longjmp
   returns by `ret` to the instruction after setjmp's call, whose call ended
   when setjmp first returned; main then goes on calling and returns. */
#include "tlib.h"

static jmp_buf jb;
static void __attribute__((noinline)) g(int v) { longjmp(jb, v); }
static void __attribute__((noinline)) f(int v) {
  g(v + 1);
  printf("not reached\n");
}

int main(int argc, char **argv, char **envp) {
  (void)argc;
  (void)argv;
  (void)envp;
  int r = setjmp(jb);
  if (r == 0) {
    printf("calling f\n");
    f(41);
  }
  printf("back in main after longjmp, value %d\n", r);
  return 0;
}
