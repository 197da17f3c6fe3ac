/* Says that it calls, then calls a small function a million million times
 * (for hours), with no system call until it prints the sum at the end: only
 * the run loop itself can see a signal meanwhile. */
#include "tlib.h"

__attribute__((noinline, noclone)) static long step(long x, long i)
{
    return (x * 3 + i) ^ (x >> 7);
}

int main(int argc, char **argv, char **envp)
{
    long s = 1, i;
    (void)argc;
    (void)argv;
    (void)envp;
    puts("calling");
    for (i = 0; i < 1000000000000L; i++)
        s = step(s, i);
    printf("sum %ld\n", s);
    return 0;
}
