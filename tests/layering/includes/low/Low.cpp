// Runs up the layers: the one forbidden include of the fixture.
#include "low/Low.h"
#include "top/Top.h"

int Low() { return 1; }
