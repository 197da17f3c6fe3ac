#pragma once
// The root of the component tree and the cycle engine. It holds the option
// set every declared option is parsed from, the declared options in
// declaration order, the schedule of clocked components and the set of
// components that received messages in the current cycle.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Core/ClockedComponent.h"
#include "Core/Component.h"
#include "Core/ScheduledQueue.h"
#include "Util/OptionSet.h"
#include "Util/RangeBasedSet.h"
#include "Util/SimOutput.h"
#include "Util/Types.h"

class CommandLineOption;
class File;

class Domain : public Component {
 public:
  typedef ScheduledQueue<ClockedComponent*, ClockedComponentBucket> ComponentQueue;

  Domain(const OptionSet& options, const std::string& name);
  ~Domain() override;

  // The root has no parent to own it: a domain (a simulator) is made and
  // deleted by whoever holds it, with new, a unique_ptr or as a local.
  static void* operator new(std::size_t size) { return ::operator new(size); }
  static void operator delete(void* p) { ::operator delete(p); }

  // Registers the "Cycles" statistic (the next cycle to run, starting at 1)
  // and clears the stop flag.
  virtual bool Initialize();
  // Rebuilds every full name and statistic name, children after parents.
  void UpdateNames();
  // Names, then every clocked component due in the next cycle, then
  // DoFinalize of every component, children before parents. (When only the
  // statistics names need fixing, a component's are fixed, after those of
  // its children, just before its DoFinalize.)
  void Finalize();

  void ScheduleComponent(ClockedComponent* component, int32_t delay);
  void ScheduleReceive(ClockedComponent* component);

  // Whether a message delivered to `component` now may skip its pending list
  // and its receive phase and go straight to where that receive phase would
  // put it. That is so when the receive phase would run later in this cycle
  // with the message first in its pending list (nothing pending from earlier
  // cycles) and nothing of the component runs before it: we are in the start
  // phase and the component's own start phase has run or does not run this
  // cycle, or we are in the receive walk and it has not reached the
  // component. In the end phase, between cycles, for a component with
  // messages pending, one the walk has passed, or one already a receiver of
  // this cycle the usual way, the answer is Queue: deliver through
  // ReceiveMessage. First: the component has just become a receiver of this
  // cycle (its delivery time is noted); do at once what its receive phase
  // would do once per cycle. Again: it became one by an earlier hand-over in
  // this cycle. Only for a component whose receive phase takes its pending
  // messages in order and asks for nothing but the next cycle, and that
  // nothing else schedules with another delay in the cycle.
  enum class HandOver : uint8_t { Queue, First, Again };
  // While the phase traces are on, every message goes the usual way, so that
  // the trace keeps its lines and their order.
  HandOver HandOverNow(ClockedComponent* component) {
    if (SIM_IF_TRACE(ClockedComponent) || SIM_IF_TRACE(Domain)) return HandOver::Queue;
    if (phase == Phase::Receiving) {
      if (!ClockedComponentExecutionOrder()(currentReceiver, component)) return HandOver::Queue;
    } else if (phase != Phase::Starting) {
      return HandOver::Queue;
    }
    if (component->receiverPass == receiverPass)
      return component->handOverPass == receiverPass ? HandOver::Again : HandOver::Queue;
    if (component->startPass == receiverPass || !component->PendingMessages.empty()) return HandOver::Queue;
    component->receiverPass = receiverPass;
    component->handOverPass = receiverPass;
    component->lastCycleDidReceive = CurrentCycle;
    return HandOver::First;
  }
  // A request for the next cycle with the traces off: what
  // ScheduleComponent(component, 1) does then. A hand-over that answered
  // First has found the traces off already.
  void ScheduleNextCycleUntraced(ClockedComponent* component) {
    const Cycle due = CurrentCycle + 1;
    if (component->mostRecentlyScheduledCycle == due) return;
    component->mostRecentlyScheduledCycle = due;
    if (ScheduledComponents.Push(component, due) && component->countAsScheduled) ++scheduledComponentCount;
    if (component->notifiesScheduled) component->NotifyScheduled(1);
  }
  // A request for the next cycle: untraced while the traces are off.
  void ScheduleNextCycle(ClockedComponent* component) {
    if (SIM_IF_TRACE(Domain))
      ScheduleComponent(component, 1);
    else
      ScheduleNextCycleUntraced(component);
  }
  bool WorkToDo() const { return scheduledComponentCount != 0; }

  // Whether some domain is deleting its components: what they still held
  // (a message in flight, say) is let go with them, and must not look at the
  // components that sent it, which may be gone already.
  static bool TakingApart() { return takingApart != 0; }

  // One cycle: start phases, receive phases, end phases.
  void DoCycle();
  void RunSimulation();
  void StopSimulation() { stopSimulation = true; }

  bool IsMessageOfInterest(const MessageConstRef& m) const;
  // The same, for the message of this id (no reference taken).
  bool IsMessageIdOfInterest(Message::MessageID id) const { return messagesOfInterest.Contains(id); }

