// The handler that ends the run when memory runs out.
#include "Simulators/SimulatorMain.h"
#include "Util/OutOfMemory.h"

// The allocator could not satisfy a request: the verdict says why and the
// run ends.
void fxNewHandler() { EndRunOutOfMemory(); }
