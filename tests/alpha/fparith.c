/* Double-precision arithmetic, conversions and compares. Results are shown
 * as bit patterns (NaNs only as "nan": their payloads are not portable). */
#include "tlib.h"

static int failures;

static void show(const char *label, double d)
{
    uint64_t b = double_bits(d);
    if (((b >> 52) & 0x7ff) == 0x7ff && (b & 0xfffffffffffffULL))
        printf(" %s nan             ", label);
    else
        printf(" %s %016lx", label, b);
}

static int is_nan(double d)
{
    uint64_t b = double_bits(d);
    return ((b >> 52) & 0x7ff) == 0x7ff && (b & 0xfffffffffffffULL);
}

static void check(const char *what, double got, uint64_t want)
{
    if (double_bits(got) != want) {
        printf("FAILED %s: %016lx, want %016lx\n", what, double_bits(got), want);
        failures++;
    }
}

static void check_int(const char *what, int64_t got, int64_t want)
{
    if (got != want) {
        printf("FAILED %s: %ld, want %ld\n", what, got, want);
        failures++;
    }
}

static const uint64_t patterns[] = {
    0x0000000000000000, /* 0 */
    0x8000000000000000, /* -0 */
    0x3ff0000000000000, /* 1 */
    0xbff0000000000000, /* -1 */
    0x3fe0000000000000, /* 0.5 */
    0x3ff8000000000000, /* 1.5 */
    0x4000000000000000, /* 2 */
    0x4008000000000000, /* 3 */
    0x4024000000000000, /* 10 */
    0x3fd5555555555555, /* 1/3 */
    0x400921fb54442d18, /* pi */
    0xc005bf0a8b145769, /* -e */
    0x3fb999999999999a, /* 0.1 */
    0x4340000000000000, /* 2^53 */
    0x4340000000000001, /* 2^53 + 2 */
    0x43abc16d674ec800, /* 1e18 */
    0xc0fe240c9fbe76c9, /* -123456.789 */
    0x43e0000000000000, /* 2^63 */
    0xc3e0000000000000, /* -2^63 */
    0x7e37e43c8800759c, /* 1e300 */
    0x81a56e1fc2f8f359, /* -1e-300 */
    0x0010000000000000, /* smallest normal */
    0x000fffffffffffff, /* largest subnormal */
    0x0000000000000001, /* smallest subnormal */
    0x7fefffffffffffff, /* largest finite */
    0x7ff0000000000000, /* inf */
    0xfff0000000000000, /* -inf */
};
#define NPATTERNS ((int)(sizeof patterns / sizeof patterns[0]))

double values[NPATTERNS + 6];
int nvalues;

static uint64_t seed = 88172645463325252ULL;

static uint64_t next_random(void)
{
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
}

static int in_int64(double a)
{
    return a > -9223372036854775808.0 - 1.0 && a < 9223372036854775808.0;
}

static void pair(double a, double b)
{
    printf("%016lx %016lx\n", double_bits(a), double_bits(b));
    show("add", a + b);
    show("sub", a - b);
    show("mul", a * b);
    if (b != 0.0)
        show("div", a / b);
    else
        printf(" div -               ");
    printf("\n ");
    printf(" lt%d le%d eq%d gt%d ne%d", a < b, a <= b, a == b, a > b, a != b);
    show("max", a > b ? a : b);
    show("sel", a < 0.0 ? b : a);
    show("fma", a * b + a);
    printf("\n");
}

static void single(double a)
{
    printf("%016lx", double_bits(a));
    show("neg", -a);
    show("abs", a < 0.0 ? -a : a);
    show("sq", a * a);
    show("half", a * 0.5);
    if (in_int64(a)) {
        int64_t i = (int64_t)a;
        printf(" q %016lx", (uint64_t)i);
        show("back", (double)i);
    } else {
        printf(" q -               ");
        printf(" back -               ");
    }
    if (a >= 0.0 && a < 18446744073709551616.0)
        printf(" uq %016lx", (uint64_t)a);
    else
        printf(" uq -               ");
    if (a > -2147483649.0 && a < 2147483648.0)
        printf(" l %08x", (uint32_t)(int32_t)a);
    else
        printf(" l -       ");
    printf("\n");
}

