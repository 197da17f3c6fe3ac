/* Touches one byte of every 8 KB page of a 1 GB array, then prints a
 * checksum: under a host memory limit the memory image runs out. */
#include "tlib.h"

static char big[1L << 30];

int main(void)
{
    unsigned long sum = 0;
    for (unsigned long i = 0; i < sizeof big; i += 8192) big[i] = (char)(i >> 13);
    for (unsigned long i = 0; i < sizeof big; i += 8192) sum += (unsigned char)big[i];
    printf("sum %lu\n", sum);
    return 0;
}
