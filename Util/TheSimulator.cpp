/*
 * Defines the shared simulator pointer, null until something assigns it.
 */
#include "Util/TheSimulator.h"

namespace Osprey {
SimpleSimulator* theSimulator = nullptr;
}
