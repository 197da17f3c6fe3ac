// The definitions of Fireable.h. One ready invocation of one instance.
#include "Trellis/Dataflow/Fireable.h"

#include "Trellis/Dataflow/InstructionState.h"
#include "Util/Assert.h"

uint32_t Fireable::allocated = 0;

struct Fireable::SpareLists {
  // At most this many of each kind are kept.
  static constexpr std::size_t kKept = 4096;
  std::vector<Instruction::InputSet> inputSets;
  std::vector<QueueLocationList> locationLists;
  std::vector<Instruction::OutputSet> outputSets;
};

Fireable::SpareLists& Fireable::Spares() {
  // Never destroyed: firings that end during the process's exit still find it.
  static SpareLists* spares = new SpareLists;
  return *spares;
}

namespace {
// Moves a spare list (empty, with its storage) out of the stock into `list`.
template <class List>
void TakeSpare(std::vector<List>& stock, List& list) {
  if (stock.empty()) return;
  list.swap(stock.back());
  stock.pop_back();
}

// Empties `list` and keeps its storage in the stock.
template <class List>
void GiveBack(std::vector<List>& stock, std::size_t kept, List& list) {
  list.clear();
  if (stock.size() < kept && list.capacity() != 0) {
    stock.emplace_back();
    stock.back().swap(list);
  }
}
}  // namespace

namespace {
// At most this many records of each class are kept.
constexpr std::size_t kKeptRecords = 4096;
}  // namespace

std::size_t Fireable::KeptRecords() { return StockOf<Fireable>().records.size(); }

Fireable* Fireable::TakeKept(Stock& stock) {
  std::vector<Fireable*>& kept = stock.records;
  if (kept.empty()) return nullptr;
  Fireable* f = kept.back();
  kept.pop_back();
  // What building a new record counts.
  GetPool().Retake(stock.size);
  ++AllocationTracker<Fireable>::allocatedInstances;
  ++AllocationTracker<Fireable>::liveInstances;
  ++allocated;
  return f;
}

Fireable::Ref Fireable::Make(
    InstructionState* i, const Instruction::InputSet& in, const QueueLocationList& locations, unsigned set,
    const ArrivalInterval& arrival) {
  Stock& kept = StockOf<Fireable>();
  Fireable* f = TakeKept(kept);
  if (f == nullptr) {
    f = new Fireable(i, in, locations, set, arrival);
    f->stock = &kept;
    return Ref(f);
  }
  f->Fill(i, in, locations, set, arrival);
  return Ref(f);
}

Fireable* Fireable::Rebuild(
    Stock& stock, InstructionState* i, Instruction::InputSet&& in, const QueueLocationList& locations, unsigned set,
    const ArrivalInterval& arrival) {
  Fireable* f = TakeKept(stock);
  if (f == nullptr) return nullptr;
  if (f->inputSet.size() != in.size()) {
    f->Fill(i, in, locations, set, arrival);
    return f;
  }
  // A kept record's slots are all empty: the two lists trade places.
  f->inputSet.swap(in);
  f->FillRest(i, locations, set, arrival);
  return f;
}

void Fireable::Fill(InstructionState* i, const Instruction::InputSet& in,
                                               const QueueLocationList& locations, unsigned set,
                                               const ArrivalInterval& arrival) {
  // The slots of a kept record are null: only the given values are taken.
  const std::size_t n = in.size();
  if (inputSet.size() != n) inputSet.resize(n);
  for (std::size_t k = 0; k < n; ++k)
    if (in[k].isValid()) inputSet[k] = in[k];
  FillRest(i, locations, set, arrival);
}

void Fireable::FillRest(InstructionState* i, const QueueLocationList& locations,
                                                   unsigned set, const ArrivalInterval& arrival) {
  inst = i;
  invocationSet = set;
  arrivalInfo = arrival;
  const std::size_t m = locations.size();
  if (inputLocations.size() != m) inputLocations.resize(m);
  if (m == kPortSlots) {
    inputLocations[0] = locations[0];
    inputLocations[1] = locations[1];
    inputLocations[2] = locations[2];
    inputLocations[3] = locations[3];
  } else {
    for (std::size_t k = 0; k < m; ++k) inputLocations[k] = locations[k];
  }
  if (outputSet.size() != kPortSlots) outputSet.resize(kPortSlots);
}

// The values go as the destructor would let them go; the lists keep their
// storage (and their length). Most slots are empty already.
void Fireable::Retire() {
  for (TrellisValue::Ref& v : outputSet)
    if (v.isValid()) v = TrellisValue::Ref();
  for (TrellisValue::ConstRef& v : inputSet)
    if (v.isValid()) v = TrellisValue::ConstRef();
}

void Fireable::LastReferenceDropped(const Fireable* cf) {
  Fireable* f = const_cast<Fireable*>(cf);
  Stock* stock = f->stock;
  if (stock == nullptr || stock->records.size() >= kKeptRecords) {
    delete f;
    return;
  }
  // What the destructor counts.
  --allocated;
  f->Retire();
  --AllocationTracker<Fireable>::liveInstances;
  GetPool().Keep(stock->size, stock->surrender);
  stock->records.push_back(f);
}

void* Fireable::Surrender(Stock& stock) {
  std::vector<Fireable*>& kept = stock.records;
  TRELLIS_ASSERT(!kept.empty());
  Fireable* f = kept.back();
  kept.pop_back();
  // The destructor counts the record's end again: it was counted when kept.
  ++allocated;
  ++AllocationTracker<Fireable>::liveInstances;
  f->~Fireable();
  return f;
}

Fireable::Fireable(InstructionState* i, const Instruction::InputSet& in,
                                              const QueueLocationList& locations, unsigned set,
                                              const ArrivalInterval& arrival)
    : stock(nullptr), inst(i), invocationSet(set), arrivalInfo(arrival) {
  SpareLists& spares = Spares();
  TakeSpare(spares.inputSets, inputSet);
  TakeSpare(spares.locationLists, inputLocations);
  TakeSpare(spares.outputSets, outputSet);
  // Element by element: the spare storage has room for the usual four slots.
  inputSet.reserve(in.size());
  for (const TrellisValue::ConstRef& v : in) inputSet.push_back(v);
  inputLocations.reserve(locations.size());
  for (const InstructionInputQueue::iterator& l : locations) inputLocations.push_back(l);
  outputSet.resize(kPortSlots);
  ++allocated;
}

Fireable::~Fireable() {
  --allocated;
  // In the order in which the members would be destroyed.
  SpareLists& spares = Spares();
  GiveBack(spares.outputSets, SpareLists::kKept, outputSet);
  GiveBack(spares.locationLists, SpareLists::kKept, inputLocations);
  GiveBack(spares.inputSets, SpareLists::kKept, inputSet);
}

long Fireable::Application() const {
  const Instruction* instruction = inst->inst;
  if (invocationSet < instruction->invocationSets.size()) {
    for (uint32_t port : instruction->invocationSets[invocationSet].inputs)
      if (port < inputSet.size() && inputSet[port].isValid()) return inputSet[port]->tag.asid;
  }
  for (const TrellisValue::ConstRef& v : inputSet)
    if (v.isValid()) return v->tag.asid;
  return 0;
}
