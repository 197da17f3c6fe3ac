/* Changes its working directory to "sub" (made by the test) before it ends,
 * so that output files named relative to the start directory would land in
 * sub/ if the simulator resolved them after the change. */
#include "tlib.h"

#define SYS_chdir 12

int main(int argc, char **argv, char **envp)
{
    (void)argc;
    (void)argv;
    (void)envp;
    if (syscall3(SYS_chdir, (long)"sub", 0, 0, 0) != 0) {
        puts("chdir failed");
        return 1;
    }
    puts("moved");
    return 0;
}
