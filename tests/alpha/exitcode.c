/* exit from inside nested calls, with a status other than 0; nothing after
 * it runs. */
#include "tlib.h"

__attribute__((noinline)) static void leave(int depth, int status)
{
    if (depth < 0)
        return;
    if (depth == 0) {
        printf("leaving with %d\n", status);
        exit(status);
    }
    leave(depth - 1, status + 1);
    printf("not reached\n");
}

int main(void)
{
    puts("before");
    leave(5, 37);
    puts("not reached either");
    return 0;
}
