#pragma once
// The rig of the memory-system tests: a simulator on the base simulator that
// implements the memory system's simulator interface (the test-support
// library's double), a grid of cluster
// doubles (each the parent and output destination of one real store buffer;
// it takes what it is offered or refuses it on command), a substrate rule of
// 2 x 2 elements per cluster, one application with a load instruction whose
// answer goes to one consumer, and an interconnect double that holds the
// controller's grants and offers them to their destination from the next
// cycle until accepted.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Core/ClockedComponent.h"
#include "Core/MessageBuffer.h"
#include "Trellis/Coherence/OspreyMemoryInterface.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Coherence/SimpleCoherence.h"
#include "Trellis/Coherence/TrivialCoherence.h"
#include "Trellis/Dataflow/AbstractInterconnect.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Util/OptionSet.h"
#include "tests/Support/MeshDouble.h"
#include "tests/Support/Options.h"
#include "tests/Support/OspreyMemoryDouble.h"

namespace cohtest {

// Takes every message offered, or refuses while `refuse` is set.
class ClusterDouble : public ClockedComponent {
 public:
  ClusterDouble(Component* parent, const std::string& name) : ClockedComponent(parent, name) {}
  void ReceiveMessage(MessageConstRef m) override;
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override { return true; }

  bool refuse = false;
  unsigned refused = 0;
  std::vector<TrellisMessageConstRef> taken;
};

// Holds what it is given and offers it, as a buffered message, to the
// destination's ReceiveMessage from the next cycle on until accepted.
class InterconnectDouble : public AbstractInterconnect {
 public:
  explicit InterconnectDouble(Component* parent) : AbstractInterconnect(parent, "interconnect") {}
  void ReceiveMessage(MessageConstRef m) override;
  bool DoStartCycle() override;
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override;

  std::list<MessageBuffer> held;
  unsigned given = 0;
  unsigned offers = 0;
};

// The L2 input of one cluster's switch: takes and keeps every message the
// simple protocol's controller sends into the mesh there.
class L2InputDouble : public InputPort {
 public:
  L2InputDouble(Component* parent, const std::string& name) : InputPort(parent, name, nullptr) {}
  void ReceiveMessage(MessageConstRef m) override;
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override { return true; }

  std::vector<TrellisMessageConstRef> taken;
};

// The rig's cluster grid for the simple protocol's controller: clusters of
// 2 x 2 elements, the store buffer at (2c + 1, 2r + 1), one L2 input double
// per cluster.
class GridDouble : public testsupport::MeshDouble {
 public:
  GridDouble(Component* parent, unsigned cols, unsigned rows);
  InputPort* L2Input(const Location& c) const override;
  L2InputDouble* Input(unsigned col, unsigned row) const { return inputs[row * cols + col]; }

  std::vector<L2InputDouble*> inputs;
};

// The entry's option set with the rig's pairs ("key", "value" without the
// hyphen), held.
struct OptionsHolder : testsupport::HeldOptions {
  explicit OptionsHolder(const std::vector<std::pair<std::string, std::string>>& pairs);
};

// The test-support library's memory-system double on the base simulator
// (its options magicMemoryRouting, boundStoreBuffers; its records
// openStoreBuffers, deliveriesRecorded, doubleDeliveries, magicDelivered).
class Rig : public testsupport::OspreyMemoryDouble {
 public:
  // A grid of cols x rows clusters; mode "none", "trivial", "simple" or
  // "aggressive" (the simple protocol's controller on a GridDouble). pairs: more
  // options ("-key value" without the hyphen).
  // meshInterconnect: the controller hands its grants to the mesh's own
  // interconnect instead of the double.
  Rig(unsigned cols, unsigned rows, const std::string& mode,
      const std::vector<std::pair<std::string, std::string>>& pairs = {}, bool meshInterconnect = false);
  ~Rig() override;

