/* Divides 7 by its argument count less one: without arguments, an integer
 * division by zero, which the library helper (__divq) reports with a
 * gentrap. What it printed before stays printed. */
#include "tlib.h"

__attribute__((noinline)) static long divide(long a, long b) { return a / b; }

int main(int argc, char **argv)
{
    (void)argv;
    printf("dividing 7 by %d\n", argc - 1);
    printf("quotient %ld\n", divide(7, argc - 1));
    return 0;
}
