/* A Whetstone-like floating-point Alpha program whose procedures use the
 * floating-point environment as C library code does: besides modules of
 * fpcalls.c (fpmodules.h: small double-precision kernels behind calls, the
 * standard functions of the cross compiler's libm), it evaluates expressions
 * in each directed rounding mode between fegetround and fesetround (mf_fpcr
 * and mt_fpcr), and guards divisions that may fail with feholdexcept,
 * fetestexcept and fesetenv (getsysinfo and setsysinfo of the control word).
 * About 128 million Alpha instructions and 0.74 million system calls at
 * scale 1; an optional first argument multiplies the work. Prints one
 * checksum line per module, so that the engine's output can be compared with
 * qemu-alpha's. Linked with the cross compiler's libm. */
#include "tlib.h"

#include "fpmodules.h"

typedef unsigned long fenv_t;
int fegetround(void);
int fesetround(int);
int fegetenv(fenv_t *);
int fesetenv(const fenv_t *);
int feholdexcept(fenv_t *);
int fetestexcept(int);

/* The Alpha encodings of <fenv.h>. */
#define FE_TOWARDZERO 0
#define FE_DOWNWARD 1
#define FE_TONEAREST 2
#define FE_UPWARD 3
#define FE_INVALID (1 << 17)
#define FE_DIVBYZERO (1 << 18)

/* x * y + sqrt(z) rounded in the given mode; the caller's mode comes back. */
static NOINLINE double in_mode(int mode, double x, double y, double z)
{
    const int old = fegetround();
    fesetround(mode);
    const double r = x * y + sqrt(z);
    fesetround(old);
    return r;
}

/* x / y, or 0 when the division is invalid or by zero; the caller's
 * environment (its flags among it) is as before. */
static NOINLINE double guarded_ratio(double x, double y)
{
    fenv_t env;
    feholdexcept(&env);
    volatile double q = x / y; /* computed before the test, not moved past it */
    const double r = fetestexcept(FE_INVALID | FE_DIVBYZERO) ? 0.0 : q;
    fesetenv(&env);
    return r;
}

/* The width of an interval: the same expression rounded up and down. */
static double bounds(long n)
{
    double width = 0.0, x = 1.0 / 3.0;
    for (long i = 0; i < n; i++) {
        const double hi = in_mode(FE_UPWARD, x, t1, x + t);
        const double lo = in_mode(FE_DOWNWARD, x, t1, x + t);
        width += hi - lo;
        x = t * (hi + lo) + in_mode(FE_TOWARDZERO, x, t, t1) * 0.125;
    }
    return width;
}

/* Ratios of values one in eight of which is zero. */
static double guarded(long n)
{
    double s = 0.0;
    for (long i = 0; i < n; i++) {
        const double y = (double)(i & 7) * t;
        s = s * t + guarded_ratio(t1 + (double)(i & 3), y);
    }
    return s;
}

int main(int argc, char **argv, char **envp)
{
    (void)envp;
    const long n = 1000 * start_modules(argc, argv);
    show("bounds", bounds(30 * n));
    show("guarded", guarded(80 * n));
    show("procedures", procedures(400 * n));
    show("arrays", arrays(60 * n));
    show("trigonometry", trigonometry(12 * n));
    show("standard", standard(50 * n));
    printf("%-12s %d\n", "rounding", fegetround());
    return 0;
}
