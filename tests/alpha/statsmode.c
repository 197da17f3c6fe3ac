/* The simulators' private call 115 turns on the Alpha engine's statistics;
 * what follows is counted. Other Alpha systems do not know the call and fail
 * it, so its result is not looked at. The work after it is a fixed loop,
 * many times longer than the start-up before the call. */
#include "tlib.h"

__attribute__((noinline)) static unsigned long mix(unsigned long h, unsigned long v)
{
    return (h ^ v) * 0x100000001b3ul;
}

int main(void)
{
    syscall3(115, 0, 0, 0, 0);
    unsigned long h = 0xcbf29ce484222325ul;
    unsigned long squares = 0;
    for (unsigned long i = 1; i <= 2000; i++) {
        squares += i * i;
        h = mix(h, i);
    }
    printf("sum of squares 1..2000 = %lu\n", squares);
    printf("hash = %lx\n", h);
    return squares == 2668667000ul ? 0 : 1;
}
