/* Integer operate instructions one by one, written out in assembly, over a
 * table of operand values: among them the byte-manipulation, count and
 * sign-extension instructions that compiled C reaches seldom or never, with
 * every byte offset. */
#include "tlib.h"

#define OP2(name)                                                           \
    static uint64_t op_##name(uint64_t a, uint64_t b)                       \
    {                                                                       \
        uint64_t r;                                                         \
        __asm__(".arch ev67\n\t" #name " %1,%2,%0" : "=r"(r) : "r"(a), "r"(b)); \
        return r;                                                           \
    }
#define OP1(name)                                                           \
    static uint64_t op_##name(uint64_t a, uint64_t b)                       \
    {                                                                       \
        uint64_t r;                                                         \
        (void)a;                                                            \
        __asm__(".arch ev67\n\t" #name " %1,%0" : "=r"(r) : "r"(b));        \
        return r;                                                           \
    }
/* Conditional moves: the result starts as 0x5a5a... and takes b when a
 * satisfies the condition. */
#define CMOV(name)                                                          \
    static uint64_t op_##name(uint64_t a, uint64_t b)                       \
    {                                                                       \
        uint64_t r = 0x5a5a5a5a5a5a5a5aULL;                                 \
        __asm__(#name " %1,%2,%0" : "+r"(r) : "r"(a), "r"(b));              \
        return r;                                                           \
    }

OP2(addl) OP2(addq) OP2(subl) OP2(subq) OP2(s4addl) OP2(s4addq) OP2(s8addl) OP2(s8addq)
OP2(s4subl) OP2(s4subq) OP2(s8subl) OP2(s8subq) OP2(mull) OP2(mulq) OP2(umulh)
OP2(cmpeq) OP2(cmplt) OP2(cmple) OP2(cmpult) OP2(cmpule) OP2(cmpbge)
OP2(and) OP2(bic) OP2(bis) OP2(ornot) OP2(xor) OP2(eqv)
OP2(sll) OP2(srl) OP2(sra) OP2(zap) OP2(zapnot)
OP2(extbl) OP2(extwl) OP2(extll) OP2(extql) OP2(extwh) OP2(extlh) OP2(extqh)
OP2(insbl) OP2(inswl) OP2(insll) OP2(insql) OP2(inswh) OP2(inslh) OP2(insqh)
OP2(mskbl) OP2(mskwl) OP2(mskll) OP2(mskql) OP2(mskwh) OP2(msklh) OP2(mskqh)
OP1(sextb) OP1(sextw) OP1(ctpop) OP1(ctlz) OP1(cttz)
CMOV(cmoveq) CMOV(cmovne) CMOV(cmovlt) CMOV(cmovge) CMOV(cmovle) CMOV(cmovgt)
CMOV(cmovlbs) CMOV(cmovlbc)

struct op {
    const char *name;
    uint64_t (*fn)(uint64_t, uint64_t);
};
#define E(name) {#name, op_##name}
static const struct op ops[] = {
    E(addl), E(addq), E(subl), E(subq), E(s4addl), E(s4addq), E(s8addl), E(s8addq),
    E(s4subl), E(s4subq), E(s8subl), E(s8subq), E(mull), E(mulq), E(umulh),
    E(cmpeq), E(cmplt), E(cmple), E(cmpult), E(cmpule), E(cmpbge),
    E(and), E(bic), E(bis), E(ornot), E(xor), E(eqv),
    E(sll), E(srl), E(sra), E(zap), E(zapnot),
    E(sextb), E(sextw), E(ctpop), E(ctlz), E(cttz),
    E(cmoveq), E(cmovne), E(cmovlt), E(cmovge), E(cmovle), E(cmovgt), E(cmovlbs), E(cmovlbc),
};
/* The byte-manipulation group, applied with every byte offset 0..7 (and
 * offsets whose high bits must be ignored). */
static const struct op bytes[] = {
    E(extbl), E(extwl), E(extll), E(extql), E(extwh), E(extlh), E(extqh),
    E(insbl), E(inswl), E(insll), E(insql), E(inswh), E(inslh), E(insqh),
    E(mskbl), E(mskwl), E(mskll), E(mskql), E(mskwh), E(msklh), E(mskqh),
};

static const uint64_t values[] = {
    0, 1, 0x80, 0xff, 0x7fff, 0x8000, 0x7fffffff, 0x80000000, 0xffffffff,
    0x8000000000000000, 0x7fffffffffffffff, 0xffffffffffffffff,
    0x0123456789abcdef, 0xfedcba9876543210, 0x00ff00ff00ff00ff, 0x8040201008040201,
    0x00000000000000c5, 0x3f, 0x40, 0x1000000000000,
};
#define NV ((int)(sizeof values / sizeof values[0]))

static int failures;

static void check(const char *what, uint64_t got, uint64_t want)
{
    if (got != want) {
        printf("FAILED %s: %016lx, want %016lx\n", what, got, want);
        failures++;
    }
}

/* Operate instructions with an 8-bit literal instead of Rb. */
static void literals(uint64_t a)
{
    uint64_t r[8];
    __asm__("addq %1,255,%0" : "=r"(r[0]) : "r"(a));
    __asm__("subl %1,1,%0" : "=r"(r[1]) : "r"(a));
    __asm__("sll %1,63,%0" : "=r"(r[2]) : "r"(a));
    __asm__("sra %1,7,%0" : "=r"(r[3]) : "r"(a));
    __asm__("zapnot %1,0x0f,%0" : "=r"(r[4]) : "r"(a));
    __asm__("cmpbge %1,0x80,%0" : "=r"(r[5]) : "r"(a));
    __asm__("extwl %1,3,%0" : "=r"(r[6]) : "r"(a));
    __asm__("cmpult %1,200,%0" : "=r"(r[7]) : "r"(a));
    printf("lit %016lx:", a);
    for (int i = 0; i < 8; i++)
        printf(" %lx", r[i]);
    printf("\n");
}

int main(void)
{
    check("cmpbge 0 0", op_cmpbge(0, 0), 0xff);
    check("ctlz 0", op_ctlz(0, 0), 64);
    check("cttz 0", op_cttz(0, 0), 64);
    check("ctpop ~0", op_ctpop(0, ~0ULL), 64);
    check("sextb", op_sextb(0, 0x1280), 0xffffffffffffff80ULL);
    check("sextw", op_sextw(0, 0x17fff), 0x7fff);
    check("extqh 0", op_extqh(0x0123456789abcdefULL, 0), 0x0123456789abcdefULL);
    check("extwh 1", op_extwh(0x0123456789abcdefULL, 1), 0);
    check("extwl 7", op_extwl(0x0123456789abcdefULL, 7), 0x01);
    check("insqh 0", op_insqh(0x0123456789abcdefULL, 0), 0);
    check("mskqh 0", op_mskqh(0x0123456789abcdefULL, 0), 0x0123456789abcdefULL);
    check("zap", op_zap(0x0123456789abcdefULL, 0x81), 0x0023456789abcd00ULL);
    check("umulh", op_umulh(~0ULL, 2), 1);
    check("addl", op_addl(0x7fffffff, 1), 0xffffffff80000000ULL);

    for (unsigned k = 0; k < sizeof ops / sizeof ops[0]; k++) {
        printf("%s\n", ops[k].name);
        for (int i = 0; i < NV; i++) {
            printf(" %016lx:", values[i]);
            for (int j = 0; j < NV; j++)
                printf(" %lx", ops[k].fn(values[i], values[j]));
            printf("\n");
        }
    }

    const uint64_t operand[] = {0x0123456789abcdefULL, 0xfedcba9876543210ULL, 0x00000000000000ffULL};
    for (unsigned k = 0; k < sizeof bytes / sizeof bytes[0]; k++) {
        printf("%s", bytes[k].name);
        for (int v = 0; v < 3; v++)
            for (uint64_t off = 0; off < 8; off++)
                printf(" %lx", bytes[k].fn(operand[v], off));
        /* Only the low three bits of the offset count. */
        printf(" | %lx %lx\n", bytes[k].fn(operand[0], 0xfffffffffffffff9ULL),
               bytes[k].fn(operand[1], 0x100000000000000aULL));
    }

    for (int i = 0; i < NV; i++)
        literals(values[i]);

    printf("%s\n", failures ? "SOME FAILED" : "all passed");
    return failures ? 1 : 0;
}
