/* Applies the Alpha integer and floating-point operate instructions (single
 * precision included) to a table of operands (edge values and pseudo-random values from a fixed seed) and
 * prints one line per application:
 *     <op> <a> <b> <c> <result>
 * in hexadecimal, where a is Ra/Fa, b is Rb/Fb and c is the old value of the
 * destination (conditional moves; 0 elsewhere). One-operand instructions take
 * their operand in b. Besides the operate instructions: the rounding
 * qualifiers, the FPCR's status bits and the motion-video operations
 * (below). Runs freestanding under an Alpha machine. */

#include "tlib.h"

typedef uint64_t u64;

static char outbuf[8192];
static long outlen;

static void flush(void) {
  if (write_all(1, outbuf, outlen) != outlen) exit(2);
  outlen = 0;
}
static void putch(char c) {
  if (outlen == (long)sizeof outbuf) flush();
  outbuf[outlen++] = c;
}
static void puts_(const char* s) { while (*s) putch(*s++); }
static void puthex(u64 v) {
  int i;
  for (i = 60; i >= 0; i -= 4) putch("0123456789abcdef"[(v >> i) & 15]);
}
static void line(const char* op, u64 a, u64 b, u64 c, u64 r) {
  puts_(op); putch(' '); puthex(a); putch(' '); puthex(b); putch(' ');
  puthex(c); putch(' '); puthex(r); putch('\n');
}

/* splitmix64, fixed seed */
static u64 rngState = 4357;
static u64 rnd(void) {
  u64 z = (rngState += 0x9E3779B97F4A7C15ul);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ul;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBul;
  return z ^ (z >> 31);
}

/* ---- integer operand table ---- */
static const u64 intEdges[] = {
  0, 1, 2, 3, 5, 7, 8, 9, 63, 64, 65, 0x7f, 0x80, 0xff, 0x100, 0x107, 0x180, 0x1ff,
  0x7fff, 0x8000, 0xffff, 0x17fff, 0x40000000, 0x7fffffff, 0x80000000ul, 0xfffffffful,
  0x100000000ul, 0x100000005ul, 0x7fffffffffffffff, 0x8000000000000000ul,
  0xfffffffffffffffful, 0xfffffffffffffffeul, 0xffffffffffffff00ul,
  0x8877665544332211ul, 0x0102030405060708ul, 0x0807060504030201ul,
};
#define NEDGE (sizeof intEdges / sizeof intEdges[0])
#define NRANDOM 400

static u64 randomOperand(void) {
  u64 r = rnd();
  switch (rnd() & 7) {
    case 0: return r & 0xff;
    case 1: return r & 0xffffffff;
    case 2: return r >> (rnd() & 63);
    case 3: return (u64)(long)(int)r;
    default: return r;
  }
}

typedef u64 (*op2)(u64, u64);
typedef u64 (*op3)(u64, u64, u64);

#define OP2(fn, insn) \
  static u64 fn(u64 a, u64 b) { u64 r; __asm__ volatile(insn " %1,%2,%0" : "=r"(r) : "r"(a), "r"(b)); return r; }
#define OP1(fn, insn) \
  static u64 fn(u64 a, u64 b) { u64 r; (void)a; __asm__ volatile(insn " %1,%0" : "=r"(r) : "r"(b)); return r; }
#define CMOV(fn, insn) \
  static u64 fn(u64 a, u64 b, u64 c) { u64 r = c; __asm__ volatile(insn " %1,%2,%0" : "+r"(r) : "r"(a), "r"(b)); return r; }

OP2(i_addl, "addl") OP2(i_s4addl, "s4addl") OP2(i_s8addl, "s8addl")
OP2(i_addq, "addq") OP2(i_s4addq, "s4addq") OP2(i_s8addq, "s8addq")
OP2(i_subl, "subl") OP2(i_s4subl, "s4subl") OP2(i_s8subl, "s8subl")
OP2(i_subq, "subq") OP2(i_s4subq, "s4subq") OP2(i_s8subq, "s8subq")
OP2(i_cmpeq, "cmpeq") OP2(i_cmple, "cmple") OP2(i_cmplt, "cmplt")
OP2(i_cmpule, "cmpule") OP2(i_cmpult, "cmpult")
OP1(i_ctlz, "ctlz") OP1(i_ctpop, "ctpop") OP1(i_cttz, "cttz")
OP2(i_mull, "mull") OP2(i_mulq, "mulq") OP2(i_umulh, "umulh")
OP2(i_and, "and") OP2(i_bis, "bis") OP2(i_xor, "xor")
OP2(i_bic, "bic") OP2(i_ornot, "ornot") OP2(i_eqv, "eqv")
OP2(i_sll, "sll") OP2(i_srl, "srl") OP2(i_sra, "sra")
OP2(i_cmpbge, "cmpbge") OP1(i_sextb, "sextb") OP1(i_sextw, "sextw")
OP2(i_zap, "zap") OP2(i_zapnot, "zapnot")
OP2(i_extbl, "extbl") OP2(i_extwl, "extwl") OP2(i_extll, "extll") OP2(i_extql, "extql")
OP2(i_extwh, "extwh") OP2(i_extlh, "extlh") OP2(i_extqh, "extqh")
OP2(i_insbl, "insbl") OP2(i_inswl, "inswl") OP2(i_insll, "insll") OP2(i_insql, "insql")
OP2(i_inswh, "inswh") OP2(i_inslh, "inslh") OP2(i_insqh, "insqh")
OP2(i_mskbl, "mskbl") OP2(i_mskwl, "mskwl") OP2(i_mskll, "mskll") OP2(i_mskql, "mskql")
OP2(i_mskwh, "mskwh") OP2(i_msklh, "msklh") OP2(i_mskqh, "mskqh")
CMOV(i_cmoveq, "cmoveq") CMOV(i_cmovge, "cmovge") CMOV(i_cmovgt, "cmovgt")
CMOV(i_cmovlbc, "cmovlbc") CMOV(i_cmovlbs, "cmovlbs") CMOV(i_cmovle, "cmovle")
CMOV(i_cmovlt, "cmovlt") CMOV(i_cmovne, "cmovne")

