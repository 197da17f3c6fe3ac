/* The IEEE exception flags that the C library's <fenv.h> functions read and set
 * (through getsysinfo's and setsysinfo's software control word, with the
 * FPCR's status bits merged in): the flags each kind of operation raises,
 * under the qualifiers the compiler emits (/su: no inexact detection) and
 * the ones that detect inexact results (/sui, as libm is built); feraiseexcept,
 * fesetexceptflag, feholdexcept and feupdateenv; the FPCR as setsysinfo
 * leaves it; and libm's fma and fmaf on cases whose round-to-odd step is
 * inexact and lands on an even value, where a missing inexact flag makes them
 * round twice. Linked with the cross compiler's libm. */
#include "tlib.h"

typedef unsigned long fexcept_t;
typedef unsigned long fenv_t;
int feclearexcept(int);
int fetestexcept(int);
int feraiseexcept(int);
int fegetexceptflag(fexcept_t *, int);
int fesetexceptflag(const fexcept_t *, int);
int feholdexcept(fenv_t *);
int feupdateenv(const fenv_t *);
int feenableexcept(int);
int fedisableexcept(int);
double fma(double, double, double);
float fmaf(float, float, float);

/* The Alpha encoding of the flags (the software control word's status bits). */
#define FE_INVALID (1 << 17)
#define FE_DIVBYZERO (1 << 18)
#define FE_OVERFLOW (1 << 19)
#define FE_UNDERFLOW (1 << 20)
#define FE_INEXACT (1 << 21)
#define FE_ALL_EXCEPT (0x3f << 17)

static volatile double one = 1.0, three = 3.0, zero = 0.0, big = 0x1.fffffffffffffp1023, tiny = 0x1p-1022,
                       four = 4.0, two = 2.0, nan_ = __builtin_nan(""), large = 1e19, half = 2.5;
static volatile float fbig = 0x1.fffffep127f, fone = 1.0f, fthree = 3.0f;
static volatile long odd = (1L << 53) + 1;

/* The lines of this first function are the reproducer's, word for word. */
static void show(const char *what, int r) {
  int e = fetestexcept(FE_ALL_EXCEPT);
  printf("%-34s returns %d, flags %06x:%s%s%s%s%s\n", what, r, e, e & FE_INEXACT ? " inexact" : "",
         e & FE_DIVBYZERO ? " divbyzero" : "", e & FE_INVALID ? " invalid" : "",
         e & FE_OVERFLOW ? " overflow" : "", e & FE_UNDERFLOW ? " underflow" : "");
}

static uint64_t fpcr(void) {
  double f;
  __asm__ volatile("excb; mf_fpcr %0; excb" : "=f"(f));
  return double_bits(f);
}
static void show_fpcr(const char *what) { printf("%-34s fpcr %016lx\n", what, fpcr()); }

/* The same operations with inexact detection. */
static double divt_sui(double a, double b) {
  double c;
  __asm__ volatile("divt/sui %1,%2,%0; trapb" : "=f"(c) : "f"(a), "f"(b));
  return c;
}
static double addt_sui(double a, double b) {
  double c;
  __asm__ volatile("addt/sui %1,%2,%0; trapb" : "=f"(c) : "f"(a), "f"(b));
  return c;
}
static double cvttq_svic(double b) {
  double c;
  __asm__ volatile("cvttq/svic %1,%0; trapb" : "=f"(c) : "f"(b));
  return c;
}

static uint32_t float_bits(float f) {
  union { float f; uint32_t u; } x;
  x.f = f;
  return x.u;
}

