// The definitions of FunctionalProcessingElement.h. glider's processing
// element.
#include "Trellis/Functional/FunctionalProcessingElement.h"

#include "Trellis/Dataflow/InstructionState.h"
#include "Util/Assert.h"

FunctionalProcessingElement::FunctionalProcessingElement(Component* parent, const std::string& name)
    : SimpleProcessingElement(parent, name) {}

FunctionalProcessingElement::~FunctionalProcessingElement() {}

// The element keeps the pointer without owning it. A null instance fails the assertion; otherwise
// the instance is told that this element is now its current one.
void FunctionalProcessingElement::AddInstruction(InstructionState* instance) {
  TRELLIS_ASSERT(instance != nullptr);
  instructions.push_back(instance);
  instance->AttachToProcessingElement(this);
}
