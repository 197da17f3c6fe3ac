/* Raises the division-by-zero exception through the C library, with its trap
 * enabled unless the program is given an argument: the operating system then
 * ends the program with SIGFPE at the raising system call. What it printed
 * before stays printed. Linked with the cross compiler's libm. */
#include "tlib.h"

int feenableexcept(int);
int feraiseexcept(int);
int fetestexcept(int);
#define FE_DIVBYZERO (1 << 18)

int main(int argc, char **argv)
{
    (void)argv;
    if (argc == 1) feenableexcept(FE_DIVBYZERO);
    printf("raising division by zero, trap %s\n", argc == 1 ? "enabled" : "disabled");
    feraiseexcept(FE_DIVBYZERO);
    printf("raised, flags %06x\n", fetestexcept(FE_DIVBYZERO));
    return 0;
}
