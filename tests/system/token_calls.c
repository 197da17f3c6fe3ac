/* An Alpha program whose shuffle is replaced by a dataflow function in
 * which token-ordered loads and stores, ordered by their tokens alone, do
 * what the C code does in program order. main prints the results and the
 * memory the calls left behind; glider must print what qemu-alpha prints. */
#include "tlib.h"

long cells[8];

__attribute__((noipa)) long shuffle(long *p, long v)
{
    long a = p[0];
    p[0] = v;
    long b = p[1];
    p[1] = a + b;
    ((unsigned char *)p)[9] = (unsigned char)v;
    return p[1] + p[0];
}

int main(void)
{
    for (int i = 0; i < 8; i++)
        cells[i] = i * 1000 + 7;
    long r = 0;
    for (int k = 0; k < 4; k++) {
        r = shuffle(cells + k, r - 3 * k - 0x1234567);
        printf("shuffle %d = %ld\n", k, r);
    }
    for (int i = 0; i < 8; i++)
        printf("cells[%d] = %ld\n", i, cells[i]);
    return 0;
}
