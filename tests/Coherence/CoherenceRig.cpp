/*
 * Builds and drives the coherence test rig. The constructor makes an interconnect double, an
 * optional mesh interconnect and the controller chosen by mode. For each cluster it makes a
 * cluster double that parents a real store buffer with its protocol state, plus one element
 * component. It then loads a two-instruction program into one application and finalizes. Tests
 * build requests with RequestMessage, deliver them with DeliverLocal or DeliverRemote, and advance
 * time with Cycle or Run; Run also hands to the controller whatever the cluster doubles took that
 * is addressed to it, tracked per cluster in forwarded.
 */
#include "tests/Coherence/CoherenceRig.h"

#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Memory/Sparse64BitMemorySpace.h"
#include "Trellis/Osprey/OspreyInterconnect.h"
#include "Util/Assert.h"
#include "tests/Support/Options.h"
#include "tests/Support/ProgramBuilder.h"
#include "tests/Support/TestOpcodes.h"

namespace cohtest {

// ---- Doubles ------------------------------------------------------------------------------

void ClusterDouble::ReceiveMessage(MessageConstRef m) {
  // While refuse is set, the message is rejected and counted and taken stays unchanged, so a test
  // can stall a store buffer's output.
  if (refuse) {
    refused++;
    RejectMessageSafely(m);
    return;
  }
  // Accepted messages are kept in arrival order; ForwardToController reads this vector by index,
  // so it must only grow.
  taken.push_back(UnwrapAndAcceptMessageSafely(m).downcast_or_abort<TrellisMessage>());
}

void InterconnectDouble::ReceiveMessage(MessageConstRef m) {
  // The double wraps the message in its own MessageBuffer, so it must not arrive already buffered.
  TRELLIS_ASSERT(!m->isBuffered());
  given++;
  TrellisMessageConstRef tm = m.downcast_or_abort<TrellisMessage>();
  // Keeps the message with its destination port and asks to be clocked next cycle, so the first
  // offer comes one cycle after it was given.
  held.emplace_back(m, tm->dst.dst);
  Schedule(1);
}

bool InterconnectDouble::DoStartCycle() {
  // Each held message is offered once per cycle in list order; sent ones are erased and refused
  // ones wait for the next cycle. An entry already marked sent is erased without being offered or
  // counted in offers.
  for (auto it = held.begin(); it != held.end();) {
    if (it->MessageWasSent()) {
      it = held.erase(it);
      continue;
    }
    offers++;
    SendBufferedMessage(&*it);
    if (it->MessageWasSent())
      it = held.erase(it);
    else
      ++it;
  }
  return true;
}

bool InterconnectDouble::DoEndCycle() {
  // Keeps the double clocked while anything is still unsent; once the list is empty, only a new
  // ReceiveMessage schedules it again.
  if (!held.empty()) Schedule(1);
  return true;
}

void L2InputDouble::ReceiveMessage(MessageConstRef m) {
  taken.push_back(UnwrapAndAcceptMessageSafely(m).downcast_or_abort<TrellisMessage>());
}

GridDouble::GridDouble(Component* parent, unsigned c, unsigned r) : MeshDouble(c, r) {
  // Inputs are stored row-major to match Input(col, row), which is inputs[row * cols + col]. They
  // are children of parent, so the component tree owns them, not the grid.
  for (unsigned row = 0; row < rows; ++row)
    for (unsigned col = 0; col < cols; ++col)
      inputs.push_back(MakeChild<L2InputDouble>(parent, "l2Input" + std::to_string(col) + "-" + std::to_string(row)));
}

InputPort* GridDouble::L2Input(const Location& c) const {
  // c is a cluster location, not an element location.
  TRELLIS_ASSERT(c.column < cols && c.row < rows);
  return Input(c.column, c.row);
}

OptionsHolder::OptionsHolder(const std::vector<std::pair<std::string, std::string>>& pairs)
    : HeldOptions(testsupport::EntryOptions(pairs)) {}

// ---- The rig --------------------------------------------------------------------------------

namespace {
// Instruction 0 is the load and 1 the consumer: LoadInstance and ConsumerInstance rely on this
// order. The program is built on the first call, and every later rig in the process reuses it.
_ENCODED_PROGRAM* Program() {
  // load (0) -> consumer (1); built once, kept for the process.
  static _ENCODED_PROGRAM* program = nullptr;
  if (program == nullptr) {
    testsupport::RegisterDataflowTestClasses();
    testsupport::ProgramBuilder* builder = new testsupport::ProgramBuilder;
    int load = builder->Add(OP_ldq, 1, 1);
    int use = builder->Add(OP_nop, 1, 1);
    // Output 0 of the load feeds input 0 of the consumer, so a load's data reply is destined for
    // the consumer instance.
    builder->Wire(load, 0, use, 0);
    program = builder->Build();
  }
  return program;
}
}  // namespace

Rig::Rig(unsigned c, unsigned r, const std::string& m, const std::vector<std::pair<std::string, std::string>>& pairs,
         bool mesh)
    : OspreyMemoryDouble(testsupport::EntryOptions(pairs)), cols(c), rows(r), mode(m) {
  Initialize();
  interconnect = MakeChild<InterconnectDouble>(this);
  if (mesh) meshInterconnect = MakeChild<OspreyInterconnect>(this, "meshInterconnect");
  // orb starts as the double; every store buffer and state below also sends through the double.
  orb = interconnect;
  sbOptions = MakeChild<OspreyStoreBuffer::Options>(this, "storeBuffer");
  if (mode == "trivial") {
    coherenceStats = MakeChild<TrivialCoherence::Stats>(this);
    coherenceOptions = MakeChild<TrivialCoherence::Options>(this);
    controller = MakeChild<TrivialCoherence::Controller>(this, "TrivialCoherence::Controller");
    controller->SetSimulator(this);
    controller->SetOptions(coherenceOptions);
    controller->SetStats(coherenceStats);
    // Only the trivial controller can be pointed at the mesh interconnect; the simple controller
    // always uses the double.
    controller->orb = meshInterconnect != nullptr ? meshInterconnect : static_cast<AbstractInterconnect*>(interconnect);
    controller->Initialize();
  }
  // "aggressive" is the simple protocol with true passed to its options.
  const bool simple = mode == "simple" || mode == "aggressive";
  if (simple) {
    simpleStats = MakeChild<SimpleCoherence::Stats>(this);
    simpleOptions = MakeChild<SimpleCoherence::Options>(this, mode == "aggressive");
    simpleController = MakeChild<SimpleCoherence::Controller>(this, "SimpleCoherenceController");
    // The grid is made with new rather than MakeChild, which is why the destructor deletes it.
    grid = new GridDouble(this, cols, rows);
    simpleController->SetMesh(grid);
    simpleController->SetSimulator(this);
    simpleController->SetOptions(simpleOptions);
    simpleController->SetStats(simpleStats);
    simpleController->orb = interconnect;
    simpleController->Initialize();
  }
  for (unsigned row = 0; row < rows; ++row) {
    for (unsigned col = 0; col < cols; ++col) {
      std::string suffix = std::to_string(col) + "-" + std::to_string(row);
      ClusterDouble* cluster = MakeChild<ClusterDouble>(this, "cluster" + suffix);
      OspreyStoreBuffer* sb = MakeChild<OspreyStoreBuffer>(cluster, sbOptions, "storeBuffer" + suffix);
      sb->SetSimulator(this);
      sb->orb = interconnect;
      // The store buffer sits at the odd element of its cluster's 2 x 2 block: cluster (1, 0)
      // gives (3, 1), and ClusterOf maps (3, 1) back to (1, 0).
      sb->location = Location(col * 2 + 1, row * 2 + 1);
      // At most one of the two state branches runs for a given mode; with "none" neither runs.
      if (mode == "trivial") {
        TrivialCoherence::StoreBufferState* state =
            MakeChild<TrivialCoherence::StoreBufferState>(sb, controller, "cache" + suffix);
        state->storeBuffer = sb;
        state->orb = interconnect;
        sb->coherence = state;
        state->SetOptions(coherenceOptions);
        state->SetStats(coherenceStats);
        state->Initialize();
      }
      if (simple) {
        SimpleCoherence::StoreBufferState* state =
            MakeChild<SimpleCoherence::StoreBufferState>(sb, simpleController, "cache" + suffix);
        state->storeBuffer = sb;
        state->orb = interconnect;
        sb->coherence = state;
        state->SetOptions(simpleOptions);
        state->SetStats(simpleStats);
        state->Initialize();
      }
      TrellisNetworkedComponent* element = MakeChild<TrellisNetworkedComponent>(this, "element" + suffix);
      element->location = ElementOf(col, row);
      // All three vectors are filled in the same row-major order, so index row * cols + col picks
      // the same cluster's parts in each.
      clusters.push_back(cluster);
      buffers.push_back(sb);
      elements.push_back(element);
    }
  }
  app = new Application(0);
  app->simulator = this;
  app->memory = new Sparse64BitMemorySpace();
  app->memory->Initialize(16, 16, 16, 16);
  app->instructions = MakeChild<InstructionList>(this, this);
  applications.push_back(app);
  // The application is already in applications when its program is loaded.
  app->instructions->LoadProgram(Program());
  memoryInterface = MakeChild<OspreyMemoryInterface>(this, app, "MemoryInterface");
  app->memoryInterface = memoryInterface;
  Finalize();
}

// The grid is no component: the rig deletes it (its inputs go with the tree).
Rig::~Rig() { delete grid; }

void Rig::ResetMessageForSend(const TrellisMessageConstRef& m) {
  OspreyMemoryDouble::ResetMessageForSend(m);
  // Each end with a component is stamped with its cluster, so an end at element (3, 1) gets
  // cluster (1, 0); a null end is left unstamped.
  if (m->src.src != nullptr) m->metaData.srcFixedClusterLoc = ClusterOf(m->src.src->GetLocation());
  if (m->dst.dst != nullptr) m->metaData.dstFixedClusterLoc = ClusterOf(m->dst.dst->GetLocation());
}

OspreyStoreBuffer* Rig::StoreBufferOfElement(const Location& element) {
  Location c = ClusterOf(element);
  TRELLIS_ASSERT(c.column < cols && c.row < rows);
  // For example, element (2, 3) lies in cluster (1, 1), which selects buffers[1 * cols + 1].
  return Buffer(c.column, c.row);
}

InstructionState* Rig::LoadInstance(ThreadID thread) {
  // The load is instruction 0 of the program built in Program().
  return GetOrAllocateInstructionInstance(app->instructions->instructions.at(0), 0, thread);
}

InstructionState* Rig::ConsumerInstance(ThreadID thread) {
  return GetOrAllocateInstructionInstance(app->instructions->instructions.at(1), 0, thread);
}

TrellisMessageConstRef Rig::RequestMessage(TrellisMemoryRequest* request, const Location& from, bool stamp) {
  // The request is bound to the load instance of its own thread, so the reply can find its
  // requester.
  request->state = LoadInstance(request->tag.thread);
  TrellisNetworkedComponent* src = elements[ClusterOf(from).row * cols + ClusterOf(from).column];
  TrellisMessageConstRef m = NewMessage(TrellisValue::ConstRef(request), OutputAddress(src, 0),
                                        InputAddress(memoryInterface, 0), nullptr);
  // What the interconnect does when it releases the message into the network.
  if (stamp) memoryInterface->GetLocation(m);
  return m;
}

void Rig::DeliverLocal(unsigned col, unsigned row, TrellisMessageConstRef m) {
  // This bypasses the interconnect; the buffer receives the message at once, within the current
  // call.
  Buffer(col, row)->localInput->ReceiveMessage(m);
}

void Rig::DeliverRemote(unsigned col, unsigned row, TrellisMessageConstRef m) {
  Buffer(col, row)->remoteInput->ReceiveMessage(m);
}

void Rig::Cycle(unsigned n) {
  // Unlike Run, this does no forwarding to the controller.
  for (unsigned i = 0; i < n; ++i) DoCycle();
}

void Rig::ForwardToController() {
  // resize keeps the counts already made and adds zeros for new clusters, so repeated calls
  // forward each taken message only once.
  forwarded.resize(clusters.size(), 0);
  for (std::size_t k = 0; k < clusters.size(); ++k) {
    while (forwarded[k] < clusters[k]->taken.size()) {
      TrellisMessageConstRef m = clusters[k]->taken[forwarded[k]++];
      // Only messages addressed to the active controller are passed on; both pointers are checked
      // because each mode sets at most one.
      if (controller != nullptr && m->dst.dst == controller) controller->ReceiveMessage(m);
      if (simpleController != nullptr && m->dst.dst == simpleController) simpleController->ReceiveMessage(m);
    }
  }
}

// Forwarding follows each cycle, so a request taken during cycle k reaches the controller before
// cycle k + 1 starts.
void Rig::Run(unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    DoCycle();
    ForwardToController();
  }
}

