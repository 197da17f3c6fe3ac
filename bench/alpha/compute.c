/* A compute-bound Alpha program for measuring the engine's speed: about
 * 900 million Alpha instructions at scale 1 (integer mixing, byte sieve,
 * double-precision matrix products), and a deterministic checksum line per
 * kernel so that runs can be compared. An optional first argument multiplies
 * the work. */
#include "tlib.h"

static uint64_t mix(uint64_t rounds)
{
    uint64_t x = 0x0123456789abcdefULL, y = 0x9e3779b97f4a7c15ULL;
    for (uint64_t i = 0; i < rounds; i++) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        y = y * 6364136223846793005ULL + (x | 1);
    }
    return x ^ y;
}

#define SIEVE 1000000
unsigned char composite[SIEVE];

static uint64_t sieve(int passes)
{
    uint64_t total = 0;
    for (int p = 0; p < passes; p++) {
        memset(composite, 0, sizeof composite);
        uint64_t count = 0;
        for (int i = 2; i < SIEVE; i++) {
            if (composite[i])
                continue;
            count++;
            for (int j = i + i; j < SIEVE; j += i)
                composite[j] = 1;
        }
        total += count;
    }
    return total;
}

#define M 48
double a[M][M], b[M][M], c[M][M];

static double matrices(int passes)
{
    for (int i = 0; i < M; i++)
        for (int j = 0; j < M; j++) {
            a[i][j] = (double)(i + 2 * j) / 64.0;
            b[i][j] = (double)(3 * i - j) / 128.0;
        }
    double trace = 0.0;
    for (int p = 0; p < passes; p++) {
        for (int i = 0; i < M; i++)
            for (int j = 0; j < M; j++) {
                double s = 0.0;
                for (int k = 0; k < M; k++)
                    s += a[i][k] * b[k][j];
                c[i][j] = s;
            }
        for (int i = 0; i < M; i++) {
            trace += c[i][i];
            a[i][(i + p) % M] += 1.0 / 1024.0;
        }
    }
    return trace;
}

int main(int argc, char **argv, char **envp)
{
    (void)envp;
    const long scale = scale_argument(argc, argv);
    printf("mix %016lx\n", mix(25000000UL * (uint64_t)scale));
    printf("sieve %lu\n", sieve(10 * (int)scale));
    double t = matrices(150 * (int)scale);
    printf("matrices %016lx %.6f\n", double_bits(t), t);
    return 0;
}
