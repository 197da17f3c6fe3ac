/* The smallest program that a finished run needs: one line out, status 0. */
#include "tlib.h"

int main(int argc, char **argv, char **envp)
{
    (void)argc;
    (void)argv;
    (void)envp;
    puts("hello");
    return 0;
}
