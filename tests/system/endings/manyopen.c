/* Prints what add2 returns (a dataflow function under the simulators), then
 * opens the null device until the host refuses, prints how many it opened
 * and why the next open failed, and fstat's answer for the first one. Then
 * it ends with every one of them still open, as its argument says: by
 * returning from main (none), at a trap ("trap") or spinning until the
 * run's limit stops it ("spin"); or it closes them first ("close").
 * add2 is called twice before the table fills: under the sanitizers a type
 * check met for the first time needs descriptors of the runtime's own, and
 * the frame of the last call, let go only after the program's end, is then
 * of a type already checked while there was room (the first call's). */
#include "tlib.h"

#define EMFILE 24
#define SYS_icarenow 115
#define MAX_OPEN 4096

__attribute__((noipa)) long add2(long a, long b)
{
    return a + b;
}

int main(int argc, char **argv, char **envp)
{
    static int opened[MAX_OPEN];
    static char status[128];
    const char *how = argc > 1 ? argv[1] : "";
    int n = 0, fd, k;
    (void)envp;
    printf("add2 = %ld\n", add2(add2(40, 2), 100));
    while (n < MAX_OPEN && (fd = open("/dev/null", O_RDONLY, 0)) >= 0) opened[n++] = fd;
    printf("opened %d, then %s\n", n, n < MAX_OPEN && errno == EMFILE ? "EMFILE" : "no refusal");
    printf("fstat of the first: %d\n", n > 0 ? fstat(opened[0], status) : -1);
    if (strcmp(how, "close") == 0) {
        for (k = 0; k < n; k++) close(opened[k]);
        printf("closed\n");
    } else if (strcmp(how, "trap") == 0) {
        __builtin_trap();
    } else if (strcmp(how, "spin") == 0) {
        /* The private call counts the Alpha instructions from here on. */
        syscall3(SYS_icarenow, 0, 0, 0, 0);
        for (;;) {
        }
    }
    return 0;
}
