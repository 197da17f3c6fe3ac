/* Floating-point register operations one by one, written out in assembly:
 * sign copies, conditional moves, branches, moves between the register
 * files and the longword conversions, over a table of bit patterns. */
#include "tlib.h"

static int failures;

static void check(const char *what, uint64_t got, uint64_t want)
{
    if (got != want) {
        printf("FAILED %s: %016lx, want %016lx\n", what, got, want);
        failures++;
    }
}

/* Moves through memory, so that nothing here depends on itoft/ftoit. */
static double to_fp(uint64_t v) { return bits_double(v); }
static uint64_t from_fp(double d) { return double_bits(d); }

#define FOP(name)                                                          \
    static uint64_t op_##name(uint64_t a, uint64_t b)                      \
    {                                                                      \
        double r;                                                          \
        __asm__(#name " %1,%2,%0" : "=f"(r) : "f"(to_fp(a)), "f"(to_fp(b))); \
        return from_fp(r);                                                 \
    }
#define FCMOV(name)                                                        \
    static uint64_t op_##name(uint64_t a, uint64_t b)                      \
    {                                                                      \
        double r = to_fp(0x5a5a5a5a5a5a5a5aULL);                           \
        __asm__(#name " %1,%2,%0" : "+f"(r) : "f"(to_fp(a)), "f"(to_fp(b))); \
        return from_fp(r);                                                 \
    }
/* Floating branches: 1 when taken. */
#define FBR(name)                                                          \
    static uint64_t op_##name(uint64_t a, uint64_t b)                      \
    {                                                                      \
        uint64_t taken;                                                    \
        (void)b;                                                           \
        __asm__(#name " %1,1f\n\t"                                         \
                "mov 0,%0\n\t"                                             \
                "br 2f\n"                                                  \
                "1:\tmov 1,%0\n"                                           \
                "2:"                                                       \
                : "=&r"(taken) : "f"(to_fp(a)));                           \
        return taken;                                                      \
    }

FOP(cpys) FOP(cpysn) FOP(cpyse)
FCMOV(fcmoveq) FCMOV(fcmovne) FCMOV(fcmovlt) FCMOV(fcmovge) FCMOV(fcmovle) FCMOV(fcmovgt)
FBR(fbeq) FBR(fbne) FBR(fblt) FBR(fbge) FBR(fble) FBR(fbgt)

struct op {
    const char *name;
    uint64_t (*fn)(uint64_t, uint64_t);
};
#define E(name) {#name, op_##name}
static const struct op ops[] = {
    E(cpys), E(cpysn), E(cpyse),
    E(fcmoveq), E(fcmovne), E(fcmovlt), E(fcmovge), E(fcmovle), E(fcmovgt),
    E(fbeq), E(fbne), E(fblt), E(fbge), E(fble), E(fbgt),
};

static const uint64_t values[] = {
    0x0000000000000000, 0x8000000000000000, 0x3ff0000000000000, 0xbff0000000000000,
    0x0000000000000001, 0x800fffffffffffff, 0x7ff0000000000000, 0xfff0000000000000,
    0x7ff8000000000000, 0x400921fb54442d18, 0x0123456789abcdef, 0xfedcba9876543210,
};
#define NV ((int)(sizeof values / sizeof values[0]))

static uint64_t itoft_ftoit(uint64_t v)
{
    double f;
    uint64_t r;
    __asm__(".arch ev67\n\titoft %1,%0" : "=f"(f) : "r"(v));
    __asm__(".arch ev67\n\tftoit %1,%0" : "=r"(r) : "f"(f));
    return r;
}

/* A 32-bit integer through the FP registers: lds; cvtlq gives the integer
 * as a quadword, cvtql; sts stores its low longword. */
static int64_t through_cvtlq(int32_t v)
{
    double f, q;
    __asm__("lds %1,%2\n\tcvtlq %1,%0" : "=f"(q), "=&f"(f) : "m"(v));
    return (int64_t)from_fp(q);
}

static int32_t through_cvtql(int64_t v)
{
    int32_t out;
    double f;
    __asm__("cvtql %2,%1\n\tsts %1,%0" : "=m"(out), "=&f"(f) : "f"(to_fp((uint64_t)v)));
    return out;
}

int main(void)
{
    check("cpys", op_cpys(0x8000000000000000ULL, 0x3ff0000000000000ULL), 0xbff0000000000000ULL);
    check("cpysn", op_cpysn(0x8000000000000000ULL, 0xbff0000000000000ULL), 0x3ff0000000000000ULL);
    check("cpyse", op_cpyse(0xc000000000000000ULL, 0x3ff123456789abcdULL), 0xc00123456789abcdULL);
    check("fbeq -0", op_fbeq(0x8000000000000000ULL, 0), 1);
    check("fblt -0", op_fblt(0x8000000000000000ULL, 0), 0);
    check("fcmoveq -0", op_fcmoveq(0x8000000000000000ULL, 7), 7);

    for (unsigned k = 0; k < sizeof ops / sizeof ops[0]; k++) {
        printf("%s\n", ops[k].name);
        for (int i = 0; i < NV; i++) {
            printf(" %016lx:", values[i]);
            /* A branch looks at its one operand only. */
            int columns = ops[k].name[1] == 'b' ? 1 : NV;
            for (int j = 0; j < columns; j++)
                printf(" %lx", ops[k].fn(values[i], values[j]));
            printf("\n");
        }
    }

    for (int i = 0; i < NV; i++) {
        uint64_t r = itoft_ftoit(values[i]);
        printf("itoft/ftoit %016lx -> %016lx\n", values[i], r);
        check("itoft/ftoit", r, values[i]);
    }

    const int64_t longs[] = {0, 1, -1, 0x7fffffff, -0x80000000LL, 0x12345678, -0x12345678,
                             0x100000005LL, -0x7fffffff00000003LL};
    for (unsigned i = 0; i < sizeof longs / sizeof longs[0]; i++) {
        int32_t low = through_cvtql(longs[i]);
        int64_t back = through_cvtlq(low);
        printf("longword %016lx -> %08x -> %016lx\n", (uint64_t)longs[i], (uint32_t)low,
               (uint64_t)back);
        check("cvtql", (uint32_t)low, (uint32_t)longs[i]);
        check("cvtlq", (uint64_t)back, (uint64_t)(int64_t)(int32_t)longs[i]);
    }

    printf("%s\n", failures ? "SOME FAILED" : "all passed");
    return failures ? 1 : 0;
}
