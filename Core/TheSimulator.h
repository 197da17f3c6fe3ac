#pragma once
// The run's simulator, for code that needs the current cycle without a path
// to the root of its component tree. The program entry sets it once, right
// after the simulator is built; it is null before that (and in unit tests
// that build no simulator).

class Domain;

namespace Osprey {
extern Domain* theSimulator;
}
