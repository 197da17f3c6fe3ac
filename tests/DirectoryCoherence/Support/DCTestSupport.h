#pragma once
// What the directory coherence tests share: a fake message maker (the seam
// in place of the simulator's NewMessage), a fake component that hosts
// entries on a bare Domain, and a toy protocol of two networks.
//
//  - dctest::FakeMessageMaker builds plain TrellisMessages and remembers
//    every message made and every delivery recorded.
//  - dctest::FakeDCComponent is a clocked networked component with the
//    DCComponent mix-in. Its start phase releases the delayed messages and
//    pushes and runs the ready entries; its end phase resets the executed
//    entries. TransmitMessage logs the message with the cycle and, when
//    `deliver` is set (default), pushes the value at once into the entry of
//    the destination component (a FakeDCComponent) for the value's address,
//    made on first use through the component's creator.
//  - The toy protocol: networks "Request" (0) and "Response" (1), states
//    "Idle" and "Busy", and a ToyMessage whose kind picks the event:
//      Get   (Request)  Idle|Busy -> Busy: answer an Ack to the sender
//                       (peek-and-send), record, pop; when the message's
//                       tag is negative instead: pop and go Idle.
//      Hold  (Request)  record, recycle the request (stays).
//      Peek  (Request)  answer an Ack (peek-and-send), record; no pop.
//      Skip  (Request)  a send whose function answers false, record, pop;
//                       -> Idle.
//      Ack   (Response) record, pop; -> Idle.
//    The Response queue is served before the Request queue. Every handled
//    message is recorded in the entry's log as (cycle, kind, tag).
//
// Typical use:
//   dctest::ToyRig rig;                    // domain "sim", components a, b
//   ToyEntry* e = rig.a.EntryFor(0x40);
//   rig.a.At(2, [&] { e->Push(rig.Request(0x40, dctest::ToyMessage::Get, 1, &rig.b)); });
//   rig.Run(3);                            // cycles 1, 2 and 3: e handles the Get in 3
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Domain.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Trellis/DirectoryCoherence/DCComponent.h"
#include "Trellis/DirectoryCoherence/DCEntry.h"
#include "Trellis/DirectoryCoherence/DCEntryCreator.h"
#include "Util/OptionSet.h"

namespace dctest {

using namespace DirectoryCoherence;

class FakeMessageMaker : public DCMessageMaker {
 public:
  TrellisMessageConstRef NewMessage(const TrellisValue::ConstRef& value, const OutputAddress& src,
                                    const InputAddress& dst) override;
  void RecordMessageDelivery(const TrellisMessageConstRef& message, Component* receiver) override;

  std::vector<TrellisMessageConstRef> made;
  std::vector<std::pair<TrellisMessageConstRef, Component*>> delivered;
};

// One handled or transmitted thing, with the cycle it happened in.
struct ToyRecord {
  Cycle cycle;
  int kind;
  int tag;
  bool operator==(const ToyRecord& o) const { return cycle == o.cycle && kind == o.kind && tag == o.tag; }
};
std::ostream& operator<<(std::ostream& os, const ToyRecord& r);

struct ToyMessage {
  enum Kind { Get = 0, Hold = 1, Peek = 2, Skip = 3, Ack = 4 };
  ToyMessage() : address(0), kind(Get), tag(0), sender(nullptr) {}
  ToyMessage(TrellisAddress a, Kind k, int t, DCComponent* s) : address(a), kind(k), tag(t), sender(s) {}
  TrellisAddress Address() const { return address; }
  const DCComponentSet& Destination() const { return destination; }

  TrellisAddress address;
  Kind kind;
  int tag;
  DCComponent* sender;
  DCComponentSet destination;
};

class FakeDCComponent;

// The allocation of a class that tests place with SlotsInDescendingOrder:
// the global allocator's, except while slots are open. The blocks of slots
// live until the program ends (a freed slot is not used again).
template <class T>
class PlacedInDescendingOrder {
 public:
  static void* operator new(std::size_t size) {
    Slots& s = TheSlots();
    if (s.left == 0 || size != sizeof(T)) return ::operator new(size);
    --s.left;
    return s.blocks.back().get() + s.left * sizeof(T);
  }
  static void operator delete(void* p) {
    if (!TheSlots().Holds(p)) ::operator delete(p);
  }

  static void Open(std::size_t n) {
    Slots& s = TheSlots();
    s.blocks.emplace_back(new unsigned char[n * sizeof(T)]);
    s.sizes.push_back(n * sizeof(T));
    s.left = n;
  }
  static void Close() { TheSlots().left = 0; }

 private:
  struct Slots {
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    std::vector<std::size_t> sizes;
    std::size_t left = 0;
    bool Holds(const void* p) const {
      const unsigned char* b = static_cast<const unsigned char*>(p);
      for (std::size_t i = 0; i < blocks.size(); ++i)
        if (b >= blocks[i].get() && b < blocks[i].get() + sizes[i]) return true;
      return false;
    }
  };
  static Slots& TheSlots() {
    static Slots slots;
    return slots;
  }
};

class ToyEntry : public DCDirEntry, public PlacedInDescendingOrder<ToyEntry> {
 public:
  ToyEntry(DCComponent* owner, TrellisAddress address) : DCDirEntry(owner, nullptr, address) {}
  void HandleOneEvent() override;

