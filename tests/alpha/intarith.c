/* 64- and 32-bit integer arithmetic, logic, shifts and compares over a
 * table of edge values and pseudo-random values. */
#include "tlib.h"

typedef unsigned __int128 u128;
typedef __int128 s128;

static uint64_t seed = 0x9e3779b97f4a7c15ULL;

static uint64_t next_random(void)
{
    /* xorshift64* */
    seed ^= seed >> 12;
    seed ^= seed << 25;
    seed ^= seed >> 27;
    return seed * 2685821657736338717ULL;
}

#define NEDGE 22
uint64_t values[NEDGE + 4] = {
    0, 1, 2, 3, 7, 63, 64, 0xff, 0x7fff, 0x8000, 0xffff,
    0x7fffffff, 0x80000000, 0xffffffff, 0x100000000,
    0x7fffffffffffffff, 0x8000000000000000, 0xffffffffffffffff,
    0xfffffffffffffffe, 0x5555555555555555, 0xaaaaaaaaaaaaaaaa, 0x0123456789abcdef,
};
int nvalues;

static int failures;

static void check(const char *what, uint64_t got, uint64_t want)
{
    if (got != want) {
        printf("FAILED %s: %016lx, want %016lx\n", what, got, want);
        failures++;
    }
}

/* Kept out of line so that nothing folds the known cases away. */
__attribute__((noinline)) static uint64_t umulh(uint64_t a, uint64_t b)
{
    return (uint64_t)(((u128)a * b) >> 64);
}

__attribute__((noinline)) static int64_t smulh(int64_t a, int64_t b)
{
    return (int64_t)(((s128)a * b) >> 64);
}

static void pair(uint64_t a, uint64_t b)
{
    int64_t sa = (int64_t)a, sb = (int64_t)b;
    unsigned s = (unsigned)(b & 63);
    printf("%016lx %016lx\n", a, b);
    printf("  add %016lx sub %016lx mul %016lx umulh %016lx smulh %016lx\n",
           a + b, a - b, a * b, umulh(a, b), (uint64_t)smulh(sa, sb));
    printf("  addl %08x subl %08x mull %08x s4add %016lx s8sub %016lx\n",
           (uint32_t)a + (uint32_t)b, (uint32_t)a - (uint32_t)b, (uint32_t)a * (uint32_t)b,
           a * 4 + b, a * 8 - b);
    printf("  sll %016lx srl %016lx sra %016lx sll32 %08x sra32 %08x\n",
           a << s, a >> s, (uint64_t)(sa >> s), (uint32_t)a << (s & 31),
           (uint32_t)((int32_t)a >> (s & 31)));
    printf("  and %016lx bic %016lx or %016lx ornot %016lx xor %016lx eqv %016lx\n",
           a & b, a & ~b, a | b, a | ~b, a ^ b, ~(a ^ b));
    printf("  cmp s%d%d%d u%d%d%d l%d%d min %016lx umax %016lx\n",
           sa < sb, sa <= sb, sa == sb, a < b, a <= b, a > b,
           (int32_t)a < (int32_t)b, (uint32_t)a < (uint32_t)b,
           (uint64_t)(sa < sb ? sa : sb), a > b ? a : b);
    /* Widening and narrowing: the compiler uses addl, zapnot, sextb/w
     * equivalents and conditional moves. */
    printf("  ext %016lx %016lx %016lx %016lx %016lx\n",
           (uint64_t)(int64_t)(int32_t)(a + b), (uint64_t)(uint32_t)(a * b),
           (uint64_t)(int64_t)(int8_t)a, (uint64_t)(int64_t)(int16_t)b,
           (uint64_t)(uint16_t)(a ^ b));
    printf("  cmov %016lx %016lx %016lx\n",
           sa < 0 ? b : a, (a & 1) ? a : b, sb > 0 ? a + 1 : a - 1);
}

int main(void)
{
    nvalues = NEDGE;
    for (int i = 0; i < 4; i++)
        values[nvalues++] = next_random();

    /* Known answers first. */
    check("umulh max", umulh(~0ULL, ~0ULL), 0xfffffffffffffffeULL);
    check("umulh 2^32", umulh(0x100000000ULL, 0x100000000ULL), 1);
    check("umulh mixed", umulh(0x0123456789abcdefULL, 0xfedcba9876543210ULL),
          0x0121fa00ad77d742ULL);
    check("smulh -1", (uint64_t)smulh(-1, -1), 0);
    check("smulh min", (uint64_t)smulh(INT64_MIN, INT64_MIN), 0x4000000000000000ULL);
    check("smulh neg", (uint64_t)smulh(INT64_MIN, 1), ~0ULL);
    check("mul wrap", values[15] * values[15], 1);

    for (int i = 0; i < nvalues; i++)
        for (int j = 0; j < nvalues; j++)
            pair(values[i], values[j]);

    /* A checksum run over many more pairs than are printed. */
    uint64_t sum = 0;
    for (int i = 0; i < 20000; i++) {
        uint64_t a = next_random(), b = next_random();
        sum = sum * 31 + a * b + umulh(a, b) + (a >> (b & 63)) + ((int64_t)a >> (a & 63));
        sum ^= (uint64_t)((int64_t)a < (int64_t)b) << (i & 63);
        sum += (uint32_t)a * (uint32_t)b;
    }
    printf("checksum %016lx\n", sum);

    printf("%s\n", failures ? "SOME FAILED" : "all passed");
    return failures ? 1 : 0;
}