static const int64_t integers[] = {
    0, 1, -1, 2, 1000, -1000, 0x7fffffff, -0x80000000LL, 0xffffffffLL,
    (1LL << 53) - 1, (1LL << 53) + 1, (1LL << 53) + 3, (1LL << 62) + 1,
    0x7fffffffffffffffLL, -0x7fffffffffffffffLL - 1, 0x123456789abcdefLL,
    -0x123456789abcdefLL,
};

/* Square root by Newton's method: only add, multiply and divide. */
static double newton_sqrt(double x)
{
    if (x <= 0.0)
        return 0.0;
    double r = x > 1.0 ? x : 1.0;
    for (int i = 0; i < 200; i++) {
        double next = 0.5 * (r + x / r);
        if (next >= r)
            break;
        r = next;
    }
    return r;
}

int main(void)
{
    for (int i = 0; i < NPATTERNS; i++)
        values[nvalues++] = bits_double(patterns[i]);
    for (int i = 0; i < 6; i++) {
        /* Random sign and mantissa, exponent between 2^-40 and 2^40. */
        uint64_t r = next_random();
        uint64_t e = 1023 - 40 + (next_random() % 81);
        values[nvalues++] = bits_double((r & 0x800fffffffffffffULL) | (e << 52));
    }

    /* Known answers. */
    check("0.1+0.2", values[12] + bits_double(0x3fc999999999999aULL), 0x3fd3333333333334ULL);
    check("1/3", values[2] / values[7], 0x3fd5555555555555ULL);
    check("2^53+1", (double)integers[10], 0x4340000000000000ULL);
    check("2^53+3", (double)integers[11], 0x4340000000000002ULL);
    check("subnormal/2", values[23] * 0.5, 0);
    check("normal-sub", values[21] - values[22], 1);
    check("overflow", values[24] * 2.0, 0x7ff0000000000000ULL);
    check_int("trunc -2.5", (int64_t)bits_double(0xc004000000000000ULL), -2);
    check_int("trunc 1e18", (int64_t)values[15], 1000000000000000000LL);
    if (!is_nan(values[25] - values[25]))
        printf("FAILED inf-inf is not nan\n"), failures++;

    for (int i = 0; i < nvalues; i++)
        for (int j = 0; j < nvalues; j++)
            pair(values[i], values[j]);

    for (int i = 0; i < nvalues; i++)
        single(values[i]);

    for (unsigned i = 0; i < sizeof integers / sizeof integers[0]; i++) {
        int64_t v = integers[i];
        printf("int %016lx", (uint64_t)v);
        show("q", (double)v);
        show("uq", (double)(uint64_t)v);
        show("l", (double)(int32_t)v);
        show("ul", (double)(uint32_t)v);
        printf("\n");
    }

    /* Loops the compiler schedules: a dot product, a polynomial, roots. */
    double dot = 0.0, poly = 0.0;
    for (int i = 0; i < nvalues; i++) {
        double a = values[i], b = values[nvalues - 1 - i];
        if (a < 1e100 && a > -1e100 && b < 1e100 && b > -1e100)
            dot += a * b;
        poly = poly * 0.75 + (double)i;
    }
    printf("dot %016lx poly %016lx %f\n", double_bits(dot), double_bits(poly), poly);
    for (int i = 1; i <= 10; i++) {
        double r = newton_sqrt((double)i);
        printf("sqrt(%d) %016lx %.12f\n", i, double_bits(r), r);
    }
    double harmonic = 0.0;
    for (int i = 1; i <= 100000; i++)
        harmonic += 1.0 / (double)i;
    printf("harmonic %016lx %.10f\n", double_bits(harmonic), harmonic);

    printf("%s\n", failures ? "SOME FAILED" : "all passed");
    return failures ? 1 : 0;
}
