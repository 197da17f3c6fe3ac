// The handler that ends the run when memory runs out.
#include <cstdlib>

#include "Simulators/SimulatorMain.h"
#include "Util/Regression.h"

// The allocator could not satisfy a request: the verdict says why (on the
// verdict channel, so also in regression mode) and the run ends.
void fxNewHandler() {
  Regression::Fail("OUT OF MEMORY");
  Regression::PrintSuccess();
  exit(1);
}
