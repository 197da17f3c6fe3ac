/* Single-precision arithmetic: every result rounds to single precision, as
 * an Alpha machine computes it. Minimal cases as bit patterns, then float
 * kernels whose printed results show any extra precision: a harmonic sum, a
 * Gaussian elimination with its residual and a Jacobi iteration with its
 * residual per sweep. */
#include "tlib.h"

static uint32_t float_bits(float f)
{
    union { float f; uint32_t u; } x;
    x.f = f;
    return x.u;
}

static void show(const char *label, float f)
{
    printf("%-24s %08x\n", label, float_bits(f));
}

static void show_double(const char *label, double d)
{
    printf("%-24s %016lx\n", label, double_bits(d));
}

static float absf(float x) { return x < 0 ? -x : x; }

/* The minimal cases, on operands the compiler cannot fold. */
static void minimal(void)
{
    volatile float one = 1.0f, three = 3.0f, big = 16777216.0f, e30 = 1e30f, tiny = 1e-40f;
    volatile float e20 = 1e-20f, third;
    volatile double tenth = 0.1, halfway = 1.0 + 1.0 / 16777216.0;
    volatile long q = 0x0080000080000001L, q24 = 16777219;

    third = one / three;
    show("1/3", third);
    show("(float)0.1", (float)tenth);
    show("(float)(1 + 2^-24)", (float)halfway);
    show("2^24 + 1", big + one);
    show("2^24 + 3", big + three);
    show("1e30 * 1e30", e30 * e30);
    show("-1e30 * 1e30", -e30 * e30);
    show("1e-20 * 1e-20", e20 * e20);
    show("1e-40 / 3", tiny / three);
    show("1e-40 * 3", tiny * three);
    show_double("(double)1e-40f", tiny);
    show_double("(double)(1e-20f^2)", e20 * e20);
    show("(float)(2^55+2^31+1)", (float)q);
    show("(float)16777219", (float)q24);
    show("1/3 * 3 - 1", third * three - one);
    printf("(int)(1/3 * 3e6)          %d\n", (int)(third * 3e6f));
}

/* The harmonic sum in single precision, forwards and backwards. */
static void harmonic(void)
{
    float forward = 0, backward = 0;
    int i;
    for (i = 1; i <= 100000; i++) forward += 1.0f / (float)i;
    for (i = 100000; i >= 1; i--) backward += 1.0f / (float)i;
    printf("harmonic forward  %.8f %08x\n", forward, float_bits(forward));
    printf("harmonic backward %.8f %08x\n", backward, float_bits(backward));
}

#define N 10

/* A pseudo-random matrix from a fixed seed, entries in [-1, 1). */
static unsigned seed = 12345;
static float next(void)
{
    seed = seed * 1103515245u + 12345u;
    return (float)((seed >> 8) & 0xffff) / 32768.0f - 1.0f;
}

/* Gaussian elimination with partial pivoting on A x = b, b = A * (1, ..., 1);
 * then the residual b - A x of the computed x. */
static void gauss(void)
{
    float a[N][N], lu[N][N], b[N], x[N], r[N];
    int piv[N], i, j, k;
    float worst = 0, xerr = 0;

    for (i = 0; i < N; i++) {
        b[i] = 0;
        for (j = 0; j < N; j++) {
            a[i][j] = next();
            b[i] += a[i][j];
        }
    }
    for (i = 0; i < N; i++) {
        for (j = 0; j < N; j++) lu[i][j] = a[i][j];
        x[i] = b[i];
        piv[i] = i;
    }
    for (k = 0; k < N; k++) {
        int p = k;
        for (i = k + 1; i < N; i++)
            if (absf(lu[i][k]) > absf(lu[p][k])) p = i;
        if (p != k) {
            float t;
            for (j = 0; j < N; j++) { t = lu[k][j]; lu[k][j] = lu[p][j]; lu[p][j] = t; }
            t = x[k]; x[k] = x[p]; x[p] = t;
            piv[k] = p;
        }
        for (i = k + 1; i < N; i++) {
            float m = lu[i][k] / lu[k][k];
            for (j = k; j < N; j++) lu[i][j] -= m * lu[k][j];
            x[i] -= m * x[k];
        }
    }
    for (i = N - 1; i >= 0; i--) {
        float s = x[i];
        for (j = i + 1; j < N; j++) s -= lu[i][j] * x[j];
        x[i] = s / lu[i][i];
    }
    for (i = 0; i < N; i++) {
        r[i] = b[i];
        for (j = 0; j < N; j++) r[i] -= a[i][j] * x[j];
        if (absf(r[i]) > worst) worst = absf(r[i]);
        if (absf(x[i] - 1.0f) > xerr) xerr = absf(x[i] - 1.0f);
    }
    printf("gauss pivots");
    for (i = 0; i < N; i++) printf(" %d", piv[i]);
    printf("\n");
    for (i = 0; i < N; i++) printf("x[%d] = %.9f %08x\n", i, x[i], float_bits(x[i]));
    printf("gauss residual %.12f %08x\n", worst, float_bits(worst));
    printf("gauss error    %.12f %08x\n", xerr, float_bits(xerr));
}

/* Jacobi iteration on a diagonally dominant system; the largest residual
 * after every sweep. */
static void jacobi(void)
{
    float a[N][N], b[N], x[N], y[N];
    int i, j, sweep;
    for (i = 0; i < N; i++) {
        b[i] = next() * 10.0f;
        for (j = 0; j < N; j++) a[i][j] = next();
        a[i][i] = 12.0f + next();
        x[i] = 0;
    }
    for (sweep = 1; sweep <= 12; sweep++) {
        float worst = 0;
        for (i = 0; i < N; i++) {
            float s = b[i];
            for (j = 0; j < N; j++)
                if (j != i) s -= a[i][j] * x[j];
            y[i] = s / a[i][i];
        }
        for (i = 0; i < N; i++) x[i] = y[i];
        for (i = 0; i < N; i++) {
            float r = b[i];
            for (j = 0; j < N; j++) r -= a[i][j] * x[j];
            if (absf(r) > worst) worst = absf(r);
        }
        printf("jacobi %2d residual %.12f %08x\n", sweep, worst, float_bits(worst));
    }
    for (i = 0; i < N; i++) printf("y[%d] = %.9f %08x\n", i, x[i], float_bits(x[i]));
}

int main(void)
{
    minimal();
    harmonic();
    gauss();
    jacobi();
    return 0;
}