  OptionSet& Options() { return options; }
  const std::vector<CommandLineOption*>& GlobalOptionList() const { return globalOptionList; }
  void RegisterOption(CommandLineOption* o) { globalOptionList.push_back(o); }

  void DumpOptionsWithValues(File& f) const;
  void DumpOptions(File& f) const;  // no caller in the tree
  void PrintHierarchy(FILE* f) const;

  // The delays and latencies that options set, as (key, cycles), each key
  // once, in the order first noted (Core/OptionLimits notes them as it checks
  // them): the run compares them with the windows of its no-progress
  // watches at start-up.
  void NoteConfiguredDelay(const std::string& key, uint64_t cycles);
  const std::vector<std::pair<std::string, uint64_t>>& ConfiguredDelays() const { return configuredDelays; }
  // The machine-wide totals that options noted at declaration, in their
  // order (OptionLimits::Declared::PerMachine); one per option and kind of
  // part.
  void NoteMachineTotal(const OptionLimits::MachineTotal& total);
  const std::vector<OptionLimits::MachineTotal>& MachineTotals() const { return machineTotals; }

  Cycle GetCurrentCycle() const { return CurrentCycle; }
  uint32_t ScheduledComponentCount() const { return scheduledComponentCount; }
  const ComponentQueue& GetSchedule() const { return ScheduledComponents; }

 protected:
  OptionSet options;
  std::vector<CommandLineOption*> globalOptionList;
  std::vector<std::pair<std::string, uint64_t>> configuredDelays;
  std::vector<OptionLimits::MachineTotal> machineTotals;
  RangeBasedSet<uint64_t> messagesOfInterest;
  ComponentQueue ScheduledComponents;
  uint32_t scheduledComponentCount;
  bool stopSimulation;

 public:
  Cycle CurrentCycle;

 private:
  // ClockedComponent::Schedule does the usual request itself.
  friend class ClockedComponent;

  void UpdateNames_help(Component* c);
  // Schedules, walks the children, then (kFixStatNames) fixes the
  // statistics names as UpdateNames does, then DoFinalize.
  template <bool kFixStatNames>
  void Finalize_help(Component* c);
  void FinalizeBefore(Component* c) {
    if (!c->IsClocked()) return;
    // Only ClockedComponent says it is clocked.
    ScheduleNextCycle(static_cast<ClockedComponent*>(c));
  }
  template <bool kFixStatNames>
  static void FinalizeAfter(Component* c) {
    if (kFixStatNames) FixUpOptionAndStatNames(c);
    c->DoFinalize();
  }
  // Gives a component's options and statistics the names that follow from
  // its full name.
  static void FixUpOptionAndStatNames(Component* c) {
    c->FixUpCommandLineOptions();
    if (!c->Stats().empty()) c->FixUpStatNames();
  }
  void PrintHierarchy_help(FILE* f, const Component* c) const;

  // The receivers of this cycle: a heap whose top is the receiver that runs
  // first; receiverPass, which grows by one per cycle, tells which components
  // are members of the set (the ones handed their messages at once are
  // members without a place in the heap).
  std::vector<ClockedComponent*> receiversThisCycle;
  uint64_t receiverPass;
  enum class Phase : uint8_t { Between, Starting, Receiving, Ending };
  Phase phase;
  ClockedComponent* currentReceiver;
  // The active set of the cycle being run, in execution order. Each entry
  // carries a copy of its component's ordering keys, so that sorting the
  // set reads no component: the depth (deeper first) and the priority
  // (higher first) folded into one rank that sorts ascending, then the
  // construction sequence.
  struct ActiveEntry {
    uint64_t rank;
    uint64_t sequence;
    ClockedComponent* component;
    static uint64_t RankOf(uint32_t depth, int32_t priority) {
      return (uint64_t(~depth) << 32) | uint64_t(0x7fffffffu - static_cast<uint32_t>(priority));
    }
    bool operator<(const ActiveEntry& o) const {
      if (rank != o.rank) return rank < o.rank;
      return sequence < o.sequence;
    }
  };
  std::vector<ActiveEntry> activeSet;
  // Puts the active set in execution order. A set already in order costs one
  // pass. The components of a cycle come from the queue as a few ordered
  // runs (one per cycle in which they were scheduled), which are merged; a
  // set of many runs (the first cycle, where every clocked component is due
  // in the order of the tree) is dealt out by rank, each rank's share
  // keeping its order, and only a share out of sequence order is sorted.
  void SortActiveSet();
  bool SortActiveSetByRank();
  std::vector<ActiveEntry> mergeScratch;
  std::vector<std::size_t> runStarts;
  std::vector<std::size_t> mergedStarts;
  struct RankShare {
    uint64_t rank;
    std::size_t count;
    uint8_t firstSight;
  };
  std::vector<RankShare> rankShares;
  std::vector<uint8_t> shareOf;
  std::vector<uint32_t> sequenceSlots;

  static unsigned takingApart;
};
