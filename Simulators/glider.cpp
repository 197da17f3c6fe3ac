// The glider main module: the functional simulator.
#include "Simulators/SimulatorMain.h"
#include "Trellis/Functional/FunctionalSimulator.h"
#include "Util/Flavour.h"

namespace {
// The flavour is fixed before any other static object is built.
struct GliderFlavour {
  GliderFlavour() { Flavour::Set(Flavour::GLIDER); }
};
GliderFlavour gliderFlavour __attribute__((init_priority(101)));
}  // namespace

SimpleSimulator* NewSimulator(OptionSet options, const char* name) {
  Flavour::Set(Flavour::GLIDER);
  return new FunctionalSimulator(options, name);
}
