/* An Alpha program whose add2 is replaced by a dataflow function: the
 * dataflow results come back to the Alpha side through indirect sends to
 * the program's output, and main prints what add2 returned. */
#include "tlib.h"

__attribute__((noipa)) long add2(long a, long b)
{
    return a + b;
}

int main(int argc, char **argv, char **envp)
{
    (void)argv;
    (void)envp;
    long r = add2(argc + 40, 2);
    printf("add2 = %ld\n", r);
    printf("again = %ld\n", add2(r, 100));
    return 0;
}
