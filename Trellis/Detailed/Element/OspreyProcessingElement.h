#pragma once
// osprey's processing element: one per grid position, plus the holder of the
// instances that are not placed yet (UncachedProcessingElement derives from
// it).
//
// Per cycle, in its start phase: it hands over the magic data messages that
// fall due, runs the messages received in the previous cycle through a small
// set-associative matching table (a model of the cost of matching; the
// operands themselves wait in the instances' input queues) and the core's
// matching, fires the ready invocations oldest wave first (limited by the
// execute slots, the room in the output queue and the open waves of the
// memory interface), moves the invocations whose miss penalty has passed to
// the output queue, loads free output ports and offers every loaded message
// to the cluster. Its receive phase takes in what its input ports accepted;
// its end phase drops the accepted messages from the ports and keeps the
// element scheduled while work remains.
//
// Every option and statistic of every element lives in one shared component
// "PE" (OspreyProcessingElement::Options). What the element needs of the
// simulator, its domain, its cluster and the memory system goes through
// OspreyPESimulator.
#include <cstdint>
#include <list>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Core/BasicHistogram.h"
#include "Core/Contendable.h"
#include "Core/GeneralCache.h"
#include "Core/InputPort.h"
#include "Core/InputPortOptions.h"
#include "Core/ScheduledQueue.h"
#include "Trellis/Dataflow/SimpleProcessingElement.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/ValueTag.h"
#include "Trellis/Detailed/Element/OspreyFireable.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElementStorage.h"
#include "Trellis/Detailed/Element/PEOutputPort.h"
#include "Util/Location.h"
#include "Util/Printable.h"
#include "Util/Types.h"

class MemoryInterface;
class OspreyDomain;
class OspreyNetworkSwitch;
class OspreyPESimulator;

class OspreyProcessingElement : public SimpleProcessingElement {
 public:
  typedef BasicHistogram<uint64_t, TwoResolutionBuckets> Histogram;
  typedef BasicHistogram<uint32_t, LinearBuckets<uint32_t>> HashHistogram;

  // ---- The shared "PE" component ------------------------------------------------
  class Options : public Component {
   public:
    // The component "PE" under parent: the child "queueInputs", the
    // options, then the statistics. A matching table without a complete
    // set (queueAssoc 0, or queueLength below queueAssoc) ends the run with
    // a message naming both options. Puts the matching tables' shared victim
    // generator in its fixed starting state (SeededTwister).
    explicit Options(Component* parent);
    ~Options() override;

    // The means and medians, the argument-interval figures, the miss rate.
    void Compute() override;

    // Options (the member of option "outputQueueLength" is
    // maxOutputQueueLength).
    uint32_t executePerCycle;
    uint32_t virtualInstructions;
    uint32_t virtualInstructionSlices;
    uint32_t queueLength;
    uint32_t queueAssoc;
    std::string queueOverflowMethod;
    uint32_t outputPortCount;
    uint32_t maxOutputQueueLength;
    uint32_t waveShift;
    uint32_t instShift;
    uint32_t threadShift;
    uint32_t waveMask;
    uint32_t instMask;
    uint32_t threadMask;
    uint32_t inputsPerQueuePerCycle;
    uint32_t totalInputsPerCycle;
    bool addTrellisMissDelay;
    uint32_t trellisMissDelay;
    bool addMatchTableMissDelay;
    uint32_t queueFetchDelay;

