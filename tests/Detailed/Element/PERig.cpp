/*
 * Builds the element test rig: a cluster double that logs each offered message and accepts or
 * rejects it, a simulator double that owns the domain tree, and a Machine that loads one fixed
 * program per application. SimDouble's constructor makes the options, the cluster, the test domain
 * and the uncached holder element. Elements are added and programs loaded next, and only then does
 * Start make the domain ready for cycles; Machine's constructor follows that order. Token
 * allocates the instance that a value reaches, and Send hands the token straight to whichever
 * element holds that instance.
 */
#include "PERig.h"

#include "Util/OptionSet.h"

namespace petest {

TrellisValue::ConstRef Data(uint64_t v, Wave w, ThreadID t, Asid a) {
  return testsupport::DataToken(v, ValueTag(w, t, a));
}

// ---- Cluster double ------------------------------------------------------------

void ClusterDouble::ReceiveMessage(MessageConstRef m) {
  TrellisMessageConstRef inner = UnwrapMessage(m).downcast_or_abort<const TrellisMessage>();
  // With no decide function set, every offer is accepted. The offer is logged before the answer
  // either way, so rejected messages also appear in offers.
  const bool accept = decide ? decide(inner) : true;
  offers.push_back(Offer{GetDomain()->CurrentCycle, inner, accept});
  if (accept)
    AcceptMessage(m);
  else
    RejectMessage(m);
}

void ClusterDouble::Deliver(OspreyProcessingElement* pe, unsigned input, const TrellisMessageConstRef& m) {
  // Each delivery gets its own buffer. It is kept in deliveryBuffers so it outlives this call, and
  // the list only grows.
  deliveryBuffers.emplace_back(new MessageBuffer());
  SendBufferedMessage(pe->GetInput(input), deliveryBuffers.back().get(), m);
}

void ClusterDouble::DeliverPlain(OspreyProcessingElement* pe, unsigned input, const TrellisMessageConstRef& m) {
  // Skips buffering: the port takes the message during this call.
  pe->GetInput(input)->ReceiveMessage(m);
}

// ---- Simulator double ------------------------------------------------------------

SimDouble::SimDouble(const std::vector<std::pair<std::string, std::string>>& options)
    : RecordingPESimulator(testsupport::MakeOptions(options), "sim") {
  strictInstructionAccounting = false;
  // Runs before any child is made under this root.
  Initialize();
  peOptions = MakeChild<OspreyProcessingElement::Options>(this);
  cluster = MakeChild<ClusterDouble>(this);
  domain = MakeChild<Component>(cluster, "domain00-00");
  uncachedDomain = MakeChild<Component>(this, "uncachedDomain");
  uncached = MakeChild<OspreyProcessingElement>(uncachedDomain, peOptions, "UncachedProcessingElement");
  // Raises the uncached element's per-cycle execute-slot limit to 10000000.
  uncached->executeSlots.SetMaxUsePerCycle(10000000);
  uncached->Simulator(this);
  // Uses the largest unsigned 32-bit coordinates, far from the small grid positions that AddPE
  // gives.
  uncached->SetLocation(Location(4294967295u, 4294967295u));
}

SimDouble::~SimDouble() {}

OspreyProcessingElement* SimDouble::AddPE(unsigned column, unsigned row) {
  char name[32];
  // For example, column 1 and row 2 give "element01-02".
  snprintf(name, sizeof name, "element%02u-%02u", column, row);
  OspreyProcessingElement* pe = MakeChild<OspreyProcessingElement>(domain, peOptions, name);
  pe->Simulator(this);
  pe->SetLocation(Location(column, row));
  return pe;
}

long SimDouble::Load(_ENCODED_PROGRAM* program) {
  // The id is the count before NewApplication adds one, so the first program gets 0. Because lists
  // and memories are pushed in the same order, their indices equal the ids.
  const long id = static_cast<long>(apps.size());
  Application& app = NewApplication();
  MemoryInterface* memory = MakeChild<MemoryInterface>(this, this, "memory" + std::to_string(id));
  app.memory = memory;
  lists.push_back(app.list);
  memories.push_back(memory);
  LoadProgram(id, program);
  return id;
}

OspreyInstructionState* SimDouble::Instance(InstructionID id, ThreadID thread, long app) {
  return static_cast<OspreyInstructionState*>(GetOrAllocateInstructionInstance(id, app, thread));
}

void SimDouble::Place(OspreyInstructionState* inst, OspreyProcessingElement* pe, bool prefetch) {
  OspreyProcessingElement* holder = static_cast<OspreyProcessingElement*>(inst->currentProcessingElement);
  // The instance is removed only if its current holder still lists it, and it is added to pe
  // before its flags change.
  if (holder != nullptr && holder->InstructionPresent(inst)) holder->RemoveInstruction(inst);
  pe->AddInstruction(inst);
  if (prefetch)
    inst->Prefetch();
  else
    inst->Place();
}

void SimDouble::Evict(OspreyInstructionState* inst) {
  // RecordRemoval runs before the element lets go of the instance, and the instance always ends up
  // back on the uncached element.
  inst->RecordRemoval();
  static_cast<OspreyProcessingElement*>(inst->currentProcessingElement)->RemoveInstruction(inst);
  uncached->AddInstruction(inst);
}

TrellisMessageRef SimDouble::Token(InstructionID id, unsigned input, TrellisValue::ConstRef value) {
  // The value tag's asid picks the application list, and Data defaults it to 0.
  Instruction* inst = lists[value->tag.asid]->instructions[id];
  InstructionState* state = GetOrAllocateDstInstructionInstance(inst, input, value);
  return NewMessage(value, OutputAddress(nullptr, 0), InputAddress(state, input), nullptr);
}

TrellisMessageRef SimDouble::Send(InstructionID id, unsigned input, TrellisValue::ConstRef value) {
  TrellisMessageRef m = Token(id, input, value);
  InstructionState* state = static_cast<InstructionState*>(m->dst.dst);
  // The message reaches the element directly, with no cluster or buffer in between.
  static_cast<OspreyProcessingElement*>(state->currentProcessingElement)->MagicReceive(m);
  return m;
}

}  // namespace petest

