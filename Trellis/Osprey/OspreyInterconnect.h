#pragma once
// The detailed machine's interconnect "orb". It carries no messages itself
// (processing elements, clusters and switches do); it prepares every message
// before it is sent (counts it, makes its source and destination instances
// resident through the placement strategy when they still sit on the
// uncached processing element, stamps the locations that clusters and
// switches route by, and the send cycle), and it delivers the messages that
// are handed to it: at once to the destination's processing element under
// magic routing, else from a magic buffer that it offers to the destination
// in every following cycle until it is accepted.
#include <list>
#include <string>
#include <vector>

#include "Core/MessageBuffer.h"
#include "Trellis/Dataflow/SimpleInterconnect.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Placement/OspreyPlacementStrategy.h"
#include "Util/Location.h"
#include "Util/Types.h"

class AbstractProcessingElement;
class OspreyInstructionState;
class OspreySimulator;
class OspreySubstrate;

class OspreyInterconnect : public SimpleInterconnect {
 public:
  typedef std::vector<Location> LocationVector;
  typedef std::vector<OspreyInstructionState*> InstanceVector;
  typedef std::list<MessageBufferRef> MagicBufferList;

  OspreyInterconnect(Component* parent, const std::string& name);
  ~OspreyInterconnect() override;

  // No statistics of its own.
  void Compute() override;
  // Delivery of a message that is already prepared (a coherence controller's
  // answer): it joins the magic buffer and is offered to its destination from
  // the next cycle on, once per cycle, until accepted.
  void ReceiveMessage(MessageConstRef m) override;
  bool DoStartCycle() override;
  bool DoReceive(MessageVector* pending) override;
  bool DoEndCycle() override;
  void Reset() override;

  // Counts the message and places and stamps it; nothing is sent.
  void PrepareMessageForDelivery(const TrellisMessageConstRef& m);
  void LoadInstructionsAndSend(const TrellisMessageConstRef& routed, bool doSend);
  // Carries out a placement answer: every eviction first, then every new
  // instance onto its processing element.
  void DoPlacements(LocationVector& newLocations, InstanceVector& newInstructions, InstanceVector& oldInstructions);

  // An injected message: prepared, then handed at once to the destination
  // instance's processing element under magic routing, else buffered.
  void SendMagicalMessage(const TrellisMessageConstRef& m, bool magicRouting);
  void SendViaMagicBuffer(const TrellisMessageConstRef& routed);
  void ResendMagicBuffers();
  void CleanUpMagicBuffers();

  // Services this interconnect does not offer; each ends the run.
  void Deliver(const TrellisMessageConstRef& m);
  void ReallyDeliver(const TrellisMessageConstRef& m);
  Cycle GetDelay(const TrellisMessageConstRef& m);
  bool TryToSendToNetwork(const TrellisMessageConstRef& m);

  OspreySubstrate* GetSubstrate() const;
  const MagicBufferList& MagicBuffers() const { return magicBuffers; }

  Cycle lastCycleStarted;
  OspreySimulator* simulator;
  MagicBufferList magicBuffers;

 protected:
  // What the interconnect uses of its simulator and the placement strategy:
  // the message count, the strategy's list RequireInstruction, the
  // message-tracing switch and the visualisation event. A rig without a
  // simulator (or with a strategy double) overrides them.
  virtual void CountMessage(const TrellisMessageConstRef& m);
  virtual OspreyPlacementStrategy::RequestResult RequireInstruction(OspreyInstructionState* inst,
                                                                    const TrellisMessageConstRef& m,
                                                                    LocationVector& newLocations,
                                                                    InstanceVector& newInstructions,
                                                                    InstanceVector& oldInstructions);
  virtual bool TracingMessages() const;
  virtual void WriteMessageSend(const Location& from, const Location& to);

 private:
  // The substrate's uncached processing element, looked up once.
  AbstractProcessingElement* UncachedElement() {
    return uncachedElement != nullptr ? uncachedElement : LookUpUncachedElement();
  }
  AbstractProcessingElement* LookUpUncachedElement();
  // Whether c is an instance that still sits on the uncached element.
  bool OnUncachedElement(TrellisNetworkedComponent* c);
  // Makes both ends resident where they still sit on the uncached element;
  // false when the strategy leaves the destination there for this cycle.
  bool MakeEndsResident(const TrellisMessageConstRef& routed);
  // Stamps the fixed locations (processing element, cluster, domain) of both
  // ends and the send cycle.
  void Stamp(const TrellisMessageConstRef& v);
  // Makes both ends resident, then stamps (LoadInstructionsAndSend's body).
  void PlaceAndStamp(const TrellisMessageConstRef& v);
  // Stamps a message whose destination stays on the uncached element: both
  // ends at the source's element, and the send cycle.
  void StampForBounce(const TrellisMessageConstRef& v);
  // Makes one end resident when it still sits on the uncached element; false
  // when the strategy defers it.
  bool RequireResident(OspreyInstructionState* inst, const TrellisMessageConstRef& m, LocationVector& newLocations,
                       InstanceVector& newInstructions, InstanceVector& oldInstructions);

  AbstractProcessingElement* uncachedElement;
};
