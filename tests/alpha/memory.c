/* Loads and stores of every width, initialised data and bss, pages of a
 * large array and of a deep stack, and control flow through jump tables and
 * tables of function pointers. */
#include "tlib.h"

/* failures counts failed checks and sets the exit status. */
static int failures;

static void check(const char *what, long got, long want)
{
    if (got != want) {
        printf("FAILED %s: %ld, want %ld\n", what, got, want);
        failures++;
    }
}

/* Initialised data of every width, and zeroed data. */
int8_t bytes[8] = {1, -2, 3, -4, 5, -6, 7, -8};
/* Each array holds the smallest and largest values of its width, so loads must sign-extend
   correctly. */
int16_t shorts[4] = {1000, -1000, 32767, -32768};
int32_t ints[4] = {100000, -100000, 2147483647, -2147483647 - 1};
int64_t quads[4] = {1, -1, 0x7fffffffffffffffLL, -0x7fffffffffffffffLL - 1};
const char *names[] = {"zero", "one", "two", "three", "four", "five", "six", "seven"};
/* zeroed and big live in bss and are checked for zero before anything writes them. */
long zeroed[1000];
uint32_t big[300000]; /* 1.2 MB, spans many pages */

__attribute__((noinline)) static const char *classify(int v)
{
    switch (v) {
    case 0: return "zero";
    case 1: return "one";
    case 2: return "two";
    case 3: return "three";
    case 5: return "five";
    case 8: return "eight";
    case 13: return "thirteen";
    case 21: return "twenty-one";
    case 34: return "thirty-four";
    default: return "other";
    }
}

__attribute__((noinline)) static long dispatch(int op, long a, long b)
{
    switch (op) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    case 3: return a & b;
    case 4: return a | b;
    case 5: return a ^ b;
    case 6: return a << (b & 63);
    case 7: return a >> (b & 63);
    case 8: return a < b;
    case 9: return a == b;
    default: return -1;
    }
}

__attribute__((noinline)) static long deep(int depth, long seed)
{
    /* volatile keeps the 2 KB array in each frame, so 200 levels use about 400 KB of stack. */
    volatile char frame[2048]; /* a page of stack every few calls */
    frame[0] = (char)seed;
    frame[2047] = (char)(seed >> 8);
    if (depth == 0)
        return seed;
    long r = deep(depth - 1, seed * 31 + depth);
    return r + frame[0] + frame[2047];
}

static int leading_zeros(uint64_t v)
{
    int n = 0;
    /* Zero is answered early, because the shift loop would otherwise never end. */
    if (!v)
        return 64;
    while (!(v & 0x8000000000000000ULL)) {
        v <<= 1;
        n++;
    }
    return n;
}

static int population(uint64_t v)
{
    int n = 0;
    while (v) {
        /* v & (v - 1) clears the lowest set bit, for example 0b1100 to 0b1000, so the loop runs
           once per set bit. */
        v &= v - 1;
        n++;
    }
    return n;
}

int main(void)
{
    long s = 0;
    for (int i = 0; i < 8; i++)
        s = s * 3 + bytes[i];
    for (int i = 0; i < 4; i++)
        s = s * 5 + shorts[i] + ints[i] + quads[i];
    printf("data %ld\n", s);
    for (int i = 0; i < 8; i++)
        printf("%s%s", i ? " " : "", names[i]);
    printf("\n");

    long nonzero = 0;
    for (int i = 0; i < 1000; i++)
        nonzero += zeroed[i] != 0;
    for (int i = 0; i < 300000; i++)
        nonzero += big[i] != 0;
    check("bss is zero", nonzero, 0);

    /* Stores of every width into one quadword, read back at every width. */
    uint64_t cell[4] = {0, 0, 0, 0};
    /* The stores cover bytes 1..7 of cell[0], all of cell[1] and bytes 0..6 of cell[2], leaving
       the other bytes zero. */
    unsigned char *c = (unsigned char *)cell;
    *(uint8_t *)(c + 1) = 0xa1;
    *(uint16_t *)(c + 2) = 0xb2c3;
    *(uint32_t *)(c + 4) = 0xd4e5f607;
    *(uint64_t *)(c + 8) = 0x1122334455667788ULL;
    *(int32_t *)(c + 16) = -5;
    *(int16_t *)(c + 20) = -6;
    *(int8_t *)(c + 22) = -7;
    printf("cells %016lx %016lx %016lx %016lx\n", cell[0], cell[1], cell[2], cell[3]);
    printf("loads %d %d %d %ld %u %u\n", *(int8_t *)(c + 22), *(int16_t *)(c + 20),
           *(int32_t *)(c + 16), *(int64_t *)(c + 8), *(uint8_t *)(c + 22), *(uint16_t *)(c + 20));
    /* 0xd4e5f607 has its top bit set, so the 32-bit load must come back negative. */
    check("ldl sign", *(int32_t *)(c + 4), (int32_t)0xd4e5f607);

    /* A large array, written and summed with strides across its pages. */
    for (int i = 0; i < 300000; i++)
        big[i] = (uint32_t)i * 2654435761u;
    uint64_t sum = 0;
    /* The strides are 1, 8, 64, 512 and 4096. */
    for (int stride = 1; stride <= 4096; stride *= 8)
        for (int i = 0; i < 300000; i += stride)
            sum = sum * 3 + big[i];
    printf("big %016lx\n", sum);

    printf("deep %ld\n", deep(200, 7));

    /* Values classified as "other" are skipped; "one" also begins with 'o', so v == 1 is let back
       in. */
    for (int v = 0; v <= 35; v += 1)
        if (classify(v)[0] != 'o' || v == 1)
            printf("%d:%s ", v, classify(v));
    printf("\n");
    /* op 10 reaches the default case, which answers -1. */
    for (int op = 0; op <= 10; op++)
        printf("op %d: %ld %ld\n", op, dispatch(op, 1234567, 7), dispatch(op, -5, 70));

    uint64_t v = 0x00f0000000000001ULL;
    for (int i = 0; i < 6; i++) {
        printf("bits %016lx clz %d pop %d\n", v, leading_zeros(v), population(v));
        /* Each multiply-and-add step gives a new bit pattern to count. */
        v = v * 0x5851f42d4c957f2dULL + 1;
    }

    printf("%s\n", failures ? "SOME FAILED" : "all passed");
    return failures ? 1 : 0;
}
