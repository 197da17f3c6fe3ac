// The osprey main module: the detailed simulator.
#include "Simulators/SimulatorMain.h"
#include "Simulators/StandInSimulators.h"
#include "Util/Flavour.h"

SimpleSimulator* NewSimulator(OptionSet options, const char* name) {
  return new StandInOspreySimulator(options, name);
}
