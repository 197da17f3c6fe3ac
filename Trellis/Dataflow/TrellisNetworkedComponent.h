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
#include "Core/Domain.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Util/ClassInfo.h"
#include "Util/Location.h"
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
  virtual Location GetLocation(const TrellisMessageConstRef& m);
  virtual Location GetLocation() const;
  // The component's short name.
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  bool DoStartCycle() override;
  bool DoReceive(std::vector<MessageConstRef>* messages) override;
  bool DoEndCycle() override;

  // Delivers a token message (never a buffered one) with the effect of
  // ReceiveMessage and then this class's receive phase: straight into
  // receivedMessages, with the request for the next cycle, where the domain
  // allows it (Domain::HandOverNow), else through ReceiveMessage. Only for
  // a component that has this class's receive phase and ClockedComponent's
  // ReceiveMessage (takesDeliveriesAtOnce says so).
  void TakeDelivery(TrellisMessageConstRef&& m) {
    switch (GetDomain()->HandOverNow(this)) {
      case Domain::HandOver::First:
        receivedMessages.emplace_back(std::move(m));
        GetDomain()->ScheduleNextCycleUntraced(this);
        return;
      case Domain::HandOver::Again:
        receivedMessages.emplace_back(std::move(m));
        return;
      case Domain::HandOver::Queue:
        ClockedComponent::ReceiveMessage(MessageConstRef(std::move(m)));
        return;
    }
  }

  // Set (by whoever builds the component) when neither DoReceive nor
  // ReceiveMessage is replaced below this class, so that TakeDelivery may
  // stand for them.
  bool takesDeliveriesAtOnce;
  bool autoAcceptMessages;
  AbstractInterconnect* orb;
  Location location;
  MessageQueue receivedMessages;
};
