// Includes the low library, which its links reach only through the middle one.
#include "low/Low.h"
#include "mid/Mid.h"
int Side() { return Low() + Mid(); }
