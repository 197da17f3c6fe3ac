// The bottom library is reached through the middle one.
#include "low/Low.h"
#include "mid/Mid.h"
#include "top/Top.h"

int Top() { return Mid() + Low(); }
