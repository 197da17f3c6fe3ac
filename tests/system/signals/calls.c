/* Says that it calls, then calls a small function a million million times
 * (for hours), or the first argument's count of millions, with no system
 * call until it prints the sum at the end: only the run loop itself can see
 * a signal meanwhile. */
#include "tlib.h"

__attribute__((noinline, noclone)) static long step(long x, long i)
{
    return (x * 3 + i) ^ (x >> 7);
}

int main(int argc, char **argv, char **envp)
{
    long s = 1, i, millions = 1000000;
    const char *c;
    (void)envp;
    if (argc > 1)
        for (millions = 0, c = argv[1]; *c >= '0' && *c <= '9'; c++)
            millions = millions * 10 + (*c - '0');
    puts("calling");
    for (i = 0; i < millions * 1000000; i++)
        s = step(s, i);
    printf("sum %ld\n", s);
    return 0;
}
