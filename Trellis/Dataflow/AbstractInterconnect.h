#pragma once
// The clocked-component base of every interconnect (the detailed machine's
// and the functional machine's). A networked component sends a message by
// handing it to its interconnect's ReceiveMessage, which each interconnect
// replaces with its own delivery; a token message may also come through
// SendToken, which an interconnect may replace to spare the conversions.
#include <string>
#include <utility>

#include "Core/ClockedComponent.h"
#include "Trellis/Dataflow/TrellisMessage.h"

class AbstractInterconnect : public ClockedComponent {
 public:
  AbstractInterconnect(Component* parent, const std::string& name) : ClockedComponent(parent, name) {}
  ~AbstractInterconnect() override {}

  virtual void Reset() {}
  // The same as ReceiveMessage for a token message.
  virtual void SendToken(TrellisMessageConstRef&& m) { ReceiveMessage(MessageConstRef(std::move(m))); }
};
