#pragma once
// A small machine for the cluster's tests: a root domain, the shared
// "cluster" and "domain" components, a substrate of two clusters side by
// side (each of two domains of two processing-element positions) with real
// domains, and endpoint doubles for everything the routes end at: the
// switch's inputs, the store buffer's local and remote inputs and the
// controller's input port, all probe ports that record their bookings and
// deliveries. Senders are doubles too: a component of the class bits of a
// store buffer, memory interface, coherence state or controller, and a
// sender that offers a message from its own buffer the way every real sender
// does.
//
// Geometry: clusters (0,0) and (1,0); domains (0,0), (1,0) in cluster (0,0)
// and (2,0), (3,0) in cluster (1,0); processing-element columns 2d and 2d+1
// of row 0 in domain d.
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Domain.h"
#include "Core/InputPort.h"
#include "Core/MessageBuffer.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Dataflow/ValueTag.h"
#include "Trellis/Detailed/Cluster/OspreyCluster.h"
#include "Trellis/Detailed/Cluster/OspreyClusterOptions.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Util/OptionSet.h"
#include "tests/Support/Endpoint.h"

namespace clustertest {

// An input port that takes bookings over a per-cycle limit like a real port,
// records each booking's offset, and answers deliveries by its policy.
class ProbePort : public InputPort {
 public:
  enum Answer { ACCEPT, REJECT };
  struct Delivery {
    Cycle cycle;
    Message::MessageID id;
    bool buffered;
    Component* sender;
  };

  ProbePort(Component* parent, const std::string& name, uint32_t perCycle = 1000)
      : InputPort(parent, name, nullptr), answer(ACCEPT), lendsSlots(false), slots(this, perCycle, "slots") {
    SetDoScheduleExternally(true);
  }
  bool CanScheduleFutureArrival(unsigned when) const override { return slots.CanTake(when); }
  void ScheduleFutureArrival(unsigned when) override { slots.Take(when); }
  // Its ring, to routers that book there directly, once lendsSlots is set.
  Contendable* ArrivalSlots() override { return lendsSlots ? &slots : nullptr; }
  void ReceiveMessage(MessageConstRef m) override {
    MessageConstRef inner = UnwrapMessageSafely(m);
    deliveries.push_back(Delivery{GetDomain()->CurrentCycle, inner->Id(), m->isBuffered(), inner->Src()});
    if (answer == ACCEPT)
      AcceptMessageSafely(m);
    else
      RejectMessageSafely(m);
  }
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override { return true; }

  uint32_t UsesAt(uint32_t when) const { return slots.UsesAt(when); }
  void SetLimit(uint32_t perCycle) { slots.SetMaxUsePerCycle(perCycle); }

  Answer answer;
  bool lendsSlots;
  std::vector<Delivery> deliveries;

 private:
  Contendable slots;
};

// A component of the class bits given (and bit 0 of every networked
// component); the addressee or producer of a message.
using testsupport::Endpoint;

// Offers messages to a cluster from its own buffers, the way processing
// elements and store buffers send.
class Sender : public ClockedComponent {
 public:
  Sender(Component* parent, const std::string& name) : ClockedComponent(parent, name) {}
  ~Sender() override {
    for (MessageBuffer* b : buffers) delete b;
  }
  // Sends m from a new buffer and returns the buffer.
  MessageBuffer* Send(Component* to, const TrellisMessageConstRef& m) {
    buffers.push_back(new MessageBuffer());
    MessageBuffer* b = buffers.back();
    b->Target(to);
    SendBufferedMessage(to, b, m);
    return b;
  }
  // Offers the buffer's message again.
  void Resend(MessageBuffer* b) { SendBufferedMessage(b); }
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override { return true; }

  std::vector<MessageBuffer*> buffers;
};

// A delivery seen by a processing element: cycle, message id, the component
// that sent the buffered message, and the element.
struct Arrival {
  Cycle cycle;
  Message::MessageID id;
  Component* from;
  Component* at;
  uint32_t inputUses;  // bookings of input0 for this cycle when it arrived
};

// A real processing element (its ports, its domain, its class bits) whose
// receive phase only records what arrived and answers by its policy; it
// never matches or fires.
class ProbeElement : public OspreyProcessingElement {
 public:
  ProbeElement(OspreyDomain* parent, Options* options, const std::string& name, std::vector<Arrival>* aLog)
      : OspreyProcessingElement(parent, options, name), accept(true), log(aLog) {}
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector* pending) override {
    for (const MessageConstRef& delivered : *pending) {
      MessageConstRef inner = UnwrapMessage(delivered);
      log->push_back(Arrival{GetDomain()->CurrentCycle, inner->Id(), inner->Src(), this, input0.InputSlots().UsesAt(0)});
      if (accept)
        AcceptMessage(delivered);
      else
        RejectMessage(delivered);
    }
    return true;
  }
  bool DoEndCycle() override { return true; }

  bool accept;
  std::vector<Arrival>* log;
};

class Rig {
 public:
  static const uint32_t kClusters = 2;

