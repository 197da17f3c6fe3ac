/* dup2 of a file onto descriptors 1, 0 and 9, as a program sends its own
 * output to a file: what each call answered (a negative number is the
 * error), printed once the saved standard output is back on 1. The line
 * written to descriptor 1 meanwhile is in d2.txt, which the program reads
 * back and leaves. */
#include "tlib.h"

int main(void)
{
    long onto[3];
    const int targets[3] = {1, 0, 9};
    const int saved = dup(1);
    const int file = open("d2.txt", O_RDWR | O_CREAT | O_TRUNC, 0644);
    char text[64];
    long n;
    int i;
    for (i = 0; i < 3; i++) {
        onto[i] = syscall3(90, file, targets[i], 0, 0);
        if (onto[i] < 0) onto[i] = -errno;
        if (i == 0) printf("written to descriptor 1\n");
    }
    syscall3(90, saved, 1, 0, 0);
    for (i = 0; i < 3; i++) printf("dup2 onto %d: %ld\n", targets[i], onto[i]);
    lseek(file, 0, 0);
    n = read(file, text, sizeof text - 1);
    text[n < 0 ? 0 : n] = 0;
    printf("d2.txt: %s", text);
    return 0;
}
