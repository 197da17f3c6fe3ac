// The osprey main module: the detailed simulator.
#include "Simulators/SimulatorMain.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Util/Flavour.h"

SimpleSimulator* NewSimulator(OptionSet options, const char* name) {
  Flavour::Set(Flavour::OSPREY);
  return new OspreySimulator(options, name);
}
