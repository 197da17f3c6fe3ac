/* Calls: deep and branching recursion, mutual recursion, many arguments
 * (some on the stack), calls through function pointers and variable
 * argument lists. */
#include "tlib.h"

static int failures;

static void check(const char *what, long got, long want)
{
    if (got != want) {
        printf("FAILED %s: %ld, want %ld\n", what, got, want);
        failures++;
    }
}

static long calls;

/* Plain double recursion, so the call count grows like the result: calls(n) = calls(n-1) +
   calls(n-2) + 1 with calls(0) = calls(1) = 1, giving 15 calls for n = 5. */
__attribute__((noinline)) long fib(long n)
{
    calls++;
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

__attribute__((noinline)) long ackermann(long m, long n)
{
    /* Counted on every entry, including the inner calls of the nested form below; main resets
       calls before each measured call. */
    calls++;
    if (m == 0)
        return n + 1;
    if (n == 0)
        return ackermann(m - 1, 1);
    /* The inner call must finish before the outer one starts, since its result becomes the outer's
       second argument; this is what makes the depth explode, e.g. ackermann(3, 5) = 253. */
    return ackermann(m - 1, ackermann(m, n - 1));
}

/* Forward declaration, because is_even calls is_odd before is_odd is defined. */
__attribute__((noinline)) int is_odd(unsigned n);
/* Each step subtracts one and switches function, so is_even(5000) nests 5000 calls deep and ends
   in is_even(0). */
__attribute__((noinline)) int is_even(unsigned n) { return n == 0 ? 1 : is_odd(n - 1); }
__attribute__((noinline)) int is_odd(unsigned n) { return n == 0 ? 0 : is_even(n - 1); }

/* Moves n-1 disks to the spare peg, one disk to the target, then n-1 from the spare; the count is
   2^n - 1, 65535 for n = 16. */
__attribute__((noinline)) long hanoi(int n, int from, int to, int via, long *checksum)
{
    if (n == 0)
        return 0;
    long moves = hanoi(n - 1, from, via, to, checksum);
    *checksum = *checksum * 3 + (from * 4 + to);
    return moves + 1 + hanoi(n - 1, via, to, from, checksum);
}

/* Ten arguments: the last four travel on the stack. */
__attribute__((noinline)) long many(long a, int b, long c, short d, long e, char f, long g,
                                    int h, long i, unsigned char j)
{
    /* Each argument has its own weight, so a value arriving in the wrong slot changes the sum;
       with 1..10 it is 1+4+...+100 = 385. */
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i + 10 * j;
}

/* Ten arguments again, with recursion, doubles mixed in. */
__attribute__((noinline)) double mixed(int depth, double x, long a, double y, long b, double z,
                                       long c, double w, long d, double v)
{
    if (depth == 0)
        return x + y + z + w + v + (double)(a + b + c + d);
    /* Every level rotates the doubles and the longs one place, so each register and stack slot
       holds a different value in each of the nine nested calls. */
    return mixed(depth - 1, y, b, z, c, w, d, v, a, x) * 0.5 + 1.0;
}

/* Reads count long arguments as decimal digits, most significant first: vsum(3, 1L, 2L, 3L) = 123;
   callers pass L literals because va_arg reads long. */
static long vsum(int count, ...)
{
    va_list ap;
    va_start(ap, count);
    long s = 0;
    for (int i = 0; i < count; i++)
        s = s * 10 + va_arg(ap, long);
    va_end(ap);
    return s;
}

typedef long (*binary)(long, long);
static long op_add(long a, long b) { return a + b; }
static long op_sub(long a, long b) { return a - b; }
static long op_mul(long a, long b) { return a * b; }
/* ackermann has the same signature as the operators, so operations[3](2, 3) calls it through the
   pointer and prints 9. */
binary operations[] = {op_add, op_sub, op_mul, ackermann};

static void quicksort(long *v, int lo, int hi)
{
    if (lo >= hi)
        return;
    /* Middle element as pivot; the scans below stop at any element equal to it, so neither can run
       past the range. */
    long pivot = v[(lo + hi) / 2];
    int i = lo, j = hi;
    while (i <= j) {
        while (v[i] < pivot)
            i++;
        while (v[j] > pivot)
            j--;
        if (i <= j) {
            long t = v[i];
            v[i] = v[j];
            v[j] = t;
            i++;
            j--;
        }
    }
    /* After partitioning j < i, lo..j holds values <= pivot and i..hi values >= pivot; both bounds
       are inclusive. */
    quicksort(v, lo, j);
    quicksort(v, i, hi);
}

static int count_queens(int n, int row, unsigned cols, unsigned d1, unsigned d2)
{
    if (row == n)
        return 1;
    int count = 0;
    for (int c = 0; c < n; c++) {
        /* cols marks used columns and d1, d2 the two diagonal directions; row+c spans 0..2n-2 and
           row-c+n spans 1..2n-1, so the masks hold up to n = 16. */
        unsigned a = 1u << c, b = 1u << (row + c), e = 1u << (row - c + n);
        if (!(cols & a) && !(d1 & b) && !(d2 & e))
            count += count_queens(n, row + 1, cols | a, d1 | b, d2 | e);
    }
    return count;
}

long data[200];

int main(void)
{
    for (long n = 0; n <= 25; n += 5) {
        calls = 0;
        long f = fib(n);
        printf("fib(%ld) = %ld in %ld calls\n", n, f, calls);
    }
    check("fib(25)", fib(25), 75025);

    for (long m = 0; m <= 3; m++)
        for (long n = 0; n <= 4; n++) {
            calls = 0;
            long a = ackermann(m, n);
            printf("ackermann(%ld, %ld) = %ld in %ld calls\n", m, n, a, calls);
        }
    check("ackermann(2, 3)", ackermann(2, 3), 9);
    check("ackermann(3, 5)", ackermann(3, 5), 253);

    printf("even(1001) %d odd(1001) %d even(5000) %d\n", is_even(1001), is_odd(1001),
           is_even(5000));

    long checksum = 0;
    long moves = hanoi(16, 1, 3, 2, &checksum);
    printf("hanoi(16) %ld moves checksum %016lx\n", moves, (uint64_t)checksum);
    check("hanoi", moves, 65535);

    long m1 = many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    long m2 = many(-1, -2, -3, -4, -5, -6, -7, -8, -9, 250);
    printf("many %ld %ld\n", m1, m2);
    check("many", m1, 385);
    double mx = mixed(9, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5);
    printf("mixed %016lx %f\n", double_bits(mx), mx);

    printf("vsum %ld %ld\n", vsum(3, 1L, 2L, 3L), vsum(9, 9L, 8L, 7L, 6L, 5L, 4L, 3L, 2L, 1L));
    check("vsum", vsum(9, 9L, 8L, 7L, 6L, 5L, 4L, 3L, 2L, 1L), 987654321);

    for (int i = 0; i < 4; i++)
        printf("operation %d: %ld\n", i, operations[i](2, 3));

    uint64_t s = 12345;
    for (int i = 0; i < 200; i++) {
        /* 64-bit linear congruential step from a fixed seed, so every run sorts the same data. */
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        /* s >> 33 keeps 31 bits; subtracting 2^30 centres them, so values lie in [-2^30, 2^30) and
           both signs get sorted. */
        data[i] = (long)(s >> 33) - (1L << 30);
    }
    quicksort(data, 0, 199);
    int sorted = 1;
    long sum = 0;
    for (int i = 0; i < 200; i++) {
        if (i && data[i - 1] > data[i])
            sorted = 0;
        /* Weighting each element by its position makes the sum depend on the order, not just on
           which values are present. */
        sum += data[i] * (i + 1);
    }
    printf("sorted %d first %ld last %ld weighted %ld\n", sorted, data[0], data[199], sum);
    check("sorted", sorted, 1);

    for (int n = 4; n <= 8; n++)
        printf("queens(%d) = %d\n", n, count_queens(n, 0, 0, 0, 0));
    check("queens(8)", count_queens(8, 0, 0, 0, 0), 92);

    printf("%s\n", failures ? "SOME FAILED" : "all passed");
    /* Nonzero exit status when any check failed. */
    return failures ? 1 : 0;
}