static const struct { const char* name; op2 f; } intOps2[] = {
  {"addl", i_addl}, {"s4addl", i_s4addl}, {"s8addl", i_s8addl},
  {"addq", i_addq}, {"s4addq", i_s4addq}, {"s8addq", i_s8addq},
  {"subl", i_subl}, {"s4subl", i_s4subl}, {"s8subl", i_s8subl},
  {"subq", i_subq}, {"s4subq", i_s4subq}, {"s8subq", i_s8subq},
  {"cmpeq", i_cmpeq}, {"cmple", i_cmple}, {"cmplt", i_cmplt},
  {"cmpule", i_cmpule}, {"cmpult", i_cmpult},
  {"ctlz", i_ctlz}, {"ctpop", i_ctpop}, {"cttz", i_cttz},
  {"mull", i_mull}, {"mulq", i_mulq}, {"umulh", i_umulh},
  {"opand", i_and}, {"bis", i_bis}, {"opxor", i_xor},
  {"bic", i_bic}, {"ornot", i_ornot}, {"eqv", i_eqv},
  {"sll", i_sll}, {"srl", i_srl}, {"sra", i_sra},
  {"cmpbge", i_cmpbge}, {"sextb", i_sextb}, {"sextw", i_sextw},
  {"zap", i_zap}, {"zapnot", i_zapnot},
  {"extbl", i_extbl}, {"extwl", i_extwl}, {"extll", i_extll}, {"extql", i_extql},
  {"extwh", i_extwh}, {"extlh", i_extlh}, {"extqh", i_extqh},
  {"insbl", i_insbl}, {"inswl", i_inswl}, {"insll", i_insll}, {"insql", i_insql},
  {"inswh", i_inswh}, {"inslh", i_inslh}, {"insqh", i_insqh},
  {"mskbl", i_mskbl}, {"mskwl", i_mskwl}, {"mskll", i_mskll}, {"mskql", i_mskql},
  {"mskwh", i_mskwh}, {"msklh", i_msklh}, {"mskqh", i_mskqh},
};
static const struct { const char* name; op3 f; } intOps3[] = {
  {"cmoveq", i_cmoveq}, {"cmovge", i_cmovge}, {"cmovgt", i_cmovgt},
  {"cmovlbc", i_cmovlbc}, {"cmovlbs", i_cmovlbs}, {"cmovle", i_cmovle},
  {"cmovlt", i_cmovlt}, {"cmovne", i_cmovne},
};

/* ---- floating-point operand table (register bit patterns) ---- */
static const u64 fpEdges[] = {
  0x0000000000000000ul, 0x8000000000000000ul, /* +0, -0 */
  0x3ff0000000000000ul, 0xbff0000000000000ul, /* 1, -1 */
  0x4000000000000000ul, 0x3fe0000000000000ul, 0x4008000000000000ul, /* 2, 0.5, 3 */
  0x3fb999999999999aul, 0x400921fb54442d18ul, 0xc004000000000000ul, /* 0.1, pi, -2.5 */
  0x4005333333333333ul, 0xc005333333333333ul, /* 2.65, -2.65 */
  0x7e37e43c8800759cul, 0xfe37e43c8800759cul, /* 1e300, -1e300 */
  0x01a56e1fc2f8f359ul, /* 1e-300 */
  0x0000000000000001ul, 0x000fffffffffffffull, 0x0010000000000000ul, /* subnormals, min normal */
  0x7fefffffffffffffull, 0xffefffffffffffffull, /* +-max */
  0x7ff0000000000000ul, 0xfff0000000000000ul, /* +-inf */
  0x7ff8000000000000ul, 0xfff8000000000000ul, 0x7ff4000000000001ul, /* NaNs */
  0x4340000000000000ul, 0x4340000000000001ul, 0x43e0000000000000ul, 0xc3e0000000000000ul,
  0x43dfffffffffffffull, 0x3ff0000000000001ul, 0x47f0000000000000ul,
};
#define NFPEDGE (sizeof fpEdges / sizeof fpEdges[0])

static u64 randomFp(void) {
  u64 r = rnd();
  switch (rnd() & 3) {
    case 0: return r; /* any pattern */
    case 1: /* moderate magnitudes */
      return (r & 0x800fffffffffffffull) | ((u64)(0x3c0 + (rnd() % 0x80)) << 52);
    default: /* near 1, so sums and differences are interesting */
      return (r & 0x800fffffffffffffull) | ((u64)(0x3f8 + (rnd() & 15)) << 52);
  }
}

union fp { double d; u64 u; };
#define FOP2(fn, insn) \
  static u64 fn(u64 a, u64 b) { union fp x, y, r; x.u = a; y.u = b; \
    __asm__ volatile(insn " %1,%2,%0" : "=f"(r.d) : "f"(x.d), "f"(y.d)); return r.u; }
#define FOP1(fn, insn) \
  static u64 fn(u64 a, u64 b) { union fp y, r; (void)a; y.u = b; \
    __asm__ volatile(insn " %1,%0" : "=f"(r.d) : "f"(y.d)); return r.u; }
#define FCMOV(fn, insn) \
  static u64 fn(u64 a, u64 b, u64 c) { union fp x, y, r; x.u = a; y.u = b; r.u = c; \
    __asm__ volatile(insn " %1,%2,%0" : "+f"(r.d) : "f"(x.d), "f"(y.d)); return r.u; }

FOP2(f_addt, "addt/sui") FOP2(f_subt, "subt/sui") FOP2(f_mult, "mult/sui") FOP2(f_divt, "divt/sui")
FOP2(f_cmpteq, "cmpteq/su") FOP2(f_cmptlt, "cmptlt/su") FOP2(f_cmptle, "cmptle/su")
FOP2(f_cpys, "cpys") FOP2(f_cpysn, "cpysn") FOP2(f_cpyse, "cpyse")
FOP1(f_sqrtt, "sqrtt/sui")
FOP1(f_cvtqt, "cvtqt") FOP1(f_cvttq, "cvttq/svc") FOP1(f_cvtlq, "cvtlq")
FCMOV(f_fcmoveq, "fcmoveq") FCMOV(f_fcmovge, "fcmovge") FCMOV(f_fcmovgt, "fcmovgt")
FCMOV(f_fcmovle, "fcmovle") FCMOV(f_fcmovlt, "fcmovlt") FCMOV(f_fcmovne, "fcmovne")

/* Single precision: the arithmetic and the conversions to and from S_floating. */
FOP2(f_adds, "adds/sui") FOP2(f_subs, "subs/sui") FOP2(f_muls, "muls/sui") FOP2(f_divs, "divs/sui")
FOP1(f_cvtts, "cvtts/sui") FOP1(f_cvtqs, "cvtqs/sui") FOP1(f_cvtst, "cvtst/s")

