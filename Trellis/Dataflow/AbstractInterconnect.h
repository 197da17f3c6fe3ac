#pragma once
// The clocked-component base of every interconnect (the detailed machine's
// and the functional machine's). A networked component sends a message by
// handing it to its interconnect's ReceiveMessage, which each interconnect
// replaces with its own delivery.
#include <string>

#include "Core/ClockedComponent.h"

class AbstractInterconnect : public ClockedComponent {
 public:
  AbstractInterconnect(Component* parent, const std::string& name) : ClockedComponent(parent, name) {}
  ~AbstractInterconnect() override {}

  virtual void Reset() {}
};
