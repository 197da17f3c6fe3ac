#pragma once
// One ready invocation of one instruction instance: its operands, where they
// waited, its invocation set and results. A processing element makes one for
// every complete set it matches (AbstractProcessingElement) and fires it.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Trellis/Dataflow/Instruction.h"
#include "Util/FreeListAllocated.h"
#include "Util/Printable.h"
#include "Util/Reference.h"
#include "Util/Types.h"

class InstructionState;

// One ready invocation of one instance.
//
// Records made by Make (or MakeOf) are kept when their last handle goes
// and built again in place by a later Make of their class, lists and all:
// the warmed-up loop allocates nothing for them. A kept record counts as
// destroyed (allocated, its AllocationTracker, the pool's figures) and
// holds no value.
class Fireable : public Printable, public RefCount::RefCounter, public FreeListAllocatedBase<0> {
  // The records of one class kept for reuse.
  struct Stock {
    Stock(std::size_t s, void* (*f)()) : size(s), surrender(f) {}
    std::vector<Fireable*> records;
    // The records' size, and the pool's surrender function for it.
    std::size_t size;
    void* (*surrender)();
  };

 public:
  REFCOUNT_TYPES(Fireable);
  typedef Instruction::QueueLocationList QueueLocationList;

  // The cycles over which the inputs of a firing arrived: the arrival of
  // its first operand and of its last (the base matching fills it from the
  // input queues; derived elements read it).
  struct ArrivalInterval {
    ArrivalInterval() : start(0), end(0) {}
    ArrivalInterval(Cycle s, Cycle e) : start(s), end(e) {}
    Cycle start;
    Cycle end;
  };

  Fireable(InstructionState* inst, const Instruction::InputSet& in, const QueueLocationList& inputLocations,
           unsigned invocationSet, const ArrivalInterval& arrivalInfo);
  ~Fireable() override;

  // A record of exactly this class, a kept one rebuilt when there is one.
  static Ref Make(InstructionState* inst, const Instruction::InputSet& in, const QueueLocationList& inputLocations,
                  unsigned invocationSet, const ArrivalInterval& arrivalInfo);
  // The same, but a kept record of in's width takes in's values without a
  // count change, and in is left that wide with every slot empty. (A new
  // record copies them, and in keeps its values.)
  static Ref Make(InstructionState* inst, Instruction::InputSet&& in, const QueueLocationList& inputLocations,
                  unsigned invocationSet, const ArrivalInterval& arrivalInfo) {
    return MakeOf<Fireable>(inst, std::move(in), inputLocations, invocationSet, arrivalInfo);
  }
  // The taking Make for a derived class whose constructor takes the same
  // arguments and whose Retire leaves a record as that constructor builds it.
  template <class Record>
  static RefCount::Reference<Record> MakeOf(InstructionState* inst, Instruction::InputSet&& in,
                                            const QueueLocationList& inputLocations, unsigned invocationSet,
                                            const ArrivalInterval& arrivalInfo) {
    Stock& stock = StockOf<Record>();
    if (Fireable* kept = Rebuild(stock, inst, std::move(in), inputLocations, invocationSet, arrivalInfo))
      return RefCount::Reference<Record>(static_cast<Record*>(kept));
    Record* f = new Record(inst, in, inputLocations, invocationSet, arrivalInfo);
    f->stock = &stock;
    return RefCount::Reference<Record>(f);
  }
  // Called by the last handle: keeps a record made by Make, deletes any other.
  static void LastReferenceDropped(const Fireable* f);
  // Records of this class kept for reuse now.
  static std::size_t KeptRecords();

  // The application the firing's tokens belong to (the tag of its first
  // input in the set's declared order).
  long Application() const;

  // Number of Fireables alive.
  static uint32_t allocated;

 protected:
  // What the destructor lets go of when the record is kept: its values. A
  // derived class lets go of its own part first, then calls this.
  virtual void Retire();

 private:
  AllocationTracker<Fireable> __tracker;

  // Storage of the three lists, kept from firings that have ended so that
  // a new firing does not allocate it again.
  struct SpareLists;
  static SpareLists& Spares();
  // The stock of the records of exactly class Record.
  template <class Record>
  static Stock& StockOf() {
    static Stock* stock = nullptr;
    if (stock == nullptr) [[unlikely]]
      stock = new Stock(sizeof(Record), &SurrenderOf<Record>);
    return *stock;
  }
  // The pool's surrender function for Record's size: ends one kept record
  // for its block.
  template <class Record>
  static void* SurrenderOf() {
    return Surrender(StockOf<Record>());
  }
  static void* Surrender(Stock& stock);
  // A kept record, counted again as a new one; null when none is kept.
  static Fireable* TakeKept(Stock& stock);
  // A kept record rebuilt for the taking Make; null when none is kept.
  static Fireable* Rebuild(Stock& stock, InstructionState* i, Instruction::InputSet&& in,
                           const QueueLocationList& locations, unsigned set, const ArrivalInterval& arrival);
  void Fill(InstructionState* i, const Instruction::InputSet& in, const QueueLocationList& locations, unsigned set,
            const ArrivalInterval& arrival);
  void FillRest(InstructionState* i, const QueueLocationList& locations, unsigned set,
                const ArrivalInterval& arrival);

  // Where the record goes after its last handle: the stock of the class it
  // was made for by Make, or null to be deleted.
  Stock* stock;

 public:
  // Set when the record is built (or rebuilt).
  InstructionState* inst;
  Instruction::InputSet inputSet;
  QueueLocationList inputLocations;
  Instruction::OutputSet outputSet;
  uint32_t invocationSet;
  ArrivalInterval arrivalInfo;
};
