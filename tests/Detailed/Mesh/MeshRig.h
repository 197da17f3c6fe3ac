#pragma once
// A mesh of switches without the rest of the machine: a root domain, the
// shared "switch" options, one cluster double per cluster location (the
// switch's parent and the receiver of its domains' messages), one store
// buffer double and one L2 double per cluster, the neighbours linked as the
// machine builder links them, and endpoint components of each destination
// class. Messages carry the stamps the interconnect would write.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Core/ClockedComponent.h"
#include "Core/Domain.h"
#include "Core/MessageBuffer.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Dataflow/ValueTag.h"
#include "Trellis/Detailed/Mesh/OspreyNetworkSwitch.h"
#include "Trellis/Detailed/Mesh/SwitchConfiguration.h"
#include "Trellis/Network/OspreyNetworkSwitchOptions.h"
#include "Trellis/Network/SwitchConfigurationOptions.h"
#include "Util/OptionSet.h"
#include "tests/Support/Endpoint.h"
#include "tests/Support/Options.h"

namespace meshtest {

using testsupport::MakeOptions;

// A component of one destination class (2 instance, 6 L1 side, 7 L2 side,
// 8 memory interface, or none of these).
using testsupport::Endpoint;

// A receiver that accepts (or, while `refuse` is set, rejects) every
// buffered message and records the inner message and the cycle.
class Receiver : public Component {
 public:
  Receiver(Component* parent, const std::string& name) : Component(parent, name), refuse(false) {}
  void ReceiveMessage(MessageConstRef m) override {
    ++offers;
    if (refuse) {
      RejectMessageSafely(m);
      return;
    }
    MessageConstRef u = UnwrapAndAcceptMessageSafely(m);
    got.push_back(u);
    cycles.push_back(GetDomain()->CurrentCycle);
  }
  bool refuse;
  int offers = 0;
  std::vector<MessageConstRef> got;
  std::vector<Cycle> cycles;
};

// Sends buffered messages in its start phase of chosen cycles.
class Injector : public ClockedComponent {
 public:
  Injector(Component* parent, const std::string& name) : ClockedComponent(parent, name) {}
  bool DoStartCycle() override {
    const Cycle now = GetDomain()->CurrentCycle;
    for (auto& a : actions)
      if (a.first == now) a.second();
    return true;
  }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override { return true; }
  void At(Cycle c, std::function<void()> f) {
    actions.emplace_back(c, std::move(f));
    Schedule(static_cast<unsigned>(c - GetDomain()->CurrentCycle));
  }
  // Sends m to dst from a buffer of its own (kept for the run).
  MessageBuffer* Send(Component* dst, const MessageConstRef& m) {
    buffers.emplace_back(new MessageBuffer());
    SendBufferedMessage(dst, buffers.back().get(), m);
    return buffers.back().get();
  }
  std::vector<std::pair<Cycle, std::function<void()>>> actions;
  std::vector<MessageBufferRef> buffers;
};

class MeshRig {
 public:
  // columns x rows clusters of 2 x 2 domains; extra options as "-sim/..." keys.
  MeshRig(uint32_t aColumns, uint32_t aRows, const std::vector<std::pair<std::string, std::string>>& kv = {})
      : columns(aColumns), rows(aRows), sim(MakeOptions(kv), "sim") {
    sim.Initialize();
    options = MakeChild<OspreyNetworkSwitchOptions>(&sim);
    injector = MakeChild<Injector>(&sim, "injector");
    instance = MakeChild<Endpoint>(&sim, "instance", Trellis::InstructionState);
    memoryInterface = MakeChild<Endpoint>(&sim, "memoryInterface", Trellis::MemoryInterfaceComponent);
    l1Side = MakeChild<Endpoint>(&sim, "l1Side", Trellis::CoherenceStoreBufferStateComponent);
    l2Side = MakeChild<Endpoint>(&sim, "l2Side", Trellis::CoherenceControllerComponent);
    nothing = MakeChild<Endpoint>(&sim, "nothing");
    // Column outer, row inner, as the machine builder does.
    for (uint32_t c = 0; c < columns; ++c) {
      for (uint32_t r = 0; r < rows; ++r) {
        char name[64];
        snprintf(name, sizeof name, "cluster%02u-%02u", c, r);
        Receiver* cluster = MakeChild<Receiver>(&sim, name);
        snprintf(name, sizeof name, "switch%02u-%02u", c, r);
        OspreyNetworkSwitch* s = MakeChild<OspreyNetworkSwitch>(cluster, options, name);
        s->ClusterLocation(Location(c, r));
        snprintf(name, sizeof name, "storeBuffer%02u-%02u", c, r);
        Receiver* sb = MakeChild<Receiver>(&sim, name);
        snprintf(name, sizeof name, "l2%02u-%02u", c, r);
        Receiver* l2 = MakeChild<Receiver>(&sim, name);
        s->SetL2DataCache(l2);
        s->SetStoreBuffer(sb);
        s->SetL1DataCache(sb);
        clusters[Key(c, r)] = cluster;
        storeBuffers[Key(c, r)] = sb;
        l2s[Key(c, r)] = l2;
        switches[Key(c, r)] = s;
        order.push_back(s);
      }
    }
    for (OspreyNetworkSwitch* s : order) {
      const uint32_t c = s->ClusterLocation().column, r = s->ClusterLocation().row;
      if (c > 0) s->SetSwitch(West, At(c - 1, r)->GetSwitchInput(East));
      if (r > 0) s->SetSwitch(North, At(c, r - 1)->GetSwitchInput(South));
      if (c < columns - 1) s->SetSwitch(East, At(c + 1, r)->GetSwitchInput(West));
      if (r < rows - 1) s->SetSwitch(South, At(c, r + 1)->GetSwitchInput(North));
    }
    // Domains column outer, row inner on the grid of domains.
    for (uint32_t dc = 0; dc < 2 * columns; ++dc)
      for (uint32_t dr = 0; dr < 2 * rows; ++dr)
        At(dc / 2, dr / 2)->AddDomain(Location(dc, dr), clusters[Key(dc / 2, dr / 2)]);
    sim.Finalize();
  }

