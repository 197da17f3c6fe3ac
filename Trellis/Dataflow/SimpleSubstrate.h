#pragma once
// The substrate base of the simulators' machines; it adds nothing.
#include "Trellis/Dataflow/AbstractSubstrate.h"

class SimpleSubstrate : public AbstractSubstrate {
 public:
  explicit SimpleSubstrate(Component* parent) : AbstractSubstrate(parent) {}
  ~SimpleSubstrate() override {}
};