// Taken messages are never removed, so repeated calls count the same messages again.
unsigned Rig::Taken(unsigned valueClass) const {
  unsigned n = 0;
  for (ClusterDouble* c : clusters)
    for (const TrellisMessageConstRef& m : c->taken)
      if (m->value->Class() == valueClass) n++;
  return n;
}

// Only data values are collected, grouped by cluster in row-major order and by arrival within each
// cluster.
std::vector<uint64_t> Rig::RepliesTaken() {
  std::vector<uint64_t> out;
  for (ClusterDouble* c : clusters)
    for (const TrellisMessageConstRef& m : c->taken)
      if (m->value->Class() == Trellis::Value)
        out.push_back(m->value.static_downcast<const TrellisDataValue>()->value);
  return out;
}

// Every load has size 64, the fourth link argument 99 and the reply port inB; only the wave,
// sequence links, address and thread vary.
LoadRequest* Load(Wave wave, MemSequence prev, MemSequence cur, MemSequence next, uint64_t address, ThreadID thread) {
  return new LoadRequest(ValueTag(wave, thread, 0), MemLink(prev, cur, next, 99), false, address, 64, Instruction::inB,
                         nullptr);
}

// Store passes the size before the address, the reverse of LoadRequest's argument order.
StoreFullRequest* Store(Wave wave, MemSequence prev, MemSequence cur, MemSequence next, uint64_t address,
                        uint64_t data, ThreadID thread) {
  return new StoreFullRequest(ValueTag(wave, thread, 0), MemLink(prev, cur, next, 99), true, 64, address, data,
                              Instruction::inInvalid);
}

}  // namespace cohtest
