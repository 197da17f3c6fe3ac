/* The Alpha driver of glider's loop benchmark: kern, a loop with a load and
 * a store per iteration, runs as the dataflow function of loop.fxs; the Alpha
 * code calls it over a fixed array, round after round (the first argument
 * gives the number of rounds), and prints a checksum, so the working set
 * stays the same however long the run is. Under qemu-alpha the same binary
 * runs kern as Alpha code and prints the same line. */
#include "tlib.h"

#define N 2048
long data[N];

/* s = sum of p[i]; p[i] = p[i] * 3 + i, for i in 0..n-1. */
__attribute__((noinline, noclone)) long kern(long *p, long n)
{
    long s = 0;
    for (long i = 0; i < n; i++) {
        long v = p[i];
        s += v;
        p[i] = v * 3 + i;
    }
    return s;
}

int main(int argc, char **argv, char **envp)
{
    (void)envp;
    long rounds = 1;
    if (argc > 1 && argv[1]) {
        rounds = 0;
        for (const char *c = argv[1]; *c >= '0' && *c <= '9'; c++)
            rounds = rounds * 10 + (*c - '0');
    }
    for (long i = 0; i < N; i++)
        data[i] = i * 7 - 1000;
    /* Statistics and dataflow mode on. */
    syscall3(115, 0, 0, 0, 0);
    long mix = 0;
    for (long r = 0; r < rounds; r++)
        mix = mix * 31 + kern(data, N);
    printf("loop: %ld rounds of %d, mix %016lx, data[N-1] %016lx\n", rounds, N, mix, data[N - 1]);
    return 0;
}