  explicit Rig(const OptionSet& options = OptionSet()) : root(options, "sim") {
    root.Initialize();
    clusterOptions = MakeChild<OspreyClusterOptions>(&root, "cluster");
    domainOptions = MakeChild<OspreyDomain::OspreyDomainOptions>(&root);
    peOptions = MakeChild<OspreyProcessingElement::Options>(&root);
    substrate = MakeChild<OspreySubstrate>(&root, 2, 1, 2, 1, 2, 1);
    for (uint32_t c = 0; c < kClusters; ++c) {
      OspreyCluster* cl = MakeChild<OspreyCluster>(&root, clusterOptions, "cluster0" + std::to_string(c) + "-00");
      cl->SetLocation(Location(c, 0));
      cl->SetSubstrate(substrate);
      substrate->SetCluster(Location(c, 0), cl);
      clusters.push_back(cl);

      Component* sw = MakeChild<Endpoint>(cl, "switch0" + std::to_string(c) + "-00");
      switchStoreBufferInput.push_back(MakeChild<ProbePort>(sw, "StoreBufferInput"));
      switchL2Input.push_back(MakeChild<ProbePort>(sw, "L2Input"));
      Component* sb = MakeChild<Endpoint>(cl, "storeBuffer", std::initializer_list<unsigned>{Trellis::MemorySystemComponent, Trellis::StoreBufferComponent});
      storeBuffers.push_back(static_cast<TrellisNetworkedComponent*>(sb));
      storeBufferLocalInput.push_back(MakeChild<ProbePort>(sb, "localInput"));
      storeBufferRemoteInput.push_back(MakeChild<ProbePort>(sb, "remoteInput"));
      ProbePort* ssb = switchStoreBufferInput.back();
      ProbePort* sl2 = switchL2Input.back();
      ProbePort* lin = storeBufferLocalInput.back();
      ProbePort* rin = storeBufferRemoteInput.back();
      std::map<Location, ProbePort*>* inputs = &switchDomainInputs[c];
      cl->SetSwitchPorts([ssb] { return static_cast<InputPort*>(ssb); }, [sl2] { return static_cast<InputPort*>(sl2); },
                         [inputs](const Location& l) -> InputPort* {
                           auto it = inputs->find(l);
                           return it == inputs->end() ? nullptr : it->second;
                         });
      cl->SetStoreBufferPorts([lin] { return static_cast<InputPort*>(lin); },
                              [rin] { return static_cast<InputPort*>(rin); });
      for (uint32_t d = 0; d < 2; ++d) {
        const Location at(2 * c + d, 0);
        OspreyDomain* dom = MakeChild<OspreyDomain>(cl, domainOptions, "domain0" + std::to_string(2 * c + d) + "-00");
        dom->SetCluster(cl);
        cl->AddDomain(dom);
        dom->SetLocation(at);
        substrate->SetDomain(at, dom);
        domains.push_back(dom);
        switchDomainInputs[c][at] = MakeChild<ProbePort>(sw, "DomainInput" + std::to_string(d));
        for (uint32_t k = 0; k < 2; ++k) {
          const Location peAt(2 * at.column + k, 0);
          const std::string n = std::to_string(peAt.column);
          ProbeElement* pe = MakeChild<ProbeElement>(dom, peOptions, "element0" + n + "-00", &arrivals);
          pe->Domain(dom);
          pe->location = peAt;
          pe->domainLocation = at;
          dom->AddProcessingElement(pe);
          substrate->Set(peAt, pe);
          elements.push_back(pe);
          extraResources.push_back({"pe" + n + ".input0", &pe->input0.InputSlots()});
          extraResources.push_back({"pe" + n + ".input1", &pe->input1.InputSlots()});
          extraResources.push_back({"pe" + n + ".input2", &pe->input2.InputSlots()});
        }
      }
    }
    controller = MakeChild<Endpoint>(&root, "controller", std::initializer_list<unsigned>{Trellis::MemorySystemComponent, Trellis::CoherenceControllerComponent});
    controllerInput = MakeChild<ProbePort>(controller, "inputPort");
    ProbePort* cin = controllerInput;
    for (OspreyCluster* cl : clusters) cl->SetL2CachePort([cin] { return static_cast<InputPort*>(cin); });
    memoryInterface = MakeChild<Endpoint>(&root, "memoryInterface", std::initializer_list<unsigned>{Trellis::MemorySystemComponent, Trellis::MemoryInterfaceComponent});
    coherenceState = MakeChild<Endpoint>(&root, "state", std::initializer_list<unsigned>{Trellis::MemorySystemComponent, Trellis::CoherenceStoreBufferStateComponent});
    sender = MakeChild<Sender>(&root, "sender");
    root.UpdateNames();
  }

  Cycle Now() const { return root.CurrentCycle; }
  // One cycle of the machine.
  void Step() { root.DoCycle(); }