static u64 f_itoft(u64 a, u64 b) { union fp r; (void)a; __asm__ volatile("itoft %1,%0" : "=f"(r.d) : "r"(b)); return r.u; }
static u64 f_itofs(u64 a, u64 b) { union fp r; (void)a; __asm__ volatile("itofs %1,%0" : "=f"(r.d) : "r"(b)); return r.u; }
static u64 f_ftoit(u64 a, u64 b) { union fp y; u64 r; (void)a; y.u = b; __asm__ volatile("ftoit %1,%0" : "=r"(r) : "f"(y.d)); return r; }
static u64 f_ftois(u64 a, u64 b) { union fp y; u64 r; (void)a; y.u = b; __asm__ volatile("ftois %1,%0" : "=r"(r) : "f"(y.d)); return r; }

static const struct { const char* name; op2 f; } fpOps2[] = {
  {"addt", f_addt}, {"subt", f_subt}, {"mult", f_mult}, {"divt", f_divt},
  {"cmpteq", f_cmpteq}, {"cmptlt", f_cmptlt}, {"cmptle", f_cmptle},
  {"cpys", f_cpys}, {"cpysn", f_cpysn}, {"cpyse", f_cpyse},
};
static const struct { const char* name; op3 f; } fpOps3[] = {
  {"fcmoveq", f_fcmoveq}, {"fcmovge", f_fcmovge}, {"fcmovgt", f_fcmovgt},
  {"fcmovle", f_fcmovle}, {"fcmovlt", f_fcmovlt}, {"fcmovne", f_fcmovne},
};

static const struct { const char* name; op2 f; } sOps2[] = {
  {"adds", f_adds}, {"subs", f_subs}, {"muls", f_muls}, {"divs", f_divs},
};

/* ---- single-precision operand table: register values of 32-bit patterns ---- */
static const uint32_t sEdges[] = {
  0x00000000, 0x80000000, 0x3f800000, 0xbf800000, /* +-0, +-1 */
  0x40000000, 0x3f000000, 0x40400000, 0x3dcccccd, /* 2, 0.5, 3, 0.1 */
  0x3eaaaaab, 0x40490fdb, 0xc0200000,             /* 1/3, pi, -2.5 */
  0x3f800001, 0x3f7fffff, 0x33800000, 0x34000000, /* 1 + ulp, 1 - ulp/2, 2^-24, 2^-23 */
  0x4b800000, 0x4b800001, 0x3f400000,             /* 2^24, 2^24 + 2, 0.75 */
  0x7149f2ca, 0xf149f2ca, 0x1e3ce508, 0x0da24260, /* +-1e30, 1e-20, 1e-30 */
  0x7f7fffff, 0xff7fffff, 0x7f000000,             /* +-max, 2^127 */
  0x00800000, 0x80800000, 0x00800001,             /* +-min normal */
  0x00000001, 0x80000001, 0x007fffff, 0x00400000, 0x00000003, /* subnormals */
  0x7f800000, 0xff800000,                         /* +-inf */
  0x7fc00000, 0xffc00000, 0x7fa00000,             /* NaNs */
};
#define NSEDGE (sizeof sEdges / sizeof sEdges[0])

static u64 sexpand(uint32_t s) {
  u64 sign = (u64)(s >> 31) << 63, e = (s >> 23) & 0xff, exp;
  if (e == 0xff) exp = 0x7ff;
  else if (e == 0) exp = 0;
  else if (e & 0x80) exp = 0x400 | (e & 0x7f);
  else exp = 0x380 | (e & 0x7f);
  return sign | (exp << 52) | ((u64)(s & 0x7fffff) << 29);
}

static u64 randomS(void) {
  u64 r = rnd();
  switch (rnd() & 3) {
    case 0: return sexpand((uint32_t)r); /* any pattern */
    case 1: return sexpand(((uint32_t)r & 0x807fffff) | ((uint32_t)(0x60 + rnd() % 0x40) << 23));
    case 2: return randomFp(); /* register values that hold no single exactly */
    default: /* near 1, so sums and differences round */
      return sexpand(((uint32_t)r & 0x807fffff) | ((uint32_t)(0x7c + (rnd() & 7)) << 23));
  }
}

/* Doubles for the conversion to single: ties, overflow, subnormal results,
 * values a single holds exactly. */
static const u64 toSingleEdges[] = {
  0x3ff0000001000000ul, 0x3ff0000003000000ul, /* 1 + 2^-24, 1 + 3*2^-24: ties */
  0x3ff0000001000001ul, 0x3ff0000000ffffffull, /* just above and below the tie */
  0x47efffffe0000000ul, 0x47efffffdfffffffull, /* max + half ulp (tie to infinity), just below */
  0xc7efffffe0000000ul, 0x4c70000000000000ul, 0x47f0000000000000ul, /* 2^200, 2^128 */
  0x36a0000000000000ul, 0x3690000000000000ul, 0x36a8000000000000ul, /* 2^-149, 2^-150, 1.5*2^-149 */
  0x3698000000000000ul, 0x3800000000000000ul, 0x380fffffe0000000ul, /* 0.75*2^-149, 2^-127, below min normal */
  0x3810000000000000ul, 0x380ffffff0000000ul, 0x36b8000000000000ul, /* min normal, ties near it */
  0x3780000000000000ul, 0x37a16c262777579cul, /* 2^-135, 1e-40 */
  0x3fb999999999999aul, 0x3fd5555555555555ul, /* 0.1, 1/3 */
  0x4170000000000000ul, 0x416fffffe0000000ul, /* exact singles */
};
#define NTOSINGLE (sizeof toSingleEdges / sizeof toSingleEdges[0])

/* Quadwords for cvtqs: ties and double-rounding traps. */
static const u64 quadEdges[] = {
  16777217, 16777219, 16777221, (u64)-16777217, 0x0080000080000001ul, 0x0080000080000000ul,
  0x0080000180000000ul, 0x7fffffffffffffffull, 0x8000000000000000ul, 0x7fffff8000000000ul,
  0x7fffff7fffffffffull, 0x0000000100000001ul,
};
#define NQUAD (sizeof quadEdges / sizeof quadEdges[0])

#define COUNT(t) (sizeof t / sizeof t[0])

