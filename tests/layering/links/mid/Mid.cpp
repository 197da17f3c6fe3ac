// Calls the low library without including its header.
#include "mid/Mid.h"
int Low();
int Mid() { return Low() + 1; }
