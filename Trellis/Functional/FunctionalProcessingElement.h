#pragma once
// glider's processing element: the base element unchanged (it fires every
// ready invocation in the cycle after its tokens arrived, with no limit),
// holding the instances of one static instruction.
#include <string>

#include "Trellis/Dataflow/SimpleProcessingElement.h"

class InstructionState;

class FunctionalProcessingElement : public SimpleProcessingElement {
 public:
  FunctionalProcessingElement(Component* parent, const std::string& name);
  ~FunctionalProcessingElement() override;

  // Holds the instance from now on and makes this its current element.
  void AddInstruction(InstructionState* instance);
};
