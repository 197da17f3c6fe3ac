/* Runs until it is stopped: says so, then loops for ever. */
#include "tlib.h"

int main(int argc, char **argv, char **envp)
{
    volatile unsigned long n = 0;
    (void)argc;
    (void)argv;
    (void)envp;
    puts("spinning");
    for (;;)
        n++;
    return 0;
}
