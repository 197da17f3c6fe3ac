/* Reaches __builtin_trap() after one line of output, unless given an
 * argument. */
#include "tlib.h"

int main(int argc, char **argv)
{
    (void)argv;
    printf("before the trap\n");
    if (argc < 2)
        __builtin_trap();
    printf("no trap\n");
    return 0;
}
