/* A call-heavy floating-point Alpha program for measuring the engine's cost
 * per call and per floating-point operation, in the manner of the classic
 * synthetic benchmarks: small double-precision kernels (array updates,
 * a procedure with array and scalar parameters, conditional jumps, integer
 * index shuffles, trigonometric and standard functions of the cross
 * compiler's libm), most of them behind a call that the compiler may not
 * inline. About 190 million Alpha instructions and 8.7 million calls at
 * scale 1; an optional first argument multiplies the work. Prints one
 * checksum line per kernel, so that the engine's output can be compared with
 * qemu-alpha's. */
#include "tlib.h"

#include "fpmodules.h"

int main(int argc, char **argv, char **envp)
{
    (void)envp;
    const long n = 1000 * start_modules(argc, argv);
    show("identifiers", identifiers(120 * n));
    show("arrays", arrays(140 * n));
    printf("%-12s %ld\n", "jumps", jumps(345 * n));
    show("trigonometry", trigonometry(21 * n));
    show("procedures", procedures(930 * n));
    show("references", references(1000 * n));
    show("standard", standard(93 * n));
    return 0;
}