/* Fills a[] and b[] with every pair of edges followed by random pairs;
 * returns the number of pairs. */
#define MAXPAIRS (64 * 64 + NRANDOM)
static u64 pa[MAXPAIRS], pb[MAXPAIRS], pc[MAXPAIRS];

static long intPairs(void) {
  long n = 0;
  unsigned i, j;
  for (i = 0; i < NEDGE; i++)
    for (j = 0; j < NEDGE; j++) { pa[n] = intEdges[i]; pb[n] = intEdges[j]; pc[n] = rnd(); n++; }
  for (i = 0; i < NRANDOM; i++) { pa[n] = randomOperand(); pb[n] = randomOperand(); pc[n] = rnd(); n++; }
  return n;
}
static long fpPairs(void) {
  long n = 0;
  unsigned i, j;
  for (i = 0; i < NFPEDGE; i++)
    for (j = 0; j < NFPEDGE; j++) { pa[n] = fpEdges[i]; pb[n] = fpEdges[j]; pc[n] = rnd(); n++; }
  for (i = 0; i < NRANDOM; i++) { pa[n] = randomFp(); pb[n] = randomFp(); pc[n] = rnd(); n++; }
  return n;
}

static long sPairs(void) {
  long n = 0;
  unsigned i, j;
  for (i = 0; i < NSEDGE; i++)
    for (j = 0; j < NSEDGE; j++) { pa[n] = sexpand(sEdges[i]); pb[n] = sexpand(sEdges[j]); pc[n] = 0; n++; }
  /* Ties of the sum: 2^24 + 1 and 2^24 + 3, 1 + 2^-24 and (1 + 2^-23) + 2^-24. */
  pa[n] = sexpand(0x4b800000); pb[n] = sexpand(0x3f800000); pc[n] = 0; n++;
  pa[n] = sexpand(0x4b800000); pb[n] = sexpand(0x40400000); pc[n] = 0; n++;
  pa[n] = sexpand(0x3f800001); pb[n] = sexpand(0x33800000); pc[n] = 0; n++;
  for (i = 0; i < NRANDOM; i++) { pa[n] = randomS(); pb[n] = randomS(); pc[n] = 0; n++; }
  return n;
}

/* ---- the rounding qualifiers (the Alpha engine's qualified rows) ----
 * Each operation under each rounding qualifier, named "<op>/<r>" with r = n
 * (none: to nearest), c (chopped), m (toward minus infinity) or d (the FPCR's
 * dynamic mode). The c column holds the FPCR the instruction ran with: the
 * dynamic rows run under each of the four modes, the others under round toward
 * plus infinity, which none of them names. The trapping qualifiers (su, sui;
 * sv, svi for cvttq) keep qemu from taking arithmetic traps; the engine runs
 * every trapping variant of each rounding against the same results. */
union fpcr { double d; u64 u; };
static u64 getfpcr(void) { union fpcr x; __asm__ volatile("excb; mf_fpcr %0; excb" : "=f"(x.d)); return x.u; }
static void setfpcr(u64 v) { union fpcr x; x.u = v; __asm__ volatile("excb; mt_fpcr %0; excb" : : "f"(x.d)); }