    // Statistics.
    Histogram actualInputsPerCycle;
    Histogram distinctInstructionInputsPerCycle;
    Histogram inputQueueLength;
    float meanInputQueueLength;
    uint64_t medianInputQueueLength;
    Histogram valuesWaitingAtInstruction;
    float meanValuesWaitingAtInstruction;
    uint64_t medianValuesWaitingAtInstruction;
    Histogram instructionFanout;
    float meanInstructionFanout;
    uint64_t medianInstructionFanout;
    Histogram instructionFanin;
    float meanInstructionFanin;
    uint64_t medianInstructionFanin;
    Histogram fireQueueLength;
    float meanFireQueueLength;
    uint64_t medianFireQueueLength;
    Histogram outputQueueLength;
    float meanOutputQueueLength;
    uint64_t medianOutputQueueLength;
    Histogram outputPortsInUseCount;
    float meanOutputPortsInUseCount;
    uint64_t medianOutputPortsInUseCount;
    uint64_t outputsProduced;
    uint64_t outputsRemoved;
    uint64_t outputsBuffered;
    uint64_t outputsDebuffered;
    uint64_t outputsSent;
    bool useSchedulePriority;
    uint64_t messagesProduced;
    uint64_t messagesToSelf;
    bool trackQueueMissRate;
    uint64_t queueMisses;
    uint64_t queueHits;
    float queueMissRate;
    uint32_t matchTableDelayed;
    uint32_t trellisMissDelayed;
    HashHistogram queueHashDistribution;
    Histogram argumentArrivalInterval;
    float meanArgumentArrivalInterval;
    uint32_t medianArgumentArrivalInterval;
    uint32_t maxArgumentArrivalInterval;
    uint32_t emptyFireQueueFires;
    uint32_t aluConflicts;
    // Accept and reject counts of every element's input ports.
    InputPortOptions* inputPortOptions;
    uint32_t magicDataDelay;
  };

  // ---- The matching table -----------------------------------------------------------
  // The key of a line: the instance's number in this element and the tag.
  class MatchingTableIndex : public BetterPrintable {
   public:
    MatchingTableIndex() : inst(0), tag(0, 0, 0) {}
    MatchingTableIndex(uint32_t inst, const ValueTag& tag) : inst(inst), tag(tag) {}
    bool operator==(const MatchingTableIndex& o) const { return inst == o.inst && tag.SameAs(o.tag); }
    // "<id=<inst> tag=<tag>>".
    void Print(std::ostream& os) const override;
    using BetterPrintable::Print;

    uint32_t inst;
    ValueTag tag;
  };

  // The set of a key: the masked and shifted instance number, wave and
  // thread, or-ed, modulo the set count.
  class MatchingTableHash {
   public:
    explicit MatchingTableHash(const Options* o) : options(o) {}
    // Asked at every write and invalidation of the matching table.
    uint32_t operator()(const MatchingTableIndex& index, uint32_t sets) const {
      const uint32_t i = (index.inst & options->instMask) << (options->instShift % 32);
      const uint32_t w = (static_cast<uint32_t>(index.tag.wave) & options->waveMask) << (options->waveShift % 32);
      const uint32_t t = (static_cast<uint32_t>(index.tag.thread) & options->threadMask) << (options->threadShift % 32);
      return (i | w | t) % sets;
    }

   private:
    const Options* options;
  };

  // Its lines live in the element's block.
  typedef Quill::GeneralCache<MatchingTableIndex, uint32_t, Quill::GeneralCacheRandomEviction, MatchingTableHash,
                              OspreyElementAllocator<MatchingTableIndex>>
      MatchingCache;

  // ---- Ready invocations and output ports --------------------------------------------------
  typedef ::OspreyFireable OspreyFireable;
  typedef ::OspreyFireableRef OspreyFireableRef;
  typedef ::PEOutputPort PEOutputPort;

  // ---- Delayed items --------------------------------------------------------------------------
  // An item of a scheduled queue with the sequence number of its push: the
  // items due in one cycle are taken in push order.
  template <typename T>
  struct Sequenced {
    Sequenced() : sequence(0), item() {}
    Sequenced(uint64_t s, const T& i) : sequence(s), item(i) {}
    bool operator<(const Sequenced& o) const { return sequence < o.sequence; }
    uint64_t sequence;
    T item;
  };
  // A slot of the queues' near-future ring: the items in push order, the
  // storage kept from use to use.
  template <typename T>
  class PushOrderBucket {
   public:
    void Bind(int) {}
    bool Insert(const T& v) {
      items.push_back(v);
      return true;
    }
    bool Empty() const { return items.empty(); }
    std::size_t Count() const { return items.size(); }
    const T& First() const { return items.front(); }
    T TakeFirst() {
      T v = items.front();
      items.erase(items.begin());
      return v;
    }
    T TakeLast() {
      T v = items.back();
      items.pop_back();
      return v;
    }
    template <typename F>
    void Drain(F&& f) {
      for (const T& v : items) f(v);
      items.clear();
    }
    void Clear() { items.clear(); }

