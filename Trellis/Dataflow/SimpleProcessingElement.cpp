// The definitions of SimpleProcessingElement.h. The processing element of
// the base model.
#include "Trellis/Dataflow/SimpleProcessingElement.h"

#include "Trellis/Dataflow/DataflowSimulator.h"

SimpleProcessingElement::SimpleProcessingElement(Component* parent, const std::string& name)
    : AbstractProcessingElement(parent, name) {}

SimpleProcessingElement::~SimpleProcessingElement() {}

void SimpleProcessingElement::RecordInstructionExecution(const Fireable::Ref& f, long application) {
  // A firing of any invocation set other than 0 is left uncounted only under strict accounting, so
  // there each dynamic instruction counts once; with strict accounting off, every firing is
  // counted.
  if (f->invocationSet != 0 && Simulator()->StrictInstructionAccounting()) return;
  Simulator()->RecordInstructionExecution(f->inst, application);
}
