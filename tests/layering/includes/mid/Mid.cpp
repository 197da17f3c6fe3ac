// A neighbour named without its folder.
#include "Mid.h"

int Mid() { return Low() + 1; }
