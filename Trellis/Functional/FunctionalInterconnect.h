#pragma once
// glider's interconnect: every message handed to it reaches its destination
// within the call that sends it, in the same cycle. On the way it is
// profiled (when profiling is on), counted and traced, and an instruction
// instance that has no processing element yet joins the element of its
// instruction (column = asid, row = instruction id). A message for an
// instance whose element allows it is handed to that element at once where
// the cycle's order gives the same result (TakeDelivery).
#include <string>
#include <vector>

#include "Trellis/Dataflow/SimpleInterconnect.h"

class FunctionalSimulator;

class FunctionalInterconnect : public SimpleInterconnect {
 public:
  FunctionalInterconnect(Component* parent, const std::string& name);
  ~FunctionalInterconnect() override;

  // The message must be a token message; it is delivered at once.
  void ReceiveMessage(MessageConstRef m) override;
  void SendToken(TrellisMessageConstRef&& m) override { DeliverMessage(std::move(m)); }
  bool DoStartCycle() override;
  // Never entered: nothing is queued here.
  bool DoReceive(MessageVector* pending) override;
  bool DoEndCycle() override;
  void Reset() override;

  void DeliverMessage(TrellisMessageConstRef m);
  FunctionalSimulator* GetSimulator() const { return simulator; }

  FunctionalSimulator* simulator;

 private:
  void ProfileMessage(const TrellisMessageConstRef& m);
};
