/* The C library's rounding functions in each of the four rounding modes: lrint
 * (one convert with the dynamic mode), rint and nearbyint, sqrt, fma (which
 * switches the mode itself for its last step), isnan and comparisons with
 * infinity (the unordered compare), and the plain operators, which round to
 * nearest whatever the mode says. Linked with the cross compiler's libm. */
#include "tlib.h"

long lrint(double);
double rint(double);
double nearbyint(double);
double sqrt(double);
double fma(double, double, double);
float fmaf(float, float, float);
int fesetround(int);
int fegetround(void);

/* The Alpha encoding of the rounding modes (the FPCR's dynamic field). */
#define FE_TOWARDZERO 0
#define FE_DOWNWARD 1
#define FE_TONEAREST 2
#define FE_UPWARD 3

static uint32_t float_bits(float f) {
  union { float f; uint32_t u; } x;
  x.f = f;
  return x.u;
}

volatile double halves[] = {2.5, -2.5, 0.5, -0.5, 1.5, 2.7, -2.7, 0x1p51 + 0.5, -0x1p51 - 0.5, -0.0, 0.49999999999999994};
volatile double roots[] = {2.0, 3.0, 0.1, 0x1.0000000000001p0, 0x1.fffffffffffffp-1, 0x1p-1074, -0.0, 1e300};
volatile double one = 1.0, tiny = 0x1p-60, third = 1.0 / 3.0, three = 3.0, tenth = 0.1, ten = 10.0;
volatile double oneup = 0x1.0000000000001p0;
volatile float fthird = 1.0f / 3.0f, fthree = 3.0f, fone = 1.0f, foneup = 0x1.000002p0f;
volatile double inf = __builtin_inf(), nan_ = __builtin_nan(""), big = 0x1.fffffffffffffp1023;

static void show_mode(const char *name, int mode) {
  unsigned i;
  fesetround(mode);
  printf("%s: fegetround %d\n", name, fegetround());
  for (i = 0; i < sizeof halves / sizeof halves[0]; i++) {
    double x = halves[i];
    printf("  %016lx lrint %ld rint %016lx nearbyint %016lx\n", double_bits(x), lrint(x),
           double_bits(rint(x)), double_bits(nearbyint(x)));
  }
  for (i = 0; i < sizeof roots / sizeof roots[0]; i++)
    printf("  sqrt %016lx = %016lx\n", double_bits(roots[i]), double_bits(sqrt(roots[i])));
  printf("  fma(1/3, 3, -1) %016lx fma(0.1, 10, -1) %016lx fmaf(1/3, 3, -1) %08x\n",
         double_bits(fma(third, three, -one)), double_bits(fma(tenth, ten, -one)),
         float_bits(fmaf(fthird, fthree, -fone)));
  printf("  fma(1+2^-52, 1+2^-52, -1) %016lx fmaf(1+2^-23, 1+2^-23, -1) %08x\n",
         double_bits(fma(oneup, oneup, -one)), float_bits(fmaf(foneup, foneup, -fone)));
  /* The operators round to nearest whatever the mode. */
  printf("  1 + 2^-60 %016lx -1 - 2^-60 %016lx 1/3 %016lx 1f/3 %08x (long)-2.7 %ld\n",
         double_bits(one + tiny), double_bits(-one - tiny), double_bits(one / three),
         float_bits(fone / fthree), (long)halves[6]);
  printf("  isnan: nan %d 1 %d inf %d; == inf: inf %d max %d nan %d; > max: inf %d nan %d\n",
         __builtin_isnan(nan_), __builtin_isnan(one), __builtin_isnan(inf), inf == __builtin_inf(),
         big == __builtin_inf(), nan_ == __builtin_inf(), inf > big, nan_ > big);
}

int main(void) {
  printf("start: fegetround %d\n", fegetround());
  show_mode("to nearest", FE_TONEAREST);
  show_mode("downward", FE_DOWNWARD);
  show_mode("upward", FE_UPWARD);
  show_mode("toward zero", FE_TOWARDZERO);
  fesetround(FE_TONEAREST);
  return 0;
}
