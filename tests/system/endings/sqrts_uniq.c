/* What the C library's code asks of the engine beyond the arithmetic it
 * compiles: sqrtf() as gcc emits it for ev6 and later (sqrts/su), under
 * each rounding qualifier, with the FPCR's status bits it sets; and the
 * thread pointer, kept by wruniq and read by rduniq. */
#include "tlib.h"

#define SQRTS(q)                                                              \
    static uint32_t sqrts_##q(uint32_t x)                                     \
    {                                                                         \
        float r, f;                                                           \
        __builtin_memcpy(&f, &x, 4);                                          \
        __asm__ volatile(".arch ev6\n\tsqrts/" #q " %1,%0" : "=f"(r) : "f"(f)); \
        __builtin_memcpy(&x, &r, 4);                                          \
        return x;                                                             \
    }
SQRTS(su) SQRTS(suc) SQRTS(sum) SQRTS(sud) SQRTS(sui) SQRTS(suic)

static unsigned long fpcr(void)
{
    double d;
    unsigned long u;
    __asm__ volatile("excb\n\tmf_fpcr %0\n\texcb" : "=f"(d));
    __builtin_memcpy(&u, &d, 8);
    return u;
}
static void set_fpcr(unsigned long u)
{
    double d;
    __builtin_memcpy(&d, &u, 8);
    __asm__ volatile("excb\n\tmt_fpcr %0\n\texcb" : : "f"(d));
}
/* The status bits (invalid, division by zero, overflow, underflow, inexact). */
static unsigned long status(void) { return (fpcr() >> 52) & 0x1f; }

int main(void)
{
    /* The dynamic row runs under each of the FPCR's modes, the others under
     * round toward plus infinity, which none of them names. */
    static const struct {
        const char *name;
        uint32_t (*f)(uint32_t);
        int dynamic;
    } rows[] = {
        {"sqrts/su", sqrts_su, 0}, {"sqrts/suc", sqrts_suc, 0}, {"sqrts/sum", sqrts_sum, 0},
        {"sqrts/sud", sqrts_sud, 1}, {"sqrts/sui", sqrts_sui, 0}, {"sqrts/suic", sqrts_suic, 0},
    };
    /* 4, 2 and 5 (whose roots round down and up to nearest), 1 + ulp, -1, the smallest subnormal. */
    static const uint32_t operands[] = {0x40800000, 0x40000000, 0x40a00000, 0x3f800001, 0xbf800000, 0x00000001};
    const unsigned long start = fpcr() & ~(0x3ful << 52) & ~(1ul << 63);
    unsigned i, j, mode;
    unsigned long value;
    for (i = 0; i < sizeof rows / sizeof rows[0]; i++)
        for (j = 0; j < sizeof operands / sizeof operands[0]; j++)
            for (mode = 0; mode < 4; mode++) {
                uint32_t r;
                if (!rows[i].dynamic && mode != 3) continue;
                set_fpcr((start & ~(3ul << 58)) | ((unsigned long)mode << 58));
                r = rows[i].f(operands[j]);
                if ((r & 0x7f800000) == 0x7f800000 && (r & 0x7fffff)) r = 0x7fc00000; /* any NaN */
                printf("%-10s mode %u of %08x: %08x, status %02lx\n", rows[i].name, mode, operands[j], r, status());
            }
    set_fpcr(start);
    /* wruniq keeps a0, rduniq returns it in v0 (0 before any wruniq). */
    {
        register unsigned long v0 __asm__("$0") = 7;
        register unsigned long a0 __asm__("$16");
        __asm__ volatile("call_pal 0x9e" : "+r"(v0) : : "memory");
        printf("rduniq before wruniq: %lu\n", v0);
        a0 = 42;
        __asm__ volatile("call_pal 0x9f" : : "r"(a0) : "memory");
        v0 = 7;
        __asm__ volatile("call_pal 0x9e" : "+r"(v0) : : "memory");
        value = v0;
    }
    printf("rduniq after wruniq 42: %lu\n", value);
    return 0;
}
