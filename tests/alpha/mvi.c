/* The motion-video operations: min and max of byte and word lanes (unsigned
 * and signed), the pixel error, the packs and unpacks, each on lane edges;
 * then loops of byte and halfword minimums and maximums, which gcc turns
 * into those operations from -mcpu=ev6 on, and a min of two chars.
 *
 * For a CPU with the extension (__alpha_max__) the lane operations are the
 * compiler's builtins, one instruction each; for the default CPU they are
 * computed here byte by byte, and must print the same. */
#include "tlib.h"

typedef unsigned long u64;

static const u64 ops[] = {
  0, 0xffffffffffffffffull, 0x0000000000000001ull, 0x8000000000000000ull,
  0x8080808080808080ull, 0x7f7f7f7f7f7f7f7full, 0x0123456789abcdefull, 0xfedcba9876543210ull,
  0x8000800080008000ull, 0x7fff7fff7fff7fffull, 0x00ff00ff00ff00ffull, 0x000000ff000000ffull,
  0x0102030405060708ull, 0xff01fe02fd03fc04ull,
};
#define N (int)(sizeof ops / sizeof ops[0])

/* Read through a volatile, so that the compiler folds nothing. */
static volatile u64 vop;
static u64 get(int i) { vop = ops[i]; return vop; }

#ifdef __alpha_max__
#define minub8 __builtin_alpha_minub8
#define minsb8 __builtin_alpha_minsb8
#define minuw4 __builtin_alpha_minuw4
#define minsw4 __builtin_alpha_minsw4
#define maxub8 __builtin_alpha_maxub8
#define maxsb8 __builtin_alpha_maxsb8
#define maxuw4 __builtin_alpha_maxuw4
#define maxsw4 __builtin_alpha_maxsw4
#define perr __builtin_alpha_perr
#define pklb __builtin_alpha_pklb
#define pkwb __builtin_alpha_pkwb
#define unpkbl __builtin_alpha_unpkbl
#define unpkbw __builtin_alpha_unpkbw
#else
/* Lane i of x, bits wide, as unsigned or sign-extended. */
static u64 lane(u64 x, int bits, int i) { return (x >> (i * bits)) & ((1ul << bits) - 1); }
static long slane(u64 x, int bits, int i) {
  u64 v = lane(x, bits, i), sign = 1ul << (bits - 1);
  return (long)(v ^ sign) - (long)sign;
}
/* max: 0 for the minimum, 1 for the maximum. */
static u64 lanes(u64 a, u64 b, int bits, int sign, int max) {
  u64 r = 0;
  int i;
  for (i = 0; i < 64 / bits; i++) {
    int aFirst = sign ? slane(a, bits, i) < slane(b, bits, i) : lane(a, bits, i) < lane(b, bits, i);
    u64 pick = aFirst != max ? lane(a, bits, i) : lane(b, bits, i);
    r |= pick << (i * bits);
  }
  return r;
}
static u64 minub8(u64 a, u64 b) { return lanes(a, b, 8, 0, 0); }
static u64 minsb8(u64 a, u64 b) { return lanes(a, b, 8, 1, 0); }
static u64 minuw4(u64 a, u64 b) { return lanes(a, b, 16, 0, 0); }
static u64 minsw4(u64 a, u64 b) { return lanes(a, b, 16, 1, 0); }
static u64 maxub8(u64 a, u64 b) { return lanes(a, b, 8, 0, 1); }
static u64 maxsb8(u64 a, u64 b) { return lanes(a, b, 8, 1, 1); }
static u64 maxuw4(u64 a, u64 b) { return lanes(a, b, 16, 0, 1); }
static u64 maxsw4(u64 a, u64 b) { return lanes(a, b, 16, 1, 1); }
static u64 perr(u64 a, u64 b) {
  u64 sum = 0;
  int i;
  for (i = 0; i < 8; i++) sum += lane(a, 8, i) > lane(b, 8, i) ? lane(a, 8, i) - lane(b, 8, i) : lane(b, 8, i) - lane(a, 8, i);
  return sum;
}
/* The low bytes of count lanes of from bits, as the low bytes of lanes of to bits. */
static u64 moveBytes(u64 b, int from, int to, int count) {
  u64 r = 0;
  int i;
  for (i = 0; i < count; i++) r |= lane(b, from, i) % 256 << (i * to);
  return r;
}
static u64 pklb(u64 b) { return moveBytes(b, 32, 8, 2); }
static u64 pkwb(u64 b) { return moveBytes(b, 16, 8, 4); }
static u64 unpkbl(u64 b) { return moveBytes(b, 8, 32, 2); }
static u64 unpkbw(u64 b) { return moveBytes(b, 8, 16, 4); }
#endif

