// Includes the middle library only, though its links also name the low one.
#include "mid/Mid.h"
int Top() { return Mid() + 1; }