int main(void) {
  volatile double r;
  volatile float s;
  volatile long q;
  fexcept_t f;
  fenv_t env;

  feclearexcept(FE_ALL_EXCEPT); r = one / three; show("1/3", 0);
  feclearexcept(FE_ALL_EXCEPT); r = one / zero; show("1/0", 0);
  feclearexcept(FE_ALL_EXCEPT); r = zero / zero; show("0/0", 0);
  feclearexcept(FE_ALL_EXCEPT); r = big * 2; show("DBL_MAX*2", 0);
  feclearexcept(FE_ALL_EXCEPT); r = tiny / three; show("DBL_MIN/3", 0);
  feclearexcept(FE_ALL_EXCEPT); r = four / 2; show("4/2", 0);
  feclearexcept(FE_ALL_EXCEPT); show("feraiseexcept(FE_OVERFLOW)", feraiseexcept(FE_OVERFLOW));
  feclearexcept(FE_ALL_EXCEPT);
  f = FE_DIVBYZERO; show("fesetexceptflag(FE_DIVBYZERO)", fesetexceptflag(&f, FE_DIVBYZERO));

  /* More operations, each from clear flags. */
  feclearexcept(FE_ALL_EXCEPT); r = big + big; show("DBL_MAX+DBL_MAX", 0);
  feclearexcept(FE_ALL_EXCEPT); r = tiny * tiny; show("DBL_MIN*DBL_MIN", 0);
  feclearexcept(FE_ALL_EXCEPT); r = tiny / two; show("DBL_MIN/2 (exact)", 0);
  feclearexcept(FE_ALL_EXCEPT); r = (one / zero) - (one / zero); show("inf-inf", 0);
  feclearexcept(FE_ALL_EXCEPT); r = nan_ + one; show("nan+1", 0);
  feclearexcept(FE_ALL_EXCEPT); q = nan_ == one; show("nan==1", (int)q);
  feclearexcept(FE_ALL_EXCEPT); q = nan_ < one; show("nan<1", (int)q);
  feclearexcept(FE_ALL_EXCEPT); q = __builtin_isnan(nan_); show("isnan(nan)", (int)q);
  feclearexcept(FE_ALL_EXCEPT); s = fbig * fthree; show("FLT_MAX*3 (float)", 0);
  feclearexcept(FE_ALL_EXCEPT); s = (float)big; show("(float)DBL_MAX", 0);
  feclearexcept(FE_ALL_EXCEPT); s = fone / fthree; show("1f/3f", 0);
  feclearexcept(FE_ALL_EXCEPT); q = (long)half; show("(long)2.5", (int)q);
  feclearexcept(FE_ALL_EXCEPT); q = (long)nan_; show("(long)nan", 0);
  feclearexcept(FE_ALL_EXCEPT); r = (double)odd; show("(double)(2^53+1)", 0);
  /* With inexact detection. */
  feclearexcept(FE_ALL_EXCEPT); r = divt_sui(one, three); show("divt/sui 1/3", 0);
  feclearexcept(FE_ALL_EXCEPT); r = divt_sui(four, two); show("divt/sui 4/2", 0);
  feclearexcept(FE_ALL_EXCEPT); r = addt_sui(big, big); show("addt/sui DBL_MAX+DBL_MAX", 0);
  feclearexcept(FE_ALL_EXCEPT); r = divt_sui(tiny, three); show("divt/sui DBL_MIN/3", 0);
  feclearexcept(FE_ALL_EXCEPT); r = cvttq_svic(half); show("cvttq/svic 2.5", 0);
  feclearexcept(FE_ALL_EXCEPT); r = cvttq_svic(large); show("cvttq/svic 1e19", 0);
  printf("%-34s %06x\n", "cvttq/svic 1e19, all status bits", fetestexcept(FE_ALL_EXCEPT | (1 << 22)));
  (void)r; (void)s; (void)q;

  /* Flags accumulate until cleared; clearing one keeps the others. */
  feclearexcept(FE_ALL_EXCEPT);
  r = one / zero; r = zero / zero; show("1/0 then 0/0", 0);
  show("feclearexcept(FE_INVALID)", feclearexcept(FE_INVALID));
  show("fegetexceptflag(FE_ALL_EXCEPT)", fegetexceptflag(&f, FE_ALL_EXCEPT));
  printf("%-34s %06lx\n", "  the saved flags", f);
  feclearexcept(FE_ALL_EXCEPT); show("feclearexcept(FE_ALL_EXCEPT)", 0);
  show("fesetexceptflag(saved)", fesetexceptflag(&f, FE_ALL_EXCEPT));
  show("feraiseexcept(INEXACT|UNDERFLOW)", feraiseexcept(FE_INEXACT | FE_UNDERFLOW));

  /* feholdexcept clears the flags and keeps them; feupdateenv restores them
     and raises what came since. */
  feclearexcept(FE_ALL_EXCEPT); r = one / zero;
  show("feholdexcept after 1/0", feholdexcept(&env));
  r = zero / zero; show("0/0 while held", 0);
  show("feupdateenv", feupdateenv(&env));

  /* The FPCR: status bits, and the trap-disable bits that setsysinfo sets
     from the control word's trap enables. */
  feclearexcept(FE_ALL_EXCEPT); show_fpcr("clear");
  r = one / zero; show_fpcr("after 1/0");
  feraiseexcept(FE_UNDERFLOW); show_fpcr("after feraiseexcept(FE_UNDERFLOW)");
  feclearexcept(FE_ALL_EXCEPT);
  printf("feenableexcept(FE_OVERFLOW) returns %d\n", feenableexcept(FE_OVERFLOW));
  show_fpcr("overflow trap enabled");
  printf("fedisableexcept(FE_OVERFLOW) returns %d\n", fedisableexcept(FE_OVERFLOW));
  show_fpcr("overflow trap disabled");

  /* fma's last step adds under round toward zero and sets the low bit when
     that was inexact (round to odd): each of these lands on an even value,
     so without the inexact flag the final rounding meets a tie. */
  {
    static const uint64_t cases[][3] = {
        {0x3ff0000000000001ul, 0x3c9ffffffffffffful, 0x3ff0000000000000ul},
        {0x3ff0000000000001ul, 0xbc9ffffffffffffful, 0xbff0000000000000ul},
        {0x3ff0000000000001ul, 0x3cafffffffffffffull, 0x4000000000000000ul},
        {0x3ff0000000000003ul, 0x3c9ffffffffffffdull, 0x3ff0000000000000ul}, /* lands on an odd value */
        {0x3fd5555555555555ul, 0x4008000000000000ul, 0xbff0000000000000ul}, /* exact last step */
    };
    static const uint32_t fcases[][3] = {
        {0x3f800b50, 0x337fe962, 0x3f800000},
        {0x3f800b50, 0xb37fe962, 0xbf800000},
        {0x3eaaaaab, 0x40400000, 0xbf800000},
    };
    unsigned i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; i++) {
      feclearexcept(FE_ALL_EXCEPT);
      r = fma(bits_double(cases[i][0]), bits_double(cases[i][1]), bits_double(cases[i][2]));
      printf("fma(%016lx, %016lx, %016lx) = %016lx, flags %06x\n", cases[i][0], cases[i][1], cases[i][2],
             double_bits(r), fetestexcept(FE_ALL_EXCEPT));
    }
    for (i = 0; i < sizeof fcases / sizeof fcases[0]; i++) {
      union { uint32_t u; float f; } a, b, c;
      a.u = fcases[i][0]; b.u = fcases[i][1]; c.u = fcases[i][2];
      feclearexcept(FE_ALL_EXCEPT);
      s = fmaf(a.f, b.f, c.f);
      printf("fmaf(%08x, %08x, %08x) = %08x, flags %06x\n", fcases[i][0], fcases[i][1], fcases[i][2],
             float_bits(s), fetestexcept(FE_ALL_EXCEPT));
    }
  }
  feclearexcept(FE_ALL_EXCEPT);
  return 0;
}