  // Filled in by the creator's declaration.
  NetworkId requestNet = -1;
  NetworkId responseNet = -1;
  StateMachine::Event events[5];
  std::vector<ToyRecord> log;
  // Calls of HandleOneEvent that found something to handle.
  int handled = 0;
};

class ToyCreator : public DCEntryCreator {
 public:
  ToyEntry* NewToyEntry(DCComponent* owner, TrellisAddress address);

  void DeclareNetworks() override;
  void DeclareStates() override;
  void DeclareEvents() override;
  void DeclareActions() override;
  void DeclareConstraints() override;
  void DeclareTransitions() override;
  StateRef InitialState() override { return State("Idle"); }

  // Calls of the Skip send function (which always declines).
  int skipCalls = 0;
};

class FakeDCComponent : public TrellisNetworkedComponent,
                        public DCComponent,
                        public PlacedInDescendingOrder<FakeDCComponent> {
 public:
  FakeDCComponent(Component* parent, const std::string& name, ToyCreator* creator,
                  DCCoherenceMonitor* monitor = nullptr);
  ~FakeDCComponent() override;
  // Placed by the tests' slots, with the class's own new and delete: a fake
  // made so is not owned (no MakeChild marked it), and belongs to its maker.
  using PlacedInDescendingOrder<FakeDCComponent>::operator new;
  using PlacedInDescendingOrder<FakeDCComponent>::operator delete;

  bool DoStartCycle() override;
  bool DoEndCycle() override;
  // The mix-in's send (Component has one of the same name).
  using DCComponent::SendMessage;
  void TransmitMessage(const TrellisMessageConstRef& message) override;
  TrellisNetworkedComponent* TrComponent() override { return this; }
  const TrellisNetworkedComponent* TrComponent() const override { return this; }

  // Runs fn in this component's start phase of cycle c, after the entries
  // of the cycle have run (so an entry it makes ready runs in c + 1, as one
  // made ready by another entry's event), and schedules the component for
  // it; c must not lie in the past (between cycles, NextCycle() is the
  // earliest).
  void At(Cycle c, std::function<void()> fn);
  // The same, at the beginning of the start phase, before anything is
  // released or run.
  void Before(Cycle c, std::function<void()> fn);

  // The entry of the address, made on first use.
  ToyEntry* EntryFor(TrellisAddress address);
  // An entry that is not registered by address (for entries of own classes).
  template <class E>
  E* Adopt(E* entry) {
    adopted.emplace_back(entry);
    return entry;
  }

  ToyCreator* creator;
  bool deliver = true;
  // (cycle, message) of every transmission, in order.
  std::vector<std::pair<Cycle, TrellisMessageConstRef>> transmitted;
  std::vector<Cycle> startCycles;
  std::map<TrellisAddress, std::unique_ptr<ToyEntry>> entries;
  std::vector<std::unique_ptr<DCEntry>> adopted;
  std::multimap<Cycle, std::function<void()>> hooks;
  std::multimap<Cycle, std::function<void()>> earlyHooks;
};

// A domain "sim" with a message maker, a toy creator and the components "a"
// and "b", a made before b. Its destructor drops the messages (made,
// transmitted, waiting) before the components go; a test that keeps
// messages of its own declares them after the rig.
struct ToyRig {
  ToyRig();
  ~ToyRig();
  // Runs n cycles; returns the cycle the next DoCycle runs.
  Cycle Run(int n);
  // The cycle the next DoCycle runs.
  Cycle NextCycle() const { return sim.CurrentCycle; }
  DCCoherenceValueConstRef Request(TrellisAddress address, ToyMessage::Kind kind, int tag, DCComponent* sender);
  DCCoherenceValueConstRef Response(TrellisAddress address, int tag, DCComponent* sender);

  Domain sim;
  FakeMessageMaker maker;
  ToyCreator creator;
  FakeDCComponent a;
  FakeDCComponent b;
};

// Makes the next n objects of type T (a class derived from
// PlacedInDescendingOrder<T>) land at descending addresses, whatever the
// allocator: they are made in one block of n slots, from the top slot down.
// For tests that must tell creation order from address order:
//   { SlotsInDescendingOrder<ToyEntry> s(3); /* make 3 ToyEntries */ }
template <class T>
class SlotsInDescendingOrder {
 public:
  explicit SlotsInDescendingOrder(std::size_t n) { PlacedInDescendingOrder<T>::Open(n); }
  ~SlotsInDescendingOrder() { PlacedInDescendingOrder<T>::Close(); }
  SlotsInDescendingOrder(const SlotsInDescendingOrder&) = delete;
  SlotsInDescendingOrder& operator=(const SlotsInDescendingOrder&) = delete;
};

// The kind and tag of a toy value.
const ToyMessage& ToyOf(const TrellisValue::ConstRef& value);

}  // namespace dctest
