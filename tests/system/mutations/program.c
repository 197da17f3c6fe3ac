/* The Alpha program whose executable the mutation test damages. It turns the
 * engine's statistics on first (the simulators' private call 115), so that
 * the instruction limit bounds whatever a damaged copy does after that; then
 * a little of everything the loader and the engine meet: initialised and
 * zeroed data, a string in read-only data, a loop, a call through a
 * pointer, a division, formatted output. */
#include "tlib.h"

static long table[8] = {3, 1, 4, 1, 5, 9, 2, 6};
static long zeroed[16];
static const char greeting[] = "mutation base";

static long twice(long v) { return 2 * v; }
static long (*volatile through)(long) = twice;

int main(int argc, char **argv, char **envp)
{
    (void)envp;
    syscall3(115, 0, 0, 0, 0);
    long sum = 0;
    for (int i = 0; i < 8; i++) {
        zeroed[i] = through(table[i]);
        sum += zeroed[i];
    }
    printf("%s: argc %d, first %s\n", greeting, argc, argc > 0 ? argv[0] : "-");
    printf("sum %ld, ratio %ld\n", sum, sum / (argc + 1));
    return sum == 62 ? 0 : 1;
}