   private:
    std::vector<T> items;
  };
  typedef Sequenced<TrellisMessageConstRef> MagicItem;
  typedef Sequenced<OspreyFireableRef> DelayedItem;
  // Their rings live in the element's block.
  typedef ScheduledQueue<MagicItem, PushOrderBucket<MagicItem>, OspreyElementAllocator<PushOrderBucket<MagicItem>>>
      MagicDelayQueue;
  typedef ScheduledQueue<DelayedItem, PushOrderBucket<DelayedItem>,
                         OspreyElementAllocator<PushOrderBucket<DelayedItem>>>
      DelayBuffer;

  // The miss record's key: (tag, static instruction id), ordered by the
  // tag's wave (larger first) and then by the id; thread and application
  // play no part.
  struct MissKeyLess {
    bool operator()(const std::pair<ValueTag, int32_t>& a, const std::pair<ValueTag, int32_t>& b) const {
      if (a.first < b.first) return true;
      if (b.first < a.first) return false;
      return a.second < b.second;
    }
  };
  typedef std::map<std::pair<ValueTag, int32_t>, bool, MissKeyLess> MissMap;

  typedef UnclockedInputPort<OspreyProcessingElement> PEInputPort;

  // Messages ordered by id (never by address).
  struct MessageIdLess {
    bool operator()(const TrellisMessageConstRef& a, const TrellisMessageConstRef& b) const {
      return a->Id() < b->Id();
    }
  };

  // ---- The element ---------------------------------------------------------------------------
  // parent: the element's domain (the builder then sets the domain with
  // Domain(d), the simulator, the location, domainLocation and
  // networkSwitch). Joins component class 5.
  OspreyProcessingElement(Component* parent, Options* options, const std::string& name);
  ~OspreyProcessingElement() override;

  // ---- ClockedComponent ----
  bool DoStartCycle() override;
  bool DoReceive(MessageVector* pending) override;
  bool DoEndCycle() override;

  // ---- The dataflow core's hooks ----
  void RecordInstructionExecution(const Fireable::Ref& f, long application) override;
  void EnqueueOutputMessage(const Fireable::Ref& f, TrellisMessageConstRef m) override;

  // A message delivered outside the network: matched at the next start phase
  // of this element (this cycle if it has not run yet).
  virtual void MagicReceive(const TrellisMessageConstRef& m);
  // What an input port accepted: kept for this cycle's receive phase.
  void ReceiveMessageCallBack(InputPort* port, const MessageConstRef& message);

  // The input port of input number n (0, 1 or 2; anything else asserts).
  PEInputPort* GetInput(unsigned n);

  OspreyDomain* Domain() const { return domain; }
  void Domain(OspreyDomain* d) { domain = d; }
  unsigned GetNumberInstructions() const { return static_cast<unsigned>(instructions.size()); }
  // The simulator as the element's interface to it; null when there is
  // none (callers inside the cycle rely on it).
  OspreyPESimulator* GetSimulator() const {
    if (Simulator() == castFrom) [[likely]]
      return castTo;
    return CastSimulator();
  }
  // Sets the simulator and the interface it offers this element, when the
  // caller knows both (no run-time type look-up at the first GetSimulator).
  void AttachSimulator(DataflowSimulator* s, OspreyPESimulator* asElementInterface) {
    Simulator(s);
    castFrom = s;
    castTo = asElementInterface;
  }
  Options* GetOptions() const { return options; }

