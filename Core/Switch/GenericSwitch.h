#pragma once
// The base of a router: takes the messages of its registered clocked input
// ports, asks the subclass for an output port and a target for each, hands
// over every message that can go and rejects the others, so that their
// senders send them again. It counts (and, when asked, keeps) the messages
// inside it and keeps a moving window of its rejections per cycle.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/ClockedComponent.h"
#include "Core/InputPort.h"
#include "Core/MessageCompareByID.h"
#include "Core/OutputPort.h"
#include "Core/Switch/MovingAverage.h"
#include "Util/Types.h"

class GenericSwitch : public ClockedComponent {
 public:
  typedef std::set<MessageConstRef, MessageCompareByID> ResidentSet;

  GenericSwitch(Component* parent, bool allowDirectReceive, const std::string& name);
  ~GenericSwitch() override;

  // Whether the switch lets m go from in to out in this cycle.
  virtual bool CanRoute(const MessageConstRef& m, InputPort* in, OutputPort* out) = 0;
  // The output port for the unwrapped message m that came in through in
  // (null for a direct delivery) and the component that port delivers it to.
  virtual std::pair<OutputPort*, Component*> GetOutputPortAndTarget(InputPort* in, const MessageConstRef& m) = 0;
  virtual void RecordMessageArrival(const MessageConstRef& m);
  virtual void RecordMessageRejection(const MessageConstRef& m);

  // Direct delivery, routed at once in the sender's phase.
  void ReceiveMessage(MessageConstRef m) override;
  // Called by the switch's output ports when a routed message leaves.
  void RecordMessageDeparture(const MessageConstRef& m, Component* from) override;
  bool DoStartCycle() override;
  bool DoReceive(MessageVector* pending) override;
  bool DoEndCycle() override;

  void RegisterClockedInputPort(ClockedInputPort* port);
  bool TryToRoute(InputPort* in, const MessageConstRef& m);
  void ReceiveMessageCallback(InputPort* in, const MessageConstRef& m);

  Counter Occupancy() const { return residentMessageCount; }
  void TrackResidentMessages(bool t) { trackResidentMessages = t; }
  bool TrackResidentMessages() const { return trackResidentMessages; }
  bool DoesAllowDirectReceive() const { return allowDirectReceive; }
  const ResidentSet& ResidentMessages() const { return residentMessages; }
  // One debug line per resident message, in id order.
  void DumpResidentMessages() const;
  const MovingAverage& RecentRejectionsPerCycle() const { return recentRejectionsPerCycle; }

 protected:
  std::vector<ClockedInputPort*> clockedInputPorts;
  Counter residentMessageCount;
  bool trackResidentMessages;
  ResidentSet residentMessages;
  MovingAverage recentRejectionsPerCycle;
  const bool allowDirectReceive;
};
