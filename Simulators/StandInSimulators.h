#pragma once
// TEMPORARY STAND-IN for osprey's simulator, replaced when the detailed
// simulator lands. It declares the option that the detailed simulator reads at
// this level and builds no machine.

#include <string>

#include "Trellis/Driver/SimpleSimulator.h"

// osprey's simulator.
class StandInOspreySimulator : public SimpleSimulator {
 public:
  StandInOspreySimulator(OptionSet& options, const std::string& name);
  // Reads the coherence mode, then the base set-up.
  bool Initialize() override;

 private:
  std::string coherenceMode;
};