  // ---- The instruction store ----
  // The instance must not be null nor placed on a grid element.
  void AddInstruction(OspreyInstructionState* instance);
  // Hands the instance back to the uncached element and erases it here (it
  // must be here). Its invocations queued here still fire here.
  void RemoveInstruction(OspreyInstructionState* instance);
  bool InstructionPresent(const OspreyInstructionState* instance) const;
  // The instance's position in instructions; 0 when it is not there.
  uint32_t FindInstNumber(const InstructionState* instance) const {
    uint32_t n = 0;
    FindInstNumber(instance, n);
    return n;
  }
  // FindInstNumber, telling whether the instance is there at all. An
  // instance held here knows its number; anything else is looked for.
  bool FindInstNumber(const InstructionState* instance, uint32_t& number) const {
    if (instance != nullptr && typeid(*instance) == typeid(OspreyInstructionState)) [[likely]] {
      const uint32_t kept = static_cast<const OspreyInstructionState*>(instance)->elementNumber;
      if (kept < instructions.size() && instructions[kept] == instance) [[likely]] {
        number = kept;
        return true;
      }
    }
    return SearchInstNumber(instance, number);
  }

  void RecordExecutionConflict();
  // Walks `outputs`; prints nothing.
  void DumpWaitingOutputs();

  // ---- The steps of the start phase (public for the tests) ----
  void SendMagicMessages();
  void ProcessIncomingMessages();
  void ExecuteInstructions();
  void EnqueueDelayedOutputs();
  void PrepareToSend();
  void SendMessages();
  // Takes f's handle.
  void EnqueueOutput(OspreyFireableRef&& f);
  void FillOutputPorts();
  void CleanupOutputBuffers();

  // ---- Members ----
  Options* options;
  // Fired invocations waiting for a free output port, oldest first (a few
  // at most; the storage is kept from cycle to cycle).
  std::vector<OspreyFireableRef> outputQueue;
  // The one block of the output ports, the matching table's lines and the
  // scheduled queues' rings (built before them, gone after them).
  OspreyElementStorage storage;
  std::vector<PEOutputPort, OspreyElementAllocator<PEOutputPort>> outputPorts;
  MagicDelayQueue magicDelayQueue;
  MissMap missMap;
  MatchingTableHash theMatchingTableHash;
  MatchingCache matchingCache;
  DelayBuffer delayBuffer;
  Location domainLocation;
  Contendable executeSlots;
  uint64_t visInstructionsExecuted;
  OspreyDomain* domain;
  // The element's first position among its domain's elements, set when the
  // domain takes it (it picks the element's bus).
  uint32_t numberInDomain;
  // Walked by DumpWaitingOutputs; nothing fills it.
  std::set<TrellisMessageConstRef, MessageIdLess> outputs;
  PEInputPort input0;
  PEInputPort input1;
  PEInputPort input2;
  OspreyNetworkSwitch* networkSwitch;

 protected:
  Fireable::Ref NewFireable(InstructionState* i, Instruction::InputSet&& in,
                            const QueueLocationList& inputLocations, unsigned invocationSet,
                            const ArrivalInterval& arrivalInfo) override;
  void EnqueueFireable(Fireable::Ref f) override;

 private:
  Cycle Now() const;
  // The bytes of the block of an element built with these options.
  static std::size_t StorageBytes(const Options* o);
  // FindInstNumber by walking instructions, for an instance that does not
  // know its number here.
  [[gnu::noinline]] bool SearchInstNumber(const InstructionState* instance, uint32_t& number) const;
  // Whether the memory interface of the application of f's tag reports
  // f's wave open.
  bool WaveIsOpen(const OspreyFireable* f);
  // The element that holds the instance now.
  static OspreyProcessingElement* HolderOf(InstructionState* inst);
  // The fireable behind a base reference (always one of this element's kind).
  static OspreyFireable* AsOsprey(const Fireable::Ref& f) { return static_cast<OspreyFireable*>(f.get()); }

  // Looks up (and keeps) the interface of a simulator set since the last call.
  OspreyPESimulator* CastSimulator() const;
  mutable const DataflowSimulator* castFrom;
  mutable OspreyPESimulator* castTo;
  uint64_t delaySequence;
  // The wave-ordered memory interface of each application, found once.
  std::vector<const MemoryInterface*> waveJudges;
  // Reused working storage of the start phase.
  std::vector<InstructionState*> distinctScratch;
  std::vector<Fireable::Ref> setAsideScratch;
  std::vector<DelayedItem> dueFireables;
  std::vector<MagicItem> dueMagic;
};