#define TWO(name) do { \
    int i, j; \
    printf(#name "\n"); \
    for (i = 0; i < N; i++) \
      for (j = 0; j < N; j += 3) printf("%016lx %016lx %016lx\n", get(i), get(j), name(get(i), get(j))); \
  } while (0)
#define ONE(name) do { \
    int i; \
    printf(#name "\n"); \
    for (i = 0; i < N; i++) printf("%016lx %016lx\n", get(i), name(get(i))); \
  } while (0)

/* The loops gcc vectorizes (eight bytes or four halfwords at a time). */
#define LOOP(fn, type, op) \
  __attribute__((noinline)) static void fn(type* restrict a, const type* restrict b, int n) { \
    int i; \
    for (i = 0; i < n; i++) a[i] = a[i] op b[i] ? a[i] : b[i]; \
  }
LOOP(umin8, unsigned char, <) LOOP(umax8, unsigned char, >) LOOP(smin8, signed char, <) LOOP(smax8, signed char, >)
LOOP(umin16, unsigned short, <) LOOP(umax16, unsigned short, >) LOOP(smin16, short, <) LOOP(smax16, short, >)

/* A min of two chars, one instruction for such a CPU. */
__attribute__((noinline)) static unsigned char minChar(unsigned char x, unsigned char y) { return x < y ? x : y; }

static unsigned long hashBytes(const unsigned char* p, int n) {
  unsigned long h = 0;
  int i;
  for (i = 0; i < n; i++) h = h * 131 + p[i];
  return h;
}

int main(void) {
  unsigned char ua[67], ub[67];
  signed char sa[67], sb[67];
  unsigned short uc[35], ud[35];
  short sc[35], sd[35];
  int i, r;

  TWO(minub8); TWO(minsb8); TWO(minuw4); TWO(minsw4);
  TWO(maxub8); TWO(maxsb8); TWO(maxuw4); TWO(maxsw4);
  TWO(perr);
  ONE(pklb); ONE(pkwb); ONE(unpkbl); ONE(unpkbw);

  /* Odd lengths, so that each loop also has a remainder done one by one. */
  for (r = 0; r < 4; r++) {
    for (i = 0; i < 67; i++) {
      ua[i] = (unsigned char)(i * 37 + 11);
      ub[i] = (unsigned char)(250 - i * 13);
      sa[i] = (signed char)ua[i];
      sb[i] = (signed char)ub[i];
    }
    for (i = 0; i < 35; i++) {
      uc[i] = (unsigned short)(i * 4099 - 60000);
      ud[i] = (unsigned short)(30000 - i * 2311);
      sc[i] = (short)uc[i];
      sd[i] = (short)ud[i];
    }
    switch (r) {
      case 0: umin8(ua, ub, 67); smin8(sa, sb, 67); umin16(uc, ud, 35); smin16(sc, sd, 35); break;
      case 1: umax8(ua, ub, 67); smax8(sa, sb, 67); umax16(uc, ud, 35); smax16(sc, sd, 35); break;
      case 2: umin8(ua, ub, 64); smax8(sa, sb, 3); umin16(uc, ud, 32); smax16(sc, sd, 1); break;
      default: umax8(ua + 1, ub + 2, 60); smin8(sa + 3, sb + 1, 61); umax16(uc + 1, ud, 33); smin16(sc, sd + 3, 30); break;
    }
    printf("loops %d: %016lx %016lx %016lx %016lx\n", r, hashBytes(ua, 67), hashBytes((unsigned char*)sa, 67),
           hashBytes((unsigned char*)uc, 70), hashBytes((unsigned char*)sc, 70));
    printf("  %d %d %d %d %d %d %d %d\n", ua[0], ua[66], sa[5], sa[66], uc[0], uc[34], sc[7], sc[34]);
  }
  printf("minChar %d %d %d\n", minChar(200, 7), minChar(0, 255), minChar(128, 127));
  return 0;
}
