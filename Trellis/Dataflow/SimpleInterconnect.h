#pragma once
// The interconnect base of the simulators' machines: an interconnect that
// knows its substrate and may hold messages still to deliver.
#include <string>
#include <vector>

#include "Trellis/Dataflow/AbstractInterconnect.h"
#include "Trellis/Dataflow/SimpleSubstrate.h"
#include "Trellis/Dataflow/TrellisMessage.h"

class SimpleInterconnect : public AbstractInterconnect {
 public:
  SimpleInterconnect(Component* parent, const std::string& name)
      : AbstractInterconnect(parent, name), substrate(nullptr) {}
  ~SimpleInterconnect() override {}

  void SetSubstrate(SimpleSubstrate* s) { substrate = s; }

  SimpleSubstrate* substrate;
  std::vector<TrellisMessageConstRef> pendingMessages;
};
