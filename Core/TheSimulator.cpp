// The definitions of TheSimulator.h. The run's simulator, for code that
// needs the current cycle without a path to the root of its component tree.
#include "Core/TheSimulator.h"

namespace Osprey {
Domain* theSimulator = nullptr;
}
