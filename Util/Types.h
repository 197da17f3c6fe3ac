#pragma once
// The simulator's counting types: cycles and counters.
#include <cstdint>

// Simulated time and event counts: 64-bit unsigned; the first cycle of a run is 1.
using Cycle = uint64_t;
using Counter = uint64_t;
