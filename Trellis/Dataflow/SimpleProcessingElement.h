#pragma once
// The processing element of the base model: it counts each firing of
// invocation set 0 as one executed instruction (with strict accounting off,
// every firing). The functional and detailed elements derive from it.
#include <string>

#include "Trellis/Dataflow/AbstractProcessingElement.h"

class SimpleProcessingElement : public AbstractProcessingElement {
 public:
  SimpleProcessingElement(Component* parent, const std::string& name);
  ~SimpleProcessingElement() override;

  void RecordInstructionExecution(const Fireable::Ref& f, long application) override;
};