#define ROUNDED2(op, traps) \
  FOP2(r_##op##_n, #op "/" traps) FOP2(r_##op##_c, #op "/" traps "c") \
  FOP2(r_##op##_m, #op "/" traps "m") FOP2(r_##op##_d, #op "/" traps "d")
#define ROUNDED1(op, traps) \
  FOP1(r_##op##_n, #op "/" traps) FOP1(r_##op##_c, #op "/" traps "c") \
  FOP1(r_##op##_m, #op "/" traps "m") FOP1(r_##op##_d, #op "/" traps "d")
ROUNDED2(addt, "sui") ROUNDED2(subt, "sui") ROUNDED2(mult, "sui") ROUNDED2(divt, "sui")
ROUNDED2(adds, "sui") ROUNDED2(subs, "sui") ROUNDED2(muls, "sui") ROUNDED2(divs, "sui")
ROUNDED1(sqrtt, "sui") ROUNDED1(cvtts, "sui") ROUNDED1(cvtqt, "sui") ROUNDED1(cvtqs, "sui")
ROUNDED1(cvttq, "svi") ROUNDED1(sqrts, "sui")
FOP2(f_cmptun, "cmptun/su")

#define ROUNDINGS(op) #op, { r_##op##_n, r_##op##_c, r_##op##_m, r_##op##_d }
struct rounded { const char* name; op2 f[4]; };
static const struct rounded doubleOps[] = {
  {ROUNDINGS(addt)}, {ROUNDINGS(subt)}, {ROUNDINGS(mult)}, {ROUNDINGS(divt)},
};
static const struct rounded singleOps[] = {
  {ROUNDINGS(adds)}, {ROUNDINGS(subs)}, {ROUNDINGS(muls)}, {ROUNDINGS(divs)},
};
static const struct rounded sqrttOp = {ROUNDINGS(sqrtt)}, cvttsOp = {ROUNDINGS(cvtts)},
  cvtqtOp = {ROUNDINGS(cvtqt)}, cvtqsOp = {ROUNDINGS(cvtqs)}, cvttqOp = {ROUNDINGS(cvttq)},
  sqrtsOp = {ROUNDINGS(sqrts)};

/* Doubles at and next to ties: sums of 1 and 2^-53 (and one ulp either side),
 * signed zeros, subnormal products (of the smallest normals and 0.5), overflow. */
static const u64 doubleTies[] = {
  0x3ff0000000000000ul, 0xbff0000000000000ul, 0x3ff0000000000001ul, 0x3fefffffffffffffull, /* 1, -1, 1 + ulp, 1 - ulp/2 */
  0x3ca0000000000000ul, 0x3ca0000000000001ul, 0x3c9fffffffffffffull, 0xbca0000000000000ul, /* 2^-53 and its neighbours */
  0x3c90000000000000ul, 0x3c30000000000000ul, 0xbc30000000000000ul,                      /* 2^-54, +-2^-60 */
  0x3ff8000000000000ul, 0x4008000000000000ul, 0x3fd5555555555555ul, 0x3fb999999999999aul, /* 1.5, 3, 1/3, 0.1 */
  0xc004000000000000ul, 0x4340000000000000ul, 0x0000000000000000ul, 0x8000000000000000ul, /* -2.5, 2^53, +-0 */
  0x0010000000000000ul, 0x0010000000000001ul, 0x8010000000000001ul, 0x0000000000000003ul, /* smallest normals, a subnormal */
  0x3fe0000000000000ul, 0x3fe0000000000001ul, 0x7fefffffffffffffull, 0xffefffffffffffffull, /* 0.5, 0.5 + ulp, +-max */
  0x7ff0000000000000ul, 0xfff0000000000000ul, 0x7ff8000000000000ul,                      /* +-inf, NaN */
};
/* The same for singles (register values of these patterns). */
static const uint32_t singleTies[] = {
  0x3f800000, 0xbf800000, 0x3f800001, 0x3f7fffff, 0x33800000, 0x33800001, 0x337fffff, 0xb3800000,
  0x33000000, 0x2f800000, 0xaf800000, 0x3fc00000, 0x40400000, 0x3eaaaaab, 0x3dcccccd, 0xc0200000,
  0x4b800000, 0x00000000, 0x80000000, 0x00800000, 0x00800001, 0x80800001, 0x00000003, 0x3f000000,
  0x3f000001, 0x7f7fffff, 0xff7fffff, 0x7f800000, 0xff800000, 0x7fc00000,
};
/* Doubles for the conversion to a quadword: halves, values one ulp from them. */
static const u64 toQuadTies[] = {
  0x4004000000000000ul, 0xc004000000000000ul, 0x3fe0000000000000ul, 0xbfe0000000000000ul, /* +-2.5, +-0.5 */
  0x3ff8000000000000ul, 0xbff8000000000000ul, 0x4005333333333333ul, 0xc005333333333333ul, /* +-1.5, +-2.65 */
  0x4004000000000001ul, 0x4003ffffffffffffull, 0x3fdfffffffffffffull, 0xbfdfffffffffffffull, /* next to the ties */
  0x4320000000000001ul, 0xc320000000000001ul, 0x4330000000000001ul, 0x0000000000000001ul, /* 2^51 + 0.5, 2^52 + 1, tiny */
  0x8000000000000001ul, 0x8000000000000000ul, 0x3ff0000000000001ul, 0xbff0000000000001ul, /* -tiny, -0, 1 + ulp */
  0x43dfffffffffffffull, 0xc3dfffffffffffffull,                                          /* the largest in range */
};
/* Quadwords for the conversions to double: ties at 2^53 and 2^54, near 2^63. */
static const u64 toDoubleTies[] = {
  0x20000000000001ul, 0x20000000000003ul, 0x40000000000002ul, 0x40000000000001ul, 0x40000000000003ul,
  0x40000000000006ul, 0x7ffffffffffffc00ul, 0x7ffffffffffffe00ul, 0x7ffffffffffffdffull, 0x7fffffffffffffffull,
};

static u64 fpcr0; /* as the program started: no status bit set yet */
static char roundedName[32];

/* Runs op under each rounding on the first n operand pairs. */
static void rounded(const struct rounded* op, long n) {
  static const char letter[4] = {'n', 'c', 'm', 'd'};
  int r, mode;
  long k, i;
  for (r = 0; r < 4; r++) {
    for (i = 0; op->name[i]; i++) roundedName[i] = op->name[i];
    roundedName[i] = '/'; roundedName[i + 1] = letter[r]; roundedName[i + 2] = 0;
    for (mode = r == 3 ? 0 : 3; mode <= 3; mode++) {
      u64 fpcr = (fpcr0 & ~(3ul << 58)) | ((u64)mode << 58);
      setfpcr(fpcr);
      for (k = 0; k < n; k++) line(roundedName, pa[k], pb[k], fpcr, op->f[r](pa[k], pb[k]));
    }
  }
  setfpcr(fpcr0);
}

/* Every pair of a table's doubles (or of its singles' register values), then
 * `randoms` random pairs; returns the number of pairs. */
static long pairsOf(const u64* table, unsigned count, unsigned randoms) {
  long n = 0;
  unsigned i, j;
  for (i = 0; i < count; i++)
    for (j = 0; j < count; j++) { pa[n] = table[i]; pb[n] = table[j]; n++; }
  for (i = 0; i < randoms; i++) { pa[n] = randomFp(); pb[n] = randomFp(); n++; }
  return n;
}
static long singlePairsOf(const uint32_t* table, unsigned count, unsigned randoms) {
  long n = 0;
  unsigned i, j;
  for (i = 0; i < count; i++)
    for (j = 0; j < count; j++) { pa[n] = sexpand(table[i]); pb[n] = sexpand(table[j]); n++; }
  for (i = 0; i < randoms; i++) { pa[n] = randomS(); pb[n] = randomS(); n++; }
  return n;
}
static long doublePairs(void) { return pairsOf(doubleTies, COUNT(doubleTies), NRANDOM / 2); }
static long singlePairs(void) { return singlePairsOf(singleTies, COUNT(singleTies), NRANDOM / 2); }
/* One-operand lists (the operand in b): the table, then random values. */
static long oneOperand(const u64* table, unsigned count, u64 (*random)(void)) {
  long n = 0;
  unsigned i;
  for (i = 0; i < count; i++) { pa[n] = 0; pb[n] = table[i]; n++; pa[n] = 0; pb[n] = table[i] ^ 0x8000000000000000ul; n++; }
  for (i = 0; i < NRANDOM / 2; i++) { pa[n] = 0; pb[n] = random(); n++; }
  return n;
}
static u64 randomQuad(void) { return randomOperand(); }
#define SINGLE_TABLE_MAX 64 /* the single tables given below are no longer */
/* The same for singles, in their register form (a negative square root is
 * invalid), then random singles. */
static long singleOneOperand(const uint32_t* table, unsigned count) {
  u64 wide[SINGLE_TABLE_MAX];
  unsigned i;
  for (i = 0; i < count; i++) wide[i] = sexpand(table[i]);
  return oneOperand(wide, count, randomS);
}

/* ---- the motion-video operations (the Alpha engine's rows) ----
 * Named "mvi:<op>"; the min/max rows also in their literal form,
 * "mvi:<op>#", whose b is the literal. The pack and unpack rows take their
 * operand in b. The operands: the lanes' edges (zero, all ones, one bit, the
 * sign bit of every byte and of every word, lanes that differ in sign or
 * size), every pair of them, then random values. */
static const u64 mviEdges[] = {
  0, 0xfffffffffffffffful, 1, 0x8000000000000000ul, 0x80, 0x8080808080808080ul, 0x7f7f7f7f7f7f7f7ful,
  0x8000800080008000ul, 0x7fff7fff7fff7ffful, 0x0080008000800080ul, 0x00ff00ff00ff00fful,
  0xff00ff00ff00ff00ul, 0x0123456789abcdeful, 0xfedcba9876543210ul, 0x01ff7f80fe0280fful,
  0x000000ff000000fful, 0x0000002a00000011ul, 0xffff0000ffff0001ul, 0x0001000100010001ul,
  0xfffefffefffefffeul,
};
/* One function per literal of the literal form. */
#define MVI_LITERAL(fn, insn, lit) \
  static u64 fn##_##lit(u64 a) { u64 r; __asm__ volatile(insn " %1," #lit ",%0" : "=r"(r) : "r"(a)); return r; }
#define MVI2(fn, insn) OP2(fn, insn) MVI_LITERAL(fn, insn, 0) MVI_LITERAL(fn, insn, 1) \
  MVI_LITERAL(fn, insn, 0x7f) MVI_LITERAL(fn, insn, 0x80) MVI_LITERAL(fn, insn, 0xff)
MVI2(m_minub8, "minub8") MVI2(m_minsb8, "minsb8") MVI2(m_minuw4, "minuw4") MVI2(m_minsw4, "minsw4")
MVI2(m_maxub8, "maxub8") MVI2(m_maxsb8, "maxsb8") MVI2(m_maxuw4, "maxuw4") MVI2(m_maxsw4, "maxsw4")
OP2(m_perr, "perr") OP1(m_pklb, "pklb") OP1(m_pkwb, "pkwb") OP1(m_unpkbl, "unpkbl") OP1(m_unpkbw, "unpkbw")

typedef u64 (*op1)(u64);
#define MVI_ROW(op) \
  {"mvi:" #op, m_##op, "mvi:" #op "#", {m_##op##_0, m_##op##_1, m_##op##_0x7f, m_##op##_0x80, m_##op##_0xff}}
static const u64 mviLiterals[5] = {0, 1, 0x7f, 0x80, 0xff};
static const struct { const char* name; op2 f; const char* literalName; op1 literal[5]; } mviOps2[] = {
  MVI_ROW(minub8), MVI_ROW(minsb8), MVI_ROW(minuw4), MVI_ROW(minsw4),
  MVI_ROW(maxub8), MVI_ROW(maxsb8), MVI_ROW(maxuw4), MVI_ROW(maxsw4),
  {"mvi:perr", m_perr, 0, {0}},
};
static const struct { const char* name; op2 f; } mviOps1[] = {
  {"mvi:pklb", m_pklb}, {"mvi:pkwb", m_pkwb}, {"mvi:unpkbl", m_unpkbl}, {"mvi:unpkbw", m_unpkbw},
};

static void mviRows(void) {
  const long edges = COUNT(mviEdges);
  long n = 0, k;
  unsigned i, j;
  for (i = 0; i < edges; i++)
    for (j = 0; j < edges; j++) { pa[n] = mviEdges[i]; pb[n] = mviEdges[j]; n++; }
  for (i = 0; i < NRANDOM; i++) { pa[n] = randomOperand(); pb[n] = randomOperand(); n++; }
  for (i = 0; i < COUNT(mviOps2); i++)
    for (k = 0; k < n; k++) line(mviOps2[i].name, pa[k], pb[k], 0, mviOps2[i].f(pa[k], pb[k]));
  /* One operand, or a and a literal: each edge, then the random values. */
  for (k = 0; k < n; k += k < edges * edges ? edges : 1) {
    for (i = 0; i < COUNT(mviOps1); i++) line(mviOps1[i].name, 0, pa[k], 0, mviOps1[i].f(0, pa[k]));
    for (i = 0; i < COUNT(mviOps2); i++)
      for (j = 0; mviOps2[i].literalName && j < 5; j++)
        line(mviOps2[i].literalName, pa[k], mviLiterals[j], 0, mviOps2[i].literal[j](pa[k]));
  }
}

static int convertible(u64 x);
static void statusRowsOfAll(void);

static void roundedRows(void) {
  long n, k, m;
  unsigned i;
  n = doublePairs();
  for (i = 0; i < COUNT(doubleOps); i++) rounded(&doubleOps[i], n);
  for (k = 0; k < n; k++) line("cmptun/su", pa[k], pb[k], fpcr0, f_cmptun(pa[k], pb[k]));
  n = singlePairs();
  for (i = 0; i < COUNT(singleOps); i++) rounded(&singleOps[i], n);
  rounded(&sqrttOp, oneOperand(doubleTies, COUNT(doubleTies), randomFp));
  n = oneOperand(doubleTies, COUNT(doubleTies), randomFp);
  for (i = 0; i < NTOSINGLE; i++) { pa[n] = 0; pb[n] = toSingleEdges[i]; n++; }
  rounded(&cvttsOp, n);
  n = oneOperand(toQuadTies, COUNT(toQuadTies), randomFp);
  for (k = m = 0; k < n; k++) if (convertible(pb[k])) { pa[m] = 0; pb[m] = pb[k]; m++; }
  rounded(&cvttqOp, m);
  n = oneOperand(toDoubleTies, COUNT(toDoubleTies), randomQuad);
  for (i = 0; i < NQUAD; i++) { pa[n] = 0; pb[n] = quadEdges[i]; n++; pa[n] = 0; pb[n] = -quadEdges[i]; n++; }
  rounded(&cvtqtOp, n);
  rounded(&cvtqsOp, n);
  rounded(&sqrtsOp, singleOneOperand(sEdges, NSEDGE));
}

/* ---- the FPCR's exception status bits ----
 * Each operation under each software-completion qualifier (and cvtqt and
 * cvtqs, which cannot trap, under each rounding alone), named
 * "fpcr:<op>/<qualifiers>": the c column holds the FPCR the instruction ran
 * with, its status bits clear (the dynamic rows under each of the four modes,
 * the others under round toward plus infinity), the result column the FPCR
 * after it. Without /S, qemu would trap where these set invalid, division by
 * zero, overflow or underflow; the engine's rows without /S set what the /S
 * row of the same rounding and inexact detection sets. */
#define STATUS2(op, q) \
  FOP2(s_##op##_##q, #op "/" #q) FOP2(s_##op##_##q##c, #op "/" #q "c") \
  FOP2(s_##op##_##q##m, #op "/" #q "m") FOP2(s_##op##_##q##d, #op "/" #q "d")
#define STATUS1(op, q) \
  FOP1(s_##op##_##q, #op "/" #q) FOP1(s_##op##_##q##c, #op "/" #q "c") \
  FOP1(s_##op##_##q##m, #op "/" #q "m") FOP1(s_##op##_##q##d, #op "/" #q "d")
STATUS2(addt, su) STATUS2(addt, sui) STATUS2(subt, su) STATUS2(subt, sui)
STATUS2(mult, su) STATUS2(mult, sui) STATUS2(divt, su) STATUS2(divt, sui)
STATUS2(adds, su) STATUS2(adds, sui) STATUS2(subs, su) STATUS2(subs, sui)
STATUS2(muls, su) STATUS2(muls, sui) STATUS2(divs, su) STATUS2(divs, sui)
STATUS1(sqrtt, su) STATUS1(sqrtt, sui) STATUS1(cvtts, su) STATUS1(cvtts, sui)
STATUS1(cvttq, sv) STATUS1(cvttq, svi) STATUS1(cvtqt, sui) STATUS1(cvtqs, sui)
STATUS1(sqrts, su) STATUS1(sqrts, sui)
FOP1(s_cvtqt_, "cvtqt") FOP1(s_cvtqt_c, "cvtqt/c") FOP1(s_cvtqt_m, "cvtqt/m") FOP1(s_cvtqt_d, "cvtqt/d")
FOP1(s_cvtqs_, "cvtqs") FOP1(s_cvtqs_c, "cvtqs/c") FOP1(s_cvtqs_m, "cvtqs/m") FOP1(s_cvtqs_d, "cvtqs/d")
FOP2(s_cmpteq_su, "cmpteq/su") FOP2(s_cmptlt_su, "cmptlt/su") FOP2(s_cmptle_su, "cmptle/su")
FOP2(s_cmptun_su, "cmptun/su") FOP1(s_cvtst_s, "cvtst/s") FOP1(s_cvtql_sv, "cvtql/sv")

struct status { const char* name; op2 f; };
#define STATUS_ROWS(op, q) \
  {#op "/" #q, s_##op##_##q}, {#op "/" #q "c", s_##op##_##q##c}, \
  {#op "/" #q "m", s_##op##_##q##m}, {#op "/" #q "d", s_##op##_##q##d}
static const struct status doubleStatus[] = {
  STATUS_ROWS(addt, su), STATUS_ROWS(addt, sui), STATUS_ROWS(subt, su), STATUS_ROWS(subt, sui),
  STATUS_ROWS(mult, su), STATUS_ROWS(mult, sui), STATUS_ROWS(divt, su), STATUS_ROWS(divt, sui),
  {"cmpteq/su", s_cmpteq_su}, {"cmptlt/su", s_cmptlt_su}, {"cmptle/su", s_cmptle_su}, {"cmptun/su", s_cmptun_su},
};
static const struct status singleStatus[] = {
  STATUS_ROWS(adds, su), STATUS_ROWS(adds, sui), STATUS_ROWS(subs, su), STATUS_ROWS(subs, sui),
  STATUS_ROWS(muls, su), STATUS_ROWS(muls, sui), STATUS_ROWS(divs, su), STATUS_ROWS(divs, sui),
};
static const struct status fromDoubleStatus[] = {
  STATUS_ROWS(sqrtt, su), STATUS_ROWS(sqrtt, sui), STATUS_ROWS(cvtts, su), STATUS_ROWS(cvtts, sui),
  STATUS_ROWS(cvttq, sv), STATUS_ROWS(cvttq, svi),
};
static const struct status fromSingleStatus[] = {
  STATUS_ROWS(sqrts, su), STATUS_ROWS(sqrts, sui),
};
static const struct status fromQuadStatus[] = {
  {"cvtqt", s_cvtqt_}, {"cvtqt/c", s_cvtqt_c}, {"cvtqt/m", s_cvtqt_m}, {"cvtqt/d", s_cvtqt_d},
  {"cvtqs", s_cvtqs_}, {"cvtqs/c", s_cvtqs_c}, {"cvtqs/m", s_cvtqs_m}, {"cvtqs/d", s_cvtqs_d},
  STATUS_ROWS(cvtqt, sui), STATUS_ROWS(cvtqs, sui), {"cvtql/sv", s_cvtql_sv},
};

/* Operands that meet every exception: zeros, ones, a third, the extremes of
 * the normal and subnormal ranges, values whose products and quotients
 * overflow or underflow, infinities, a quiet and a signalling NaN, the
 * bounds of the conversion to a quadword. */
static const u64 statusEdges[] = {
  0x0000000000000000ul, 0x8000000000000000ul, 0x3ff0000000000000ul, 0xbff0000000000000ul,
  0x4008000000000000ul, 0x3fd5555555555555ul, 0x3ca0000000000000ul, 0x3fe0000000000001ul,
  0x7fefffffffffffffull, 0xffefffffffffffffull, 0x0010000000000000ul, 0x8010000000000000ul,
  0x000ffffffffffffful, 0x0000000000000001ul, 0x3ff0000000000001ul, 0x3fefffffffffffffull,
  0x7e70000000000000ul, 0x0170000000000000ul, 0x7ff0000000000000ul, 0xfff0000000000000ul,
  0x7ff8000000000000ul, 0x7ff4000000000001ul, 0x43e0000000000000ul, 0xc3e0000000000001ul,
  0x4004000000000000ul,
};
static const uint32_t singleStatusEdges[] = {
  0x00000000, 0x80000000, 0x3f800000, 0xbf800000, 0x40400000, 0x3eaaaaab, 0x33800000, 0x3f800001,
  0x7f7fffff, 0xff7fffff, 0x00800000, 0x80800000, 0x007fffff, 0x00000001, 0x5f800000, 0x1f800000,
  0x7f800000, 0xff800000, 0x7fc00000, 0x7fa00000, 0x3f000001,
};
_Static_assert(NSEDGE <= SINGLE_TABLE_MAX && COUNT(singleStatusEdges) <= SINGLE_TABLE_MAX, "a single table too long");

/* Runs each row on the first n operand pairs, from clear status bits. */
static void statusRows(const struct status* rows, unsigned count, long n) {
  static char name[40];
  const u64 clear = fpcr0 & ~(0x3ful << 52) & ~(1ul << 63); /* no status, no summary bit */
  unsigned i;
  long k;
  int mode, j;
  for (i = 0; i < count; i++) {
    const char* r = rows[i].name;
    int dynamic;
    for (j = 0; r[j]; j++) name[5 + j] = r[j];
    name[5 + j] = 0;
    name[0] = 'f'; name[1] = 'p'; name[2] = 'c'; name[3] = 'r'; name[4] = ':';
    dynamic = j > 0 && r[j - 1] == 'd';
    for (mode = dynamic ? 0 : 3; mode <= 3; mode++) {
      const u64 before = (clear & ~(3ul << 58)) | ((u64)mode << 58);
      for (k = 0; k < n; k++) {
        u64 after;
        setfpcr(before);
        rows[i].f(pa[k], pb[k]);
        after = getfpcr();
        line(name, pa[k], pb[k], before, after);
      }
    }
  }
  setfpcr(fpcr0);
}

static void statusRowsOfAll(void) {
  long n;
  unsigned i;
  statusRows(doubleStatus, COUNT(doubleStatus), pairsOf(statusEdges, COUNT(statusEdges), NRANDOM / 4));
  statusRows(singleStatus, COUNT(singleStatus), singlePairsOf(singleStatusEdges, COUNT(singleStatusEdges), NRANDOM / 4));
  n = oneOperand(statusEdges, COUNT(statusEdges), randomFp);
  for (i = 0; i < NTOSINGLE; i++) { pa[n] = 0; pb[n] = toSingleEdges[i]; n++; }
  for (i = 0; i < COUNT(toQuadTies); i++) { pa[n] = 0; pb[n] = toQuadTies[i]; n++; }
  statusRows(fromDoubleStatus, COUNT(fromDoubleStatus), n);
  n = oneOperand(toDoubleTies, COUNT(toDoubleTies), randomQuad);
  for (i = 0; i < NQUAD; i++) { pa[n] = 0; pb[n] = quadEdges[i]; n++; pa[n] = 0; pb[n] = -quadEdges[i]; n++; }
  for (i = 0; i < NEDGE; i++) { pa[n] = 0; pb[n] = intEdges[i]; n++; }
  statusRows(fromQuadStatus, COUNT(fromQuadStatus), n);
  statusRows(fromSingleStatus, COUNT(fromSingleStatus), singleOneOperand(singleStatusEdges, COUNT(singleStatusEdges)));
  /* cvtst widens a single. */
  for (n = 0; n < (long)COUNT(singleStatusEdges); n++) { pa[n] = 0; pb[n] = sexpand(singleStatusEdges[n]); }
  {
    static const struct status widen[] = {{"cvtst/s", s_cvtst_s}};
    statusRows(widen, 1, n);
  }
}

/* A value whose truncation lies inside the signed 64-bit range (the only
 * operands on which the chopped conversion to an integer is defined without
 * an invalid-operation exception). */
static int convertible(u64 x) {
  u64 e = (x >> 52) & 0x7ff;
  return e < 0x43e;
}

int main(void) {
  long n, k;
  unsigned i;

  fpcr0 = getfpcr();

  n = intPairs();
  for (i = 0; i < COUNT(intOps2); i++)
    for (k = 0; k < n; k++) line(intOps2[i].name, pa[k], pb[k], 0, intOps2[i].f(pa[k], pb[k]));
  for (i = 0; i < COUNT(intOps3); i++)
    for (k = 0; k < n; k++) line(intOps3[i].name, pa[k], pb[k], pc[k], intOps3[i].f(pa[k], pb[k], pc[k]));

  n = fpPairs();
  for (i = 0; i < COUNT(fpOps2); i++)
    for (k = 0; k < n; k++) line(fpOps2[i].name, pa[k], pb[k], 0, fpOps2[i].f(pa[k], pb[k]));
  for (i = 0; i < COUNT(fpOps3); i++)
    for (k = 0; k < n; k++) line(fpOps3[i].name, pa[k], pb[k], pc[k], fpOps3[i].f(pa[k], pb[k], pc[k]));
  /* One-operand operations: the operand is b. */
  for (k = 0; k < n; k++) {
    u64 b = pb[k];
    line("sqrtt", 0, b, 0, f_sqrtt(0, b));
    line("itoft", 0, b, 0, f_itoft(0, b));
    line("itofs", 0, b, 0, f_itofs(0, b));
    line("ftoit", 0, b, 0, f_ftoit(0, b));
    line("ftois", 0, b, 0, f_ftois(0, b));
    line("cvtlq", 0, b, 0, f_cvtlq(0, b));
    if (convertible(b)) line("cvttq", 0, b, 0, f_cvttq(0, b));
  }
  /* The conversion to single of every operand, and of the ties and ranges. */
  for (k = 0; k < n; k++) line("cvtts", 0, pb[k], 0, f_cvtts(0, pb[k]));
  for (i = 0; i < NTOSINGLE; i++) {
    line("cvtts", 0, toSingleEdges[i], 0, f_cvtts(0, toSingleEdges[i]));
    line("cvtts", 0, toSingleEdges[i] ^ 0x8000000000000000ul, 0,
         f_cvtts(0, toSingleEdges[i] ^ 0x8000000000000000ul));
  }

  /* Single precision on the register values of singles. */
  n = sPairs();
  for (i = 0; i < COUNT(sOps2); i++)
    for (k = 0; k < n; k++) line(sOps2[i].name, pa[k], pb[k], 0, sOps2[i].f(pa[k], pb[k]));
  for (k = 0; k < n; k++) line("cvtst", 0, pb[k], 0, f_cvtst(0, pb[k]));

  /* Integer operands for the conversions from a quadword. */
  n = intPairs();
  for (k = 0; k < n; k++) line("cvtqt", 0, pb[k], 0, f_cvtqt(0, pb[k]));
  for (k = 0; k < n; k++) line("cvtqs", 0, pb[k], 0, f_cvtqs(0, pb[k]));
  for (i = 0; i < NQUAD; i++) {
    line("cvtqs", 0, quadEdges[i], 0, f_cvtqs(0, quadEdges[i]));
    line("cvtqs", 0, -quadEdges[i], 0, f_cvtqs(0, -quadEdges[i]));
  }
  mviRows();
  roundedRows();
  statusRowsOfAll();
  puts_("end\n");
  flush();
  return 0;
}