  // A message from src (at the processing-element location srcPe) to input
  // n of dst (at dstPe), stamped as the interconnect stamps it.
  TrellisMessageConstRef Message(TrellisNetworkedComponent* src, Location srcPe, TrellisNetworkedComponent* dst,
                                 Location dstPe, unsigned n = 0) {
    TrellisValue::ConstRef v(new TrellisDataValue(7, ValueTag(0, 0, 0)));
    TrellisMessage* m = new TrellisMessage(v, OutputAddress(src, 0), InputAddress(dst, n));
    m->metaData.srcFixedLoc = srcPe;
    m->metaData.srcFixedClusterLoc = substrate->ProcessingElementLocationToStoreBufferLocation(srcPe);
    m->metaData.srcFixedDomainLoc = substrate->ProcessingElementLocationToDomainLocation(srcPe);
    m->metaData.dstFixedLoc = dstPe;
    m->metaData.dstFixedClusterLoc = substrate->ProcessingElementLocationToStoreBufferLocation(dstPe);
    m->metaData.dstFixedDomainLoc = substrate->ProcessingElementLocationToDomainLocation(dstPe);
    m->metaData.sendCycle = Now();
    m->metaData.latencyCounted = true;  // no latency report when it goes
    return TrellisMessageConstRef(m);
  }

  // The location of the centre of cluster c, where its store buffer stands.
  Location StoreBufferAt(uint32_t c) const { return substrate->StoreBufferLocationToProcessingElementLocation(Location(c, 0)); }

  // Every booking of the rig within the next `horizon` cycles, as
  // "name@offset" in a fixed order of the resources (one entry per use).
  std::string Bookings(uint32_t horizon = 20) const;

  Domain root;
  OspreyClusterOptions* clusterOptions;
  OspreyDomain::OspreyDomainOptions* domainOptions;
  OspreyProcessingElement::Options* peOptions;
  // Processing element at column k of row 0 is elements[k].
  std::vector<ProbeElement*> elements;
  std::vector<Arrival> arrivals;
  OspreySubstrate* substrate;
  std::vector<OspreyCluster*> clusters;
  std::vector<OspreyDomain*> domains;
  std::vector<TrellisNetworkedComponent*> storeBuffers;
  std::vector<ProbePort*> switchStoreBufferInput;
  std::vector<ProbePort*> switchL2Input;
  std::vector<ProbePort*> storeBufferLocalInput;
  std::vector<ProbePort*> storeBufferRemoteInput;
  std::map<Location, ProbePort*> switchDomainInputs[kClusters];
  TrellisNetworkedComponent* controller;
  ProbePort* controllerInput;
  TrellisNetworkedComponent* memoryInterface;
  TrellisNetworkedComponent* coherenceState;
  Sender* sender;
  // The processing elements' inputs, listed after the rest in Bookings.
  std::vector<std::pair<std::string, const Contendable*>> extraResources;
};

inline std::string Rig::Bookings(uint32_t horizon) const {
  std::vector<std::pair<std::string, std::function<uint32_t(uint32_t)>>> all;
  for (std::size_t c = 0; c < clusters.size(); ++c) {
    const std::string k = "c" + std::to_string(c) + ".";
    for (const auto& [l, p] : switchDomainInputs[c]) all.push_back({k + p->Name(), [p = p](uint32_t w) { return p->UsesAt(w); }});
    ProbePort* ports[] = {switchStoreBufferInput[c], switchL2Input[c], storeBufferLocalInput[c], storeBufferRemoteInput[c]};
    for (ProbePort* p : ports) all.push_back({k + p->Name(), [p](uint32_t w) { return p->UsesAt(w); }});
  }
  for (std::size_t d = 0; d < domains.size(); ++d) {
    OspreyDomain* dom = domains[d];
    const std::string k = "d" + std::to_string(d) + ".";
    for (uint32_t i = 0; i < dom->GetPEBusCount(); ++i) {
      OspreyDomain::Bus* b = dom->GetPEBus(i);
      all.push_back({k + "PEBus", [b](uint32_t w) { return b->channels.UsesAt(w); }});
    }
    all.push_back({k + "networkBus", [dom](uint32_t w) { return dom->networkBus.channels.UsesAt(w); }});
    all.push_back({k + "memoryBus", [dom](uint32_t w) { return dom->memoryBus.channels.UsesAt(w); }});
    OspreyDomain::DomainInputPort* ports[] = {dom->inFromOtherDomainsInput, dom->inFromStoreBufferInput,
                                              dom->inFromNetworkSwitchInput, dom->outFromInternalPEsInput};
    for (OspreyDomain::DomainInputPort* p : ports)
      all.push_back({k + p->Name(), [p](uint32_t w) { return p->InputSlots().UsesAt(w); }});
  }
  all.push_back({"controller.inputPort", [p = controllerInput](uint32_t w) { return p->UsesAt(w); }});
  for (const auto& [name, res] : extraResources) all.push_back({name, [r = res](uint32_t w) { return r->UsesAt(w); }});
  std::ostringstream os;
  for (uint32_t w = 0; w <= horizon; ++w)
    for (const auto& [name, uses] : all)
      for (uint32_t u = uses(w); u > 0; --u) os << (os.tellp() > 0 ? " " : "") << name << "@" << w;
  return os.str();
}

}  // namespace clustertest
