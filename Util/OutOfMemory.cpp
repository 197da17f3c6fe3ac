// The definitions of OutOfMemory.h: the one ending of a run that the host
// has no more memory for.
#include "Util/OutOfMemory.h"

#include <cstdlib>

#include "Util/Regression.h"

void EndRunOutOfMemory() {
  Regression::Fail("OUT OF MEMORY");
  Regression::PrintSuccess();
  std::exit(1);
}