  static std::pair<uint32_t, uint32_t> Key(uint32_t c, uint32_t r) { return std::make_pair(c, r); }
  OspreyNetworkSwitch* At(uint32_t c, uint32_t r) { return switches.at(Key(c, r)); }
  Receiver* ClusterAt(uint32_t c, uint32_t r) { return clusters.at(Key(c, r)); }
  Receiver* StoreBufferAt(uint32_t c, uint32_t r) { return storeBuffers.at(Key(c, r)); }
  Receiver* L2At(uint32_t c, uint32_t r) { return l2s.at(Key(c, r)); }

  // A message for dst stamped for the cluster (dc, dr) and, for an instance,
  // the domain (domC, domR) of the domain grid.
  TrellisMessageRef Message(TrellisNetworkedComponent* dst, uint32_t dc, uint32_t dr, uint32_t domC = 0,
                            uint32_t domR = 0) {
    TrellisValue::ConstRef v(new TrellisDataValue(7, ValueTag(0, 0, 0)));
    TrellisMessageRef m(new TrellisMessage(v, OutputAddress(nullptr, 0), InputAddress(dst, 0)));
    m->metaData.dstFixedClusterLoc = Location(dc, dr);
    m->metaData.dstFixedDomainLoc = Location(domC, domR);
    return m;
  }

  void RunThrough(Cycle last) {
    while (sim.CurrentCycle <= last) sim.DoCycle();
  }
  Counter TotalOccupancy() const {
    Counter n = 0;
    for (OspreyNetworkSwitch* s : order) n += s->Occupancy();
    return n;
  }
  // The switches holding a routed message, as (column, row).
  std::vector<std::pair<uint32_t, uint32_t>> Holding() const {
    std::vector<std::pair<uint32_t, uint32_t>> h;
    for (OspreyNetworkSwitch* s : order)
      if (s->Occupancy() != 0) h.push_back(Key(s->ClusterLocation().column, s->ClusterLocation().row));
    return h;
  }

  uint32_t columns, rows;
  Domain sim;
  OspreyNetworkSwitchOptions* options;
  Injector* injector;
  Endpoint* instance;
  Endpoint* memoryInterface;
  Endpoint* l1Side;
  Endpoint* l2Side;
  Endpoint* nothing;
  std::map<std::pair<uint32_t, uint32_t>, Receiver*> clusters, storeBuffers, l2s;
  std::map<std::pair<uint32_t, uint32_t>, OspreyNetworkSwitch*> switches;
  std::vector<OspreyNetworkSwitch*> order;  // construction order
};

}  // namespace meshtest
