/* The modules that the call-heavy floating-point benchmark programs share,
 * in the manner of the classic synthetic benchmarks: small double-precision
 * kernels (array updates, a procedure with array and scalar parameters,
 * conditional jumps, integer index shuffles, trigonometric and standard
 * functions of the cross compiler's libm), most of them behind a call that
 * the compiler may not inline, and the checksum line of a module. Included
 * once by each program (after tlib.h), whose main calls start_modules
 * first. */
#ifndef FPMODULES_H
#define FPMODULES_H

double sin(double);
double cos(double);
double atan(double);
double exp(double);
double log(double);
double sqrt(double);

#define NOINLINE __attribute__((noinline))
/* A module that a program may leave out. */
#define MODULE static __attribute__((unused))

/* The constants of the arithmetic: t and t1 keep the values bounded. */
static volatile double vt = 0.499975, vt1 = 0.50025, vt2 = 2.0;
static double t, t1, t2;
static double e[4];
static int jj, kk, ll;

/* Four elements mixed six times, the array passed by pointer. */
static NOINLINE void mix4(double *v)
{
    for (int i = 0; i < 6; i++) {
        v[0] = (v[0] + v[1] + v[2] - v[3]) * t;
        v[1] = (v[0] + v[1] - v[2] + v[3]) * t;
        v[2] = (v[0] - v[1] + v[2] + v[3]) * t;
        v[3] = (-v[0] + v[1] + v[2] + v[3]) / t2;
    }
}

/* Two scalars in, one result through a pointer. */
static NOINLINE void blend(double x, double y, double *z)
{
    double a = t * (x + y);
    double b = t * (a + y);
    *z = (a + b) / t2;
}

/* Three array elements moved about by integer indices. */
static NOINLINE void shuffle(void)
{
    e[jj] = e[kk];
    e[kk] = e[ll];
    e[ll] = e[jj];
}

static NOINLINE double half_step(double x, double y) { return t * (x + y) - t1 * (x - y); }

/* Simple identifiers, no calls. */
MODULE double identifiers(long n)
{
    double x1 = 1.0, x2 = -1.0, x3 = -1.0, x4 = -1.0;
    for (long i = 0; i < n; i++) {
        x1 = (x1 + x2 + x3 - x4) * t;
        x2 = (x1 + x2 - x3 + x4) * t;
        x3 = (x1 - x2 + x3 + x4) * t;
        x4 = (-x1 + x2 + x3 + x4) * t;
    }
    return x1 + x2 + x3 + x4;
}

/* The array mixed through calls. */
MODULE double arrays(long n)
{
    double v[4] = {1.0, -1.0, -1.0, -1.0};
    for (long i = 0; i < n; i++)
        mix4(v);
    return v[0] + v[1] + v[2] + v[3];
}

/* Conditional jumps on an integer that flips. */
MODULE long jumps(long n)
{
    long j = 1;
    for (long i = 0; i < n; i++) {
        j = j == 1 ? 2 : 3;
        j = j > 2 ? 0 : 1;
        j = j < 1 ? 1 : 0;
    }
    return j;
}

/* Sines, cosines and arctangents, each a call into libm. */
MODULE double trigonometry(long n)
{
    double x = 0.5, y = 0.5;
    for (long i = 0; i < n; i++) {
        x = t * atan(t2 * sin(x) * cos(x) / (cos(x + y) + cos(x - y) - 1.0));
        y = t * atan(t2 * sin(y) * cos(y) / (cos(x + y) + cos(x - y) - 1.0));
    }
    return x + y;
}

/* Small procedures called with scalars, in a loop of their own. */
MODULE double procedures(long n)
{
    double x = 1.0, y = 1.0, z = 1.0;
    for (long i = 0; i < n; i++) {
        blend(x, y, &z);
        x = half_step(z, y);
    }
    return x + z;
}

/* Index shuffles through a call. */
MODULE double references(long n)
{
    jj = 1; kk = 2; ll = 3;
    e[0] = 1.0; e[1] = 2.0; e[2] = 3.0; e[3] = 4.0;
    for (long i = 0; i < n; i++) {
        shuffle();
        jj = (jj + 1) & 3;
        kk = (kk + 3) & 3;
    }
    return e[0] + e[1] + e[2] + e[3];
}

/* Square roots, exponentials and logarithms. */
MODULE double standard(long n)
{
    double x = 0.75;
    for (long i = 0; i < n; i++)
        x = sqrt(exp(log(x) / t1));
    return x;
}

/* Sets the constants and returns the scale, the program's first argument (1 without one). */
static long start_modules(int argc, char **argv)
{
    const long scale = scale_argument(argc, argv);
    t = vt;
    t1 = vt1;
    t2 = vt2;
    return scale;
}

static void show(const char *what, double d) { printf("%-12s %016lx %.9f\n", what, double_bits(d), d); }

#endif
