// The definitions of Domain.h. The root of the component tree and the cycle
// engine.
#include "Core/Domain.h"

#include <algorithm>

#include "Core/CommandLineOption.h"
#include "Util/Assert.h"
#include "Util/File.h"
#include "Util/SimOutput.h"

namespace {
// Heap order of the receivers set: the top is the receiver that runs first.
struct RunsLater {
  bool operator()(const ClockedComponent* a, const ClockedComponent* b) const {
    return ClockedComponentExecutionOrder()(b, a);
  }
};
}  // namespace

Domain::Domain(const OptionSet& anOptions, const std::string& name)
    : Component(name), options(anOptions), globalOptionList(), messagesOfInterest(), ScheduledComponents(0, 16),
      scheduledComponentCount(0), stopSimulation(false), CurrentCycle(0), receiverPass(1),
      phase(Phase::Between), currentReceiver(nullptr) {
  theDomain = this;  // the root is its own domain
  SetFullName(name);
  AddOption(&messagesOfInterest, "messagesOfInterest", RangeBasedSet<uint64_t>());
}

unsigned Domain::takingApart = 0;

Domain::~Domain() {
  ++takingApart;
  DeleteChildren();
  --takingApart;
}

bool Domain::Initialize() {
  AddStat(&CurrentCycle, "Cycles", "Cycles executed.", 1);
  stopSimulation = false;
  return true;
}

void Domain::UpdateNames() { UpdateNames_help(this); }

void Domain::UpdateNames_help(Component* c) {
  // A full name is built when its component joins its parent, so the names
  // are right unless one changed after its children had joined (the root
  // then says so); only then is every name compared with its parent's.
  bool check = true;
  if (c->Parent() == nullptr) {
    if (c->theFullName != c->theName) {
      c->theFullName = c->theName;
      c->namesMayBeStale = true;
    }
    check = c->namesMayBeStale;
  }
  struct Walk {
    bool check;
    // Rebuilds the name only where it differs, without a temporary string.
    // A name not built yet is left to be built from the parent's.
    static void FixName(Component* c) {
      std::string& full = c->theFullName;
      if (full.empty()) return;
      const std::string& parent = c->Parent()->FullName();
      const bool same = full.size() == parent.size() + 1 + c->theName.size() && full[parent.size()] == '/' &&
                        full.compare(parent.size() + 1, std::string::npos, c->theName) == 0 &&
                        full.compare(0, parent.size(), parent) == 0;
      if (!same) {
        full.assign(parent);
        full.push_back('/');
        full.append(c->theName);
      }
    }
    void Visit(Component* c) const {
      if (check) FixName(c);
      for (Component* child : c->theChildren) Visit(child);
      FixUpOptionAndStatNames(c);
    }
  };
  const Walk walk{check};
  if (c->Parent() != nullptr) Walk::FixName(c);
  for (Component* child : c->theChildren) walk.Visit(child);
  FixUpOptionAndStatNames(c);
  if (c->Parent() == nullptr) c->namesMayBeStale = false;
}

void Domain::Finalize() {
  // With every full name right (the usual case: no name was set by hand),
  // UpdateNames would only fix the statistics names, children after
  // parents: that is done in the scheduling walk, one walk instead of two.
  if (theFullName == theName && !namesMayBeStale) {
    Finalize_help<true>(this);
  } else {
    UpdateNames();
    Finalize_help<false>(this);
  }
  // The first cycle's active set holds every component scheduled here.
  activeSet.reserve(static_cast<std::size_t>(ScheduledComponents.GetSize()));
}

template <bool kFixStatNames>
void Domain::Finalize_help(Component* c) {
  FinalizeBefore(c);
  // A child without children of its own (most of the tree) is done here,
  // without a call.
  for (Component* child : c->theChildren) {
    if (child->theChildren.empty()) {
      FinalizeBefore(child);
      FinalizeAfter<kFixStatNames>(child);
    } else {
      Finalize_help<kFixStatNames>(child);
    }
  }
  FinalizeAfter<kFixStatNames>(c);
}

void Domain::ScheduleComponent(ClockedComponent* component, int32_t delay) {
  const Cycle due = CurrentCycle + static_cast<Cycle>(static_cast<int64_t>(delay));
  if (delay == 1 && component->mostRecentlyScheduledCycle == due) return;
  SIM_TRACE(Domain, "Scheduling %s @ now + %d\n", component->FullName().c_str(), delay);
  component->mostRecentlyScheduledCycle = due;
  if (ScheduledComponents.Push(component, due) && component->countAsScheduled) ++scheduledComponentCount;
  if (component->notifiesScheduled) component->NotifyScheduled(static_cast<unsigned>(delay));
}