  // ---- OspreyMemorySimulator: the machine's facts -------------------------------------
  // Recorded, and stamped with the clusters of both ends.
  void ResetMessageForSend(const TrellisMessageConstRef& m) override;
  OspreyStoreBuffer* StoreBufferOfElement(const Location& elementLocation) override;

  // ---- Helpers -------------------------------------------------------------------------
  OspreyStoreBuffer* Buffer(unsigned col, unsigned row) { return buffers[row * cols + col]; }
  ClusterDouble* Cluster(unsigned col, unsigned row) { return clusters[row * cols + col]; }
  TrivialCoherence::StoreBufferState* State(unsigned col, unsigned row) {
    return static_cast<TrivialCoherence::StoreBufferState*>(Buffer(col, row)->coherence);
  }
  SimpleCoherence::StoreBufferState* Simple(unsigned col, unsigned row) {
    return static_cast<SimpleCoherence::StoreBufferState*>(Buffer(col, row)->coherence);
  }
  // An element location inside the cluster (its first element).
  static Location ElementOf(unsigned col, unsigned row) { return Location(col * 2, row * 2); }
  // The cluster that holds an element location.
  static Location ClusterOf(const Location& element) { return Location(element.column / 2, element.row / 2); }

  // The load instance (the requester) and its consumer instance.
  InstructionState* LoadInstance(ThreadID thread = 0);
  InstructionState* ConsumerInstance(ThreadID thread = 0);

  // A request message from an element location to the memory interface,
  // stamped as the interconnect does (GetLocation binds its wave).
  TrellisMessageConstRef RequestMessage(TrellisMemoryRequest* request, const Location& from, bool stamp = true);
  // Delivers it to the store buffer of (col, row) as the cluster does from
  // inside the cluster: through localInput.
  void DeliverLocal(unsigned col, unsigned row, TrellisMessageConstRef m);
  // As the switch does: through remoteInput.
  void DeliverRemote(unsigned col, unsigned row, TrellisMessageConstRef m);

  // Runs one cycle, or n.
  void Cycle(unsigned n = 1);
  // Runs n cycles, each followed by what the switches would do with the
  // requests for the controller: hand them to its ReceiveMessage.
  void Run(unsigned n);
  void ForwardToController();
  // Messages of that value class taken by the cluster doubles.
  unsigned Taken(unsigned valueClass) const;

  // Every reply taken by any cluster double whose destination is the
  // consumer (data replies), in order of taking.
  std::vector<uint64_t> RepliesTaken();

  unsigned cols, rows;
  std::string mode;
  std::vector<ClusterDouble*> clusters;
  std::vector<OspreyStoreBuffer*> buffers;
  std::vector<TrellisNetworkedComponent*> elements;  // one element stand-in per cluster
  OspreyStoreBuffer::Options* sbOptions = nullptr;
  TrivialCoherence::Stats* coherenceStats = nullptr;
  TrivialCoherence::Options* coherenceOptions = nullptr;
  TrivialCoherence::Controller* controller = nullptr;
  SimpleCoherence::Stats* simpleStats = nullptr;
  SimpleCoherence::Options* simpleOptions = nullptr;
  SimpleCoherence::Controller* simpleController = nullptr;
  GridDouble* grid = nullptr;
  InterconnectDouble* interconnect = nullptr;
  AbstractInterconnect* meshInterconnect = nullptr;
  Application* app = nullptr;
  OspreyMemoryInterface* memoryInterface = nullptr;

  std::vector<std::size_t> forwarded;
};

// Request builders; link (prev, cur, next), no frontier.
LoadRequest* Load(Wave wave, MemSequence prev, MemSequence cur, MemSequence next, uint64_t address,
                  ThreadID thread = 0);
StoreFullRequest* Store(Wave wave, MemSequence prev, MemSequence cur, MemSequence next, uint64_t address,
                        uint64_t data, ThreadID thread = 0);

}  // namespace cohtest
