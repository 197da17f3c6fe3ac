#include "Core/TheSimulator.h"

namespace Osprey {
Domain* theSimulator = nullptr;
}