void Domain::ScheduleReceive(ClockedComponent* component) {
  if (component->receiverPass == receiverPass) return;  // already a member
  component->receiverPass = receiverPass;
  // A member that sorts at or before the receiver being run is passed over
  // by this cycle's walk; it keeps its pending messages for a later cycle.
  if (phase == Phase::Receiving && !ClockedComponentExecutionOrder()(currentReceiver, component)) return;
  receiversThisCycle.push_back(component);
  std::push_heap(receiversThisCycle.begin(), receiversThisCycle.end(), RunsLater());
}

void Domain::DoCycle() {
  SIM_TRACE(Domain, "==== Cycle %lu ==== Pending %u\n", static_cast<unsigned long>(CurrentCycle),
            scheduledComponentCount);

  // 1. The active set: every component due now or earlier, once each. (The
  // hand-over is inlined at both of the queue's call sites: it runs for
  // every component of every cycle.)
  activeSet.clear();
  ScheduledComponents.PopAllDue(CurrentCycle, [this](ClockedComponent* c) __attribute__((always_inline)) {
    if (c->countAsScheduled) --scheduledComponentCount;
    activeSet.push_back(ActiveEntry{ActiveEntry::RankOf(c->executionDepth, c->schedulePriority), c->executionSequence, c});
  });
  SortActiveSet();
  activeSet.erase(std::unique(activeSet.begin(), activeSet.end(),
                              [](const ActiveEntry& a, const ActiveEntry& b) { return a.component == b.component; }),
                  activeSet.end());

  // 2. Start phase. The active set is a local copy: components scheduled
  // during this cycle do not join it.
  // Each member's startPass marks its start phase as still to come.
  std::vector<ActiveEntry> active;
  active.swap(activeSet);
  for (const ActiveEntry& e : active) e.component->startPass = receiverPass;
  phase = Phase::Starting;
  for (const ActiveEntry& e : active) {
    e.component->StartCycle();
    e.component->startPass = 0;
  }

  // 3. Receive phase, over the live set of receivers.
  phase = Phase::Receiving;
  while (!receiversThisCycle.empty()) {
    std::pop_heap(receiversThisCycle.begin(), receiversThisCycle.end(), RunsLater());
    ClockedComponent* c = receiversThisCycle.back();
    receiversThisCycle.pop_back();
    currentReceiver = c;
    c->Receive();
  }
  currentReceiver = nullptr;

  // 4. End phase. Receivers added now are dropped with the set below.
  phase = Phase::Ending;
  for (const ActiveEntry& e : active) e.component->EndCycle();
  phase = Phase::Between;

  // 5. Empty the receivers set.
  receiversThisCycle.clear();
  ++receiverPass;

  active.swap(activeSet);
  // 6. The next cycle.
  ++CurrentCycle;
}

void Domain::SortActiveSet() {
  const std::size_t n = activeSet.size();
  if (n < 2) return;
  // A small set (the usual case: the components handed messages in the
  // last cycle join its slot in delivery order) is sorted by insertion.
  if (n <= 32) {
    for (std::size_t i = 1; i < n; ++i) {
      if (!(activeSet[i] < activeSet[i - 1])) continue;
      const ActiveEntry e = activeSet[i];
      std::size_t j = i;
      do {
        activeSet[j] = activeSet[j - 1];
        --j;
      } while (j > 0 && e < activeSet[j - 1]);
      activeSet[j] = e;
    }
    return;
  }
  runStarts.clear();
  runStarts.push_back(0);
  constexpr std::size_t kMostRuns = 64;
  for (std::size_t i = 1; i < n; ++i)
    if (activeSet[i] < activeSet[i - 1]) {
      runStarts.push_back(i);
      if (runStarts.size() > kMostRuns) break;  // dealt out by rank: the rest is not needed
    }
  if (runStarts.size() == 1) return;
  if (runStarts.size() > kMostRuns) {
    if (!SortActiveSetByRank()) std::sort(activeSet.begin(), activeSet.end());
    return;
  }
  runStarts.push_back(n);
  mergeScratch.resize(n);
  // Bottom-up merging of neighbouring runs, from one vector into the other.
  std::vector<ActiveEntry>* from = &activeSet;
  std::vector<ActiveEntry>* to = &mergeScratch;
  while (runStarts.size() > 2) {
    mergedStarts.clear();
    std::size_t r = 0;
    for (; r + 2 < runStarts.size(); r += 2) {
      mergedStarts.push_back(runStarts[r]);
      std::merge(from->begin() + runStarts[r], from->begin() + runStarts[r + 1], from->begin() + runStarts[r + 1],
                 from->begin() + runStarts[r + 2], to->begin() + runStarts[r]);
    }
    if (r + 1 < runStarts.size()) {  // an odd run left over: copied as it is
      mergedStarts.push_back(runStarts[r]);
      std::copy(from->begin() + runStarts[r], from->begin() + runStarts[r + 1], to->begin() + runStarts[r]);
    }
    mergedStarts.push_back(n);
    runStarts.swap(mergedStarts);
    std::swap(from, to);
  }
  if (from != &activeSet) activeSet.swap(mergeScratch);
}

