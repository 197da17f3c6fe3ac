#include "Util/OutOfMemory.h"

#include <cstdlib>

#include "Util/Regression.h"

void EndRunOutOfMemory() {
  Regression::Fail("OUT OF MEMORY");
  Regression::PrintSuccess();
  std::exit(1);
}
