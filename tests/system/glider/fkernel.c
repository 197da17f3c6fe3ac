// Single precision through a dataflow function: fstep is replaced by
// dataflow code whose S_floating operations must round as the Alpha's do.
#include "tlib.h"

__attribute__((noinline, noclone)) float fstep(float a, float b) { return a / b + a * b - b; }

static uint32_t float_bits(float f) {
  union { float f; uint32_t u; } x;
  x.f = f;
  return x.u;
}

int main(void) {
  syscall3(115, 0, 0, 0, 0);
  float x = 0.1f;
  uint32_t mix = 0;
  for (long i = 1; i <= 300; i++) {
    x = fstep(x, (float)(i % 7 + 1) * 0.37f);
    if (x > 1e6f || x < -1e6f) x = 1.0f / x;
    mix = (mix << 1 | mix >> 31) ^ float_bits(x);
  }
  printf("fkernel: x = %.9f %08x, mix = %08x\n", x, float_bits(x), mix);
  return 0;
}
