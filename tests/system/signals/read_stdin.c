/* Says that it reads, then reads its standard input to the end and says how
 * many bytes came. */
#include "tlib.h"

int main(int argc, char **argv, char **envp)
{
    char buffer[64];
    long total = 0;
    ssize_t n;
    (void)argc;
    (void)argv;
    (void)envp;
    puts("reading");
    while ((n = read(0, buffer, sizeof buffer)) > 0)
        total += n;
    printf("read %ld bytes, last answer %ld\n", total, (long)n);
    return 0;
}
