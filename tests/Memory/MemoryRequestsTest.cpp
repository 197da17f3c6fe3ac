/*
 * Tests the memory request classes one at a time: the text ToString writes for each kind, their
 * class ids and IsA chains, and the table of kind columns KindOfMemoryRequest returns. They also
 * check how constructors fill the shared base fields, what Clone keeps or drops, the store joined
 * from its address and data halves, and the allocation counters for each class of a chain. The
 * fixed tag, link and state pointer make each printed or copied field recognisable.
 */
#include "Trellis/Memory/MemoryRequests.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

const ValueTag kTag(3, 2, 1);  // wave 3, thread 2, asid 1
// prev 4, cur 5, next 6, ind 7, printed as <4, 5, 6>*7.
const MemLink kLink(4, 5, 6, 7);
// A pointer value only stored and compared, never dereferenced, so clones and joins can be checked
// for carrying or dropping it.
InstructionState* const kState = reinterpret_cast<InstructionState*>(0x1000);

// Starts from non-empty text to show that ToString replaces the string's content rather than
// appending to it, and checks that it returns that string's own buffer.
std::string Text(const TrellisValue& v) {
  std::string s = "old content";
  const char* c = v.ToString(s);
  EXPECT_EQ(c, s.c_str());
  return s;
}

// Tags print as <asid:thread:wave>, so kTag shows <1:2:3>; a ping value of all ones prints both in
// hex and as -1.
TEST(MemoryRequests, TextsOfEveryKind) {
  struct Case {
    TrellisValue::ConstRef request;
    const char* text;
  };
  const Case cases[] = {
      {new LoadRequest(kTag, kLink, false, 0xabc0, 32, Instruction::inB, kState),
       "Load Request <1:2:3><4, 5, 6>*7 32bits @ 0xabc0"},
      {new UnorderedLoadRequest(kTag, true, 0x10, 8, Instruction::inA, kState),
       "Unorderd Load Request <1:2:3> 8bits @ 0x10"},
      {new StoreDataRequest(kTag, kLink, 0xdeadbeef), "Store Data   <1:2:3><4, 5, 6>*7  0xdeadbeef"},
      {new StoreAddressRequest(kTag, kLink, true, 16, 0x2000), "Store Addr   <1:2:3><4, 5, 6>*7  16 bits @ 0x2000"},
      {new StoreFullRequest(kTag, kLink, true, 64, 0x3000, 0x55, Instruction::inA),
       "Store Full   <1:2:3><4, 5, 6>*7  0x55 to 64 bits @ 0x3000"},
      {new UnorderedStoreFullRequest(kTag, true, 8, 0x40, 0x1ff, Instruction::inA),
       "Unordered Store Full   <1:2:3>  0x1ff to 8 bits @ 0x40"},
      {new NoopRequest(kTag, kLink), "Noop         <1:2:3><4, 5, 6>*7"},
      {new NoopPingRequest(kTag, kLink, ~0ull, Instruction::inA),
       "NoopPing         <1:2:3><4, 5, 6>*7 v=0xffffffffffffffff -1 "},
      {new NoopPingRequest(kTag, kLink, 42, Instruction::inA), "NoopPing         <1:2:3><4, 5, 6>*7 v=0x2a 42 "},
      {new WaveAdvanceRequest(kTag, kLink), "Advance      <1:2:3><4, 5, 6>*7"},
      {new ThreadCreateRequest(kTag, kLink, -1, 9, Instruction::inA),
       "ThreadCreate      <1:2:3><4, 5, 6>*7 wave=-1 thread=9"},
      {new ThreadDestroyRequest(kTag, kLink, 12), "ThreadDestroy    <1:2:3><4, 5, 6>*7 thread 12"},
      {new TestAndSetRequest(kTag, kLink, 0x88, Instruction::inA), "TestAndSet         <1:2:3><4, 5, 6>*7 addr=0x88 "},
      {new SwapRequest(kTag, kLink, 0x90, 0x77, Instruction::inA),
       "Swap         <1:2:3><4, 5, 6>*7 addr=0x90 value=0x77"},
      {new CompareAndSwapRequest(kTag, kLink, 0x98, 1, 2, Instruction::inA),
       "CompareAndSwap         <1:2:3><4, 5, 6>*7 addr=0x98 compand=0x1 value=0x2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(*c.request), c.text);
}

TEST(MemoryRequests, NegativeLinksAndBigTagsPrint) {
  LoadRequest r(ValueTag(-1, 0, 0), MemLink(-1, 2, -2, -1), false, 0, 64, Instruction::inA, nullptr);
  // Wave -1 prints as 4294967295, its 32-bit unsigned form, while the link's negative fields print
  // signed.
  EXPECT_EQ(Text(r), "Load Request <0:0:4294967295><-1, 2, -2>*-1 64bits @ 0x0");
}

// Each kind has one id and is a memory request; the two unordered kinds are also their ordered
// counterparts, 3 and 6. The inner loop checks that no other id from 3 to 17 matches.
TEST(MemoryRequests, ClassIdsAndMembership) {
  struct Case {
    TrellisValue::ConstRef request;
    unsigned id;
    unsigned base;  // the kind it derives from, or 2
  };
  const Case cases[] = {
      {new LoadRequest(kTag, kLink, false, 0, 8, Instruction::inA, nullptr), 3, 2},
      {new StoreDataRequest(kTag, kLink, 0), 4, 2},
      {new StoreAddressRequest(kTag, kLink, true, 8, 0), 5, 2},
      {new StoreFullRequest(kTag, kLink, true, 8, 0, 0, Instruction::inA), 6, 2},
      {new NoopRequest(kTag, kLink), 7, 2},
      {new NoopPingRequest(kTag, kLink, 0, Instruction::inA), 8, 2},
      {new WaveAdvanceRequest(kTag, kLink), 9, 2},
      {new SwapRequest(kTag, kLink, 0, 0, Instruction::inA), 10, 2},
      {new CompareAndSwapRequest(kTag, kLink, 0, 0, 0, Instruction::inA), 11, 2},
      {new ThreadCreateRequest(kTag, kLink, 0, 0, Instruction::inA), 12, 2},
      {new ThreadDestroyRequest(kTag, kLink, 0), 13, 2},
      {new TestAndSetRequest(kTag, kLink, 0, Instruction::inA), 14, 2},
      {new UnorderedLoadRequest(kTag, false, 0, 8, Instruction::inA, nullptr), 15, 3},
      {new UnorderedStoreFullRequest(kTag, true, 8, 0, 0, Instruction::inA), 16, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.request->Class(), c.id);
    EXPECT_TRUE(c.request->IsA(Trellis::MemoryRequest)) << c.id;
    EXPECT_TRUE(c.request->IsA(c.base)) << c.id;
    for (unsigned other = 3; other <= 17; ++other) {
      if (other != c.id && other != c.base) {
        EXPECT_FALSE(c.request->IsA(other)) << c.id << " is not " << other;
      }
    }
  }
}

// The one list of the kinds, column by column, and no other class id is a
// request.
TEST(MemoryRequests, TheListOfKindsHoldsEveryColumnTheMemoryPathReads) {
  const struct {
    unsigned id;
    MemoryRequestKind kind;  // request, half, ordered, line, transaction, frontier
  } cases[] = {
      {Trellis::LoadRequest, {true, false, true, true, true, true}},
      {Trellis::StoreFullRequest, {true, false, true, true, true, false}},
      {Trellis::SwapRequest, {true, false, true, true, false, false}},
      {Trellis::CompareAndSwapRequest, {true, false, true, true, false, false}},
      {Trellis::TestAndSetRequest, {true, false, true, true, true, false}},
      {Trellis::NoopRequest, {true, false, true, false, false, true}},
      {Trellis::NoopPingRequest, {true, false, true, false, false, false}},
      {Trellis::WaveAdvanceRequest, {true, false, true, false, false, false}},
      {Trellis::ThreadDestroyRequest, {true, false, true, false, false, true}},
      {Trellis::StoreDataRequest, {true, true, false, false, false, true}},
      {Trellis::StoreAddressRequest, {true, true, false, false, false, false}},
      {Trellis::ThreadCreateRequest, {true, false, false, false, false, true}},
      {Trellis::UnorderedLoadRequest, {true, false, false, true, true, true}},
      {Trellis::UnorderedStoreFullRequest, {true, false, false, true, true, true}},
  };
  unsigned requests = 0;
  // Every id from 0 to 255 is asked, so the number reporting a request must equal the table's 14
  // entries, and any other id claiming to be a request fails the count.
  for (unsigned id = 0; id < 256; ++id) {
    const MemoryRequestKind k = KindOfMemoryRequest(id);
    requests += k.isRequest;
    // A transaction is about a line; a store half waits in no order itself.
    if (k.startsTransaction) {
      EXPECT_TRUE(k.hasLine) << id;
    }
    if (k.isStoreHalf) {
      EXPECT_FALSE(k.isOrdered) << id;
    }
    // Ids that are not requests must have every other column false.
    if (!k.isRequest) {
      EXPECT_FALSE(k.isStoreHalf || k.isOrdered || k.hasLine || k.startsTransaction || k.leavesByFrontier) << id;
    }
  }
  EXPECT_EQ(requests, std::size(cases));
  for (const auto& c : cases) {
    const MemoryRequestKind k = KindOfMemoryRequest(c.id);
    SCOPED_TRACE(c.id);
    EXPECT_EQ(k.isRequest, c.kind.isRequest);
    EXPECT_EQ(k.isStoreHalf, c.kind.isStoreHalf);
    EXPECT_EQ(k.isOrdered, c.kind.isOrdered);
    EXPECT_EQ(k.hasLine, c.kind.hasLine);
    EXPECT_EQ(k.startsTransaction, c.kind.startsTransaction);
    EXPECT_EQ(k.leavesByFrontier, c.kind.leavesByFrontier);
  }
}

TEST(MemoryRequests, UnorderedLoadIsAlsoTokenRequestAndLoad) {
  UnorderedLoadRequest r(kTag, false, 0, 8, Instruction::inA, nullptr);
  // One unordered load answers IsA for ids 0, 2, 3 and 15, while Class() reports only its own.
  EXPECT_TRUE(r.IsA(0));
  EXPECT_TRUE(r.IsA(2));
  EXPECT_TRUE(r.IsA(3));
  EXPECT_TRUE(r.IsA(15));
  EXPECT_EQ(r.Class(), 15u);
}

TEST(MemoryRequests, ConstructorsFillTheBase) {
  LoadRequest load(kTag, kLink, true, 0x1234, 0x10040, Instruction::inC, kState);
  EXPECT_EQ(load.bits, 0x40);  // kept in 16 bits
  EXPECT_TRUE(load.isFloatingPoint);
  EXPECT_EQ(load.address, 0x1234u);
  EXPECT_EQ(load.replyInput, Instruction::inC);
  EXPECT_EQ(load.state, kState);
  EXPECT_FALSE(load.isOrderSet);
  EXPECT_EQ(load.storeBuffer, nullptr);

  StoreAddressRequest address(kTag, kLink, false, 32, 0x5550);
  EXPECT_EQ(address.address, 0x5550u);  // the address half carries its address
  EXPECT_FALSE(address.aligned);
  // A store half has no instruction to reply to: replyInput is inInvalid and state is null.
  EXPECT_EQ(address.replyInput, Instruction::inInvalid);
  EXPECT_EQ(address.state, nullptr);

  StoreDataRequest data(kTag, kLink, 99);
  // The data half carries no address, so it stays 0.
  EXPECT_EQ(data.address, 0u);
  EXPECT_EQ(data.replyInput, Instruction::inInvalid);

  SwapRequest swap(kTag, kLink, 0x700, 5, Instruction::inB);
  EXPECT_EQ(swap.address, 0x700u);
  EXPECT_EQ(swap.value, 5u);
  EXPECT_EQ(swap.replyInput, Instruction::inB);

  UnorderedStoreFullRequest ustore(kTag, true, 8, 0x40, 1, Instruction::inA);
  // An unordered store is built without a link, so every link field is 0.
  EXPECT_EQ(ustore.link.prev, 0);
  EXPECT_EQ(ustore.link.cur, 0);
  EXPECT_EQ(ustore.link.next, 0);
  EXPECT_EQ(ustore.link.ind, 0);

  ThreadDestroyRequest destroy(kTag, kLink, 0x1fffffffeull);
  EXPECT_EQ(destroy.thread, -2);  // the low 32 bits, signed
  ThreadCreateRequest create(kTag, kLink, 4, 8, Instruction::inA);
  EXPECT_EQ(create.startingWave, 4);
  EXPECT_EQ(create.threadID, 8);
}

TEST(MemoryRequests, ClonesCopyTheirKind) {
  LoadRequest load(kTag, kLink, true, 0x1234, 16, Instruction::inC, kState);
  TrellisValue::Ref c = load.Clone();
  // A clone is a new value with its own ID.
  EXPECT_NE(c->GetID(), load.GetID());
  EXPECT_EQ(c->Class(), 3u);
  EXPECT_EQ(Text(*c), Text(load));
  auto l = c.static_downcast<LoadRequest>();
  EXPECT_EQ(l->state, kState);
  EXPECT_EQ(l->replyInput, Instruction::inC);
  EXPECT_TRUE(l->isFloatingPoint);

  UnorderedLoadRequest uload(kTag, false, 0x20, 8, Instruction::inA, kState);
  TrellisValue::Ref uc = uload.Clone();
  // Cloning an unordered load yields a plain LoadRequest, class 3, printing the zero link.
  EXPECT_EQ(uc->Class(), 3u);
  EXPECT_EQ(Text(*uc), "Load Request <1:2:3><0, 0, 0>*0 8bits @ 0x20");

  StoreAddressRequest address(kTag, kLink, false, 32, 0x5550);
  EXPECT_EQ(Text(*address.Clone()), Text(address));
  EXPECT_EQ(address.Clone()->Class(), 5u);

  StoreFullRequest store(kTag, kLink, true, 64, 0x3000, 7, Instruction::inB);
  store.state = kState;
  TrellisValue::Ref sc = store.Clone();
  EXPECT_EQ(Text(*sc), Text(store));
  // A cloned full store keeps every printed field but not replyInput or state.
  EXPECT_EQ(sc.static_downcast<StoreFullRequest>()->replyInput, Instruction::inInvalid);
  EXPECT_EQ(sc.static_downcast<StoreFullRequest>()->state, nullptr);

  UnorderedStoreFullRequest ustore(kTag, true, 8, 0x40, 1, Instruction::inA);
  ustore.state = kState;
  TrellisValue::Ref usc = ustore.Clone();
  // An unordered store clones into a StoreFullRequest, class 6, keeping the zero link and dropping
  // replyInput and state.
  EXPECT_EQ(usc->Class(), 6u);
  auto us = usc.static_downcast<StoreFullRequest>();
  EXPECT_EQ(us->link.cur, 0);
  EXPECT_EQ(us->link.prev, 0);
  EXPECT_EQ(us->replyInput, Instruction::inInvalid);
  EXPECT_EQ(us->state, nullptr);
}

TEST(MemoryRequestsDeathTest, KindsWithoutCloneEndTheRun) {
  NoopRequest noop(kTag, kLink);
  // Clone on these kinds aborts with this message instead of returning a copy.
  EXPECT_DEATH(noop.Clone(), "Clone not implemented NOT IMPLEMENTED");
  SwapRequest swap(kTag, kLink, 0, 0, Instruction::inA);
  EXPECT_DEATH(swap.Clone(), "Clone not implemented NOT IMPLEMENTED");
}

// The joined store takes address, bits, aligned, state and storeBuffer from the address half and
// only data from the data half; it has no reply input.
TEST(MemoryRequests, JoinedStoreTakesTheAddressHalf) {
  RefCount::Reference<StoreAddressRequest> address(new StoreAddressRequest(kTag, kLink, false, 16, 0x600));
  address->state = kState;
  address->storeBuffer = reinterpret_cast<AbstractStoreBuffer*>(0x2000);
  RefCount::Reference<const StoreDataRequest> data(new StoreDataRequest(kTag, kLink, 0xbeef));
  StoreFullRequest joined(address, data);
  EXPECT_EQ(joined.Class(), 6u);
  EXPECT_EQ(joined.address, 0x600u);
  EXPECT_EQ(joined.bits, 16);
  EXPECT_FALSE(joined.aligned);
  EXPECT_EQ(joined.data, 0xbeefu);
  EXPECT_EQ(joined.state, kState);
  EXPECT_EQ(joined.storeBuffer, reinterpret_cast<AbstractStoreBuffer*>(0x2000));
  EXPECT_EQ(joined.replyInput, Instruction::inInvalid);
  EXPECT_EQ(Text(joined), "Store Full   <1:2:3><4, 5, 6>*7  0xbeef to 16 bits @ 0x600");
}

// Each class of the chain has its own counters, so one UnorderedLoadRequest raises the live counts
// of TrellisMemoryRequest, LoadRequest and UnorderedLoadRequest alike. Counts are compared as
// differences from the starting values, since other tests leave their own totals.
TEST(MemoryRequests, TrackersCountEveryClassOfTheChain) {
  const Counter base = AllocationTracker<TrellisMemoryRequest>::liveInstances;
  const Counter loads = AllocationTracker<LoadRequest>::liveInstances;
  const Counter uloads = AllocationTracker<UnorderedLoadRequest>::liveInstances;
  const Counter uloadsMade = AllocationTracker<UnorderedLoadRequest>::allocatedInstances;
  {
    TrellisValue::ConstRef r(new UnorderedLoadRequest(kTag, false, 0, 8, Instruction::inA, nullptr));
    EXPECT_EQ(AllocationTracker<TrellisMemoryRequest>::liveInstances, base + 1);
    EXPECT_EQ(AllocationTracker<LoadRequest>::liveInstances, loads + 1);
    EXPECT_EQ(AllocationTracker<UnorderedLoadRequest>::liveInstances, uloads + 1);
    EXPECT_EQ(AllocationTracker<UnorderedLoadRequest>::allocatedInstances, uloadsMade + 1);
  }
  EXPECT_EQ(AllocationTracker<TrellisMemoryRequest>::liveInstances, base);
  EXPECT_EQ(AllocationTracker<LoadRequest>::liveInstances, loads);
  EXPECT_EQ(AllocationTracker<UnorderedLoadRequest>::liveInstances, uloads);
  // allocatedInstances only grows: it stays one higher after the request is released, while the
  // live counts return to where they began.
  EXPECT_EQ(AllocationTracker<UnorderedLoadRequest>::allocatedInstances, uloadsMade + 1);
}

}  // namespace
