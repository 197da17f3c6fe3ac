/* The smallest application: it returns at once (start-up benchmark). */
#include "tlib.h"

int main(void)
{
    return 0;
}
