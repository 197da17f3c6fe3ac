// The definitions of FluxionReadFailure.h. How a bad Fluxion binary ends the
// run.
#include "Trellis/Isa/FluxionReadFailure.h"

#include <cstdio>
#include <cstdlib>

#include "Util/SimOutput.h"

namespace {
FluxionFailureHandler handler = nullptr;
}

void SetFluxionReadFailureHandler(FluxionFailureHandler h) { handler = h; }

void FluxionReadFailure(const char* message) {
  if (handler) handler(message);
  SIM_CRASH("%s", message);
}

void FluxionFailToStderr(const char* message) {
  std::fputs(message, stderr);
  std::fflush(stderr);
  std::exit(1);
}
