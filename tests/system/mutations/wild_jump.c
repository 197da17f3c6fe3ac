/* Says so, then calls a function where the program has nothing: a machine
 * ends it with SIGSEGV at the call's target. */
#include "tlib.h"

int main(void)
{
    void (*volatile nowhere)(void) = (void (*)(void))0x7000000000ul;
    puts("jumping");
    nowhere();
    puts("came back");
    return 0;
}
