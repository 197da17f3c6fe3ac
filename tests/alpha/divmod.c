/* Integer division and remainder: signed and unsigned, 64 and 32 bits,
 * through the library helpers (__divq, __remq, __divl, ... which have their
 * own calling convention) and by constants (multiply-high sequences). */
#include "tlib.h"

/* Counts mismatches from check and the sweep; a nonzero total makes main print SOME FAILED and
   return 1. */
static int failures;

static void check(const char *what, long got, long want)
{
    if (got != want) {
        printf("FAILED %s: %ld, want %ld\n", what, got, want);
        failures++;
    }
}

/* Powers of two, values on either side of the 32- and 64-bit signed limits and small negatives
   seen as unsigned, such as -7 and -1000, hit the edge cases of each width. */
uint64_t values[] = {
    0, 1, 2, 3, 5, 7, 10, 13, 100, 255, 256, 1000, 65535, 65536, 1000000007,
    0x7fffffff, 0x80000000, 0xffffffff, 0x100000000, 0x123456789abcdef,
    0x7fffffffffffffff, 0x8000000000000000, 0xffffffffffffffff, 0xfffffffffffffff9,
    0xfffffffffffffc18, 0x8000000000000001, 0xdeadbeefcafebabe,
};
#define N ((int)(sizeof values / sizeof values[0]))

/* Out of line, so that the divisor is not a known constant. */
__attribute__((noinline)) static void divide(uint64_t a, uint64_t b)
{
    /* The same bits are read as signed and unsigned at 64 and 32 bits, so each pair is divided
       four ways. */
    int64_t sa = (int64_t)a, sb = (int64_t)b;
    int32_t la = (int32_t)a, lb = (int32_t)b;
    uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
    printf("%lx / %lx:", a, b);
    printf(" uq %lx %lx", a / b, a % b);
    /* INT64_MIN / -1 overflows int64_t, which C leaves undefined, so that case prints dashes. */
    if (!(sa == INT64_MIN && sb == -1))
        printf(" q %lx %lx", (uint64_t)(sa / sb), (uint64_t)(sa % sb));
    else
        printf(" q - -");
    /* The caller only rules out a zero 64-bit divisor; one like 0x100000000 has zero low bits, so
       32-bit division needs its own check. */
    if (lb != 0)
        printf(" ul %x %x", ua / ub, ua % ub);
    else
        printf(" ul - -");
    if (lb != 0 && !(la == INT32_MIN && lb == -1))
        printf(" l %x %x", (uint32_t)(la / lb), (uint32_t)(la % lb));
    else
        printf(" l - -");
    printf("\n");
}

static void by_constants(uint64_t a)
{
    int64_t s = (int64_t)a;
    /* Each divisor here is a constant, so these divisions take the constant-divisor path instead
       of the helper calls used in divide. */
    printf("%lx: %lx %lx %lx %lx %lx %lx %lx %lx %x %x\n", a, a / 3, a % 3, a / 10, a % 10,
           a / 1000000007, (uint64_t)(s / 7), (uint64_t)(s % 7), (uint64_t)(s / 16),
           (uint32_t)a / 100, (uint32_t)((int32_t)a % 9));
}

int main(void)
{
    check("7/2", (long)(values[5] / values[2]), 3);
    /* values[23] read as int64_t is -7; C truncates toward zero, giving -3 and remainder -1, not
       -4 and 1. */
    check("-7/2", (int64_t)values[23] / (int64_t)values[2], -3);
    check("-7%2", (int64_t)values[23] % (int64_t)values[2], -1);
    /* values[24] is -1000 signed; 7 * -142 = -994, leaving -6. */
    check("-1000/7", (int64_t)values[24] / (int64_t)values[5], -142);
    check("-1000%7", (int64_t)values[24] % (int64_t)values[5], -6);
    /* 18446744073709551615 / 10 is 1844674407370955161 remainder 5. */
    check("max/10", (long)(values[22] / values[6]), 1844674407370955161L);
    check("max%10", (long)(values[22] % values[6]), 5);
    check("l -7/2", (int32_t)values[23] / (int32_t)values[2], -3);

    /* All 27 values against the 26 nonzero divisors gives 702 calls. */
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++)
            if (values[j] != 0)
                divide(values[i], values[j]);

    for (int i = 0; i < N; i++)
        by_constants(values[i]);

    /* Every remainder identity over a pseudo-random sweep. */
    uint64_t x = 0x243f6a8885a308d3ULL, sum = 0;
    for (int i = 0; i < 5000; i++) {
        /* Unsigned overflow wraps modulo 2^64, so the sequence is the same on every run. */
        x = x * 2862933555777941757ULL + 3037000493ULL;
        uint64_t a = x;
        /* A shift of 0 to 63 varies the divisor's size, and OR-ing in 1 keeps it and its low 32
           bits nonzero. */
        uint64_t b = (x >> (x & 63)) | 1;
        if ((a / b) * b + a % b != a)
            failures++;
        int64_t sa = (int64_t)a, sb = (int64_t)b;
        if (sb != -1 && (sa / sb) * sb + sa % sb != sa)
            failures++;
        /* Folding every quotient and remainder into one value makes a single printed line change
           if any result differs. */
        sum = sum * 7 + a / b + (uint64_t)(sa % sb) + (uint32_t)a / (uint32_t)b;
    }
    printf("sweep %016lx\n", sum);

    /* Numbers printed in several bases use division too. */
    char buf[80];
    /* Octal and decimal output divide the value repeatedly, so formatting also exercises division. */
    snprintf(buf, sizeof buf, "%lu %lo %lx", values[26], values[26], values[26]);
    printf("bases %s\n", buf);

    printf("%s\n", failures ? "SOME FAILED" : "all passed");
    return failures ? 1 : 0;
}