namespace petest {

Machine::Machine(const std::vector<std::pair<std::string, std::string>>& options, unsigned elements,
                 unsigned applications) {
  RegisterClasses();
  sim.reset(new SimDouble(options));
  // Elements sit at columns 1 upward on row 2, so element 0 is element01-02.
  for (unsigned k = 0; k < elements; ++k) pe.push_back(sim->AddPE(1 + k, 2));
  for (unsigned a = 0; a < applications; ++a) {
    programs.emplace_back(new ProgramBuilder());
    ProgramBuilder& b = *programs.back();
    // Instructions are added in the order of Machine's enum, so instruction IDs match the enum
    // names: pass is 0 and src is 10.
    b.Add(OP_nop, 1, 1);
    b.Add(OP_nop, 1, 1);
    b.Add(OP_Add, 2, 1);
    b.Add(OP_tc, 2, 1);
    b.Add(OP_cmoveq, 1, 2);
    b.Add(OP_ldq, 1, 1);
    for (int s = 0; s < 4; ++s) b.Add(OP_nop, 1, 1);
    b.Add(OP_nop, 1, 1);
    for (int c : {int(pass), int(pass2), int(fork), int(load)}) b.Wire(src, 0, c, 0);
    for (unsigned i : {0u, 1u}) {
      b.Wire(src, 0, add, i);
      b.Wire(src, 0, tc, i);
    }
    b.Wire(pass, 0, sink0, 0);
    b.Wire(pass2, 0, sink0, 0);
    b.Wire(add, 0, sink0, 0);
    b.Wire(tc, 0, sink0, 0);
    b.Wire(fork, 0, sink0, 0);
    b.Wire(fork, 0, sink1, 0);
    b.Wire(fork, 0, sink2, 0);
    b.Wire(fork, 1, sink3, 0);
    b.Wire(load, 0, sink0, 0);
    sim->Load(b.Build());
  }
  sim->Start();
}

OspreyInstructionState* Machine::At(int id, unsigned input, const TrellisValue::ConstRef& value, unsigned element,
                                    bool miss) {
  TrellisMessageRef m = sim->Token(id, input, value);
  OspreyInstructionState* inst = static_cast<OspreyInstructionState*>(m->dst.dst);
  // Placement happens only when the instance is on another element. A call with miss false places
  // it as a prefetch, so its first execution counts as a hit.
  if (inst->currentProcessingElement != pe[element]) sim->Place(inst, pe[element], !miss);
  return inst;
}

OspreyInstructionState* Machine::PlaceInstance(int id, ThreadID thread, unsigned element, long app, bool miss) {
  OspreyInstructionState* inst = sim->Instance(id, thread, app);
  if (inst->currentProcessingElement != pe[element]) sim->Place(inst, pe[element], !miss);
  return inst;
}

std::vector<uint64_t> Machine::Offered(Cycle c) const {
  std::vector<uint64_t> r;
  // A c of 0 selects offers from every cycle.
  for (const ClusterDouble::Offer& o : sim->cluster->offers)
    if (c == 0 || o.cycle == c) r.push_back(testsupport::DataOf(o.message));
  return r;
}

std::vector<Cycle> Machine::OfferCycles() const {
  std::vector<Cycle> r;
  for (const ClusterDouble::Offer& o : sim->cluster->offers) r.push_back(o.cycle);
  return r;
}

}  // namespace petest
