#pragma once
// The base of every clocked component that sits at a grid location and
// exchanges token messages through an interconnect. Its receive phase accepts
// every delivered message into receivedMessages and schedules the component
// for the next cycle, so what arrives in cycle N is handled in the start
// phase of cycle N+1.
#include <list>
#include <string>
#include <vector>

#include "Core/ClockedComponent.h"
#include "Trellis/Dataflow/Location.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Util/ClassInfo.h"
#include "Util/Printable.h"

class AbstractInterconnect;

class TrellisNetworkedComponent : public ClockedComponent, public ClassInfo, public Printable {
 public:
  // A vector, so that its storage is kept from cycle to cycle; walk it by
  // index where it can grow during the walk.
  typedef std::vector<MessageConstRef> MessageQueue;

  TrellisNetworkedComponent(Component* parent, const std::string& name);
  ~TrellisNetworkedComponent() override;

  // Where the component handles the given message; the base ignores it.
  virtual Location GetLocation(TrellisMessageConstRef m);
  virtual Location GetLocation() const;
  // The component's short name.
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  bool DoStartCycle() override;
  bool DoReceive(std::vector<MessageConstRef>* messages) override;
  bool DoEndCycle() override;

  bool autoAcceptMessages;
  AbstractInterconnect* orb;
  Location location;
  MessageQueue receivedMessages;
};