// Deals the set out by rank (a stable counting sort over the few ranks a
// machine has). A set whose sequences lie close together (the first cycle,
// where every clocked component is due) is dealt out in sequence order, by
// a walk over a table indexed by sequence (an entry met twice is one
// component due twice: it is kept once), so that every share comes out in
// order; otherwise the set is dealt out as it stands and only a share out of
// sequence order is sorted. False, with the set untouched, when it has too
// many ranks for that.
bool Domain::SortActiveSetByRank() {
  constexpr std::size_t kMostRanks = 64;
  const std::size_t n = activeSet.size();
  // The ranks in order of first sight, each entry's share, and the span of
  // the sequences, in one pass.
  rankShares.clear();
  shareOf.resize(n);
  uint64_t lowest = activeSet.front().sequence, highest = lowest;
  uint64_t lastRank = activeSet.front().rank;
  rankShares.push_back(RankShare{lastRank, 0, 0});
  std::size_t last = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const ActiveEntry& e = activeSet[k];
    if (e.rank != lastRank) {
      lastRank = e.rank;
      std::size_t i = 0;
      while (i < rankShares.size() && rankShares[i].rank != lastRank) ++i;
      if (i == rankShares.size()) {
        if (i == kMostRanks) return false;
        rankShares.push_back(RankShare{lastRank, 0, static_cast<uint8_t>(i)});
      }
      last = i;
    }
    ++rankShares[last].count;
    shareOf[k] = static_cast<uint8_t>(last);
    lowest = std::min(lowest, e.sequence);
    highest = std::max(highest, e.sequence);
  }
  const bool bySequence = highest - lowest < 8 * static_cast<uint64_t>(n);
  std::size_t kept = n;
  if (bySequence) {
    sequenceSlots.assign(static_cast<std::size_t>(highest - lowest) + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
      uint32_t& slot = sequenceSlots[static_cast<std::size_t>(activeSet[k].sequence - lowest)];
      if (slot != 0) {  // the component's other entry: one of them goes
        --rankShares[shareOf[k]].count;
        --kept;
      }
      slot = static_cast<uint32_t>(k + 1);
    }
  }

  // The shares in rank order; each share's count becomes the place of its
  // next entry, found through the share's index of first sight.
  std::sort(rankShares.begin(), rankShares.end(),
            [](const RankShare& a, const RankShare& b) { return a.rank < b.rank; });
  std::size_t place[kMostRanks];
  std::size_t at = 0;
  for (const RankShare& r : rankShares) {
    place[r.firstSight] = at;
    at += r.count;
  }
  mergeScratch.resize(kept);
  if (bySequence) {
    for (const uint32_t slot : sequenceSlots)
      if (slot != 0) mergeScratch[place[shareOf[slot - 1]]++] = activeSet[slot - 1];
  } else {
    for (std::size_t k = 0; k < n; ++k) mergeScratch[place[shareOf[k]]++] = activeSet[k];
    std::size_t begin = 0;
    for (const RankShare& r : rankShares) {
      const auto first = mergeScratch.begin() + static_cast<std::ptrdiff_t>(begin);
      const auto end = first + static_cast<std::ptrdiff_t>(r.count);
      if (!std::is_sorted(first, end)) std::sort(first, end);
      begin += r.count;
    }
  }
  activeSet.swap(mergeScratch);
  return true;
}

void Domain::RunSimulation() {
  while (!stopSimulation) DoCycle();
}

bool Domain::IsMessageOfInterest(const MessageConstRef& m) const { return IsMessageIdOfInterest(m->Id()); }

void Domain::NoteConfiguredDelay(const std::string& key, uint64_t cycles) {
  for (const auto& d : configuredDelays)
    if (d.first == key) return;
  configuredDelays.emplace_back(key, cycles);
}

void Domain::NoteMachineTotal(const OptionLimits::MachineTotal& total) {
  for (OptionLimits::MachineTotal& t : machineTotals)
    if (t.owner == total.owner && *t.option == *total.option && t.owners == total.owners) {
      t = total;
      return;
    }
  machineTotals.push_back(total);
}

void Domain::DumpOptionsWithValues(File& f) const {
  for (const CommandLineOption* o : globalOptionList) f.Print("%s\n", o->ToString().c_str());
}

void Domain::DumpOptions(File& f) const { DumpOptionsWithValues(f); }

void Domain::PrintHierarchy(FILE* f) const { PrintHierarchy_help(f, this); }

void Domain::PrintHierarchy_help(FILE* f, const Component* c) const {
  for (uint32_t i = 0; i < c->HierarchyDepth(); ++i) fputs("  ", f);
  fputs(c->Name().c_str(), f);
  fputs("\n", f);
  for (const Component* child : c->Children()) PrintHierarchy_help(f, child);
}
