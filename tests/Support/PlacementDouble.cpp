/*
 * Gives the placement double osprey's instances: each new instruction state is made by the
 * recorder, with this double as both parent and simulator.
 */
#include "tests/Support/PlacementDouble.h"

namespace testsupport {

PlacementDouble::PlacementDouble(OptionSet options, const PlacementGeometry& g)
    : DriverDouble(std::move(options)), geometry(g) {}

PlacementDouble::~PlacementDouble() {}

InstructionState* PlacementDouble::NewInstructionState(Instruction* inst, long instanceNumber) {
  return NewHeldInstance(this, this, inst, instanceNumber);
}

}  // namespace testsupport
