// The osprey main module: the detailed simulator.
#include "Simulators/SimulatorMain.h"
#include "Trellis/Osprey/MachineHeap.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Util/Flavour.h"

namespace {
// The heap is prepared for the machine before any other static object is
// built, so that the blocks of the start-up land in the prepared stretch too;
// the program's data is mapped at the same time.
struct MachineHeap {
  MachineHeap() {
    MapProgramCode();
    MapProgramData();
    PrepareHeapForTheMachine();
  }
};
MachineHeap machineHeap __attribute__((init_priority(101)));
}  // namespace

SimpleSimulator* NewSimulator(OptionSet options, const char* name) {
  Flavour::Set(Flavour::OSPREY);
  return new OspreySimulator(options, name);
}
