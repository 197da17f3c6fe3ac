#include <gtest/gtest.h>

#include <string>

#include "SharingTestRig.h"

namespace {

using namespace SharingCoherence;
using sharingtest::Rig;
using sharingtest::ValueRef;

typedef RefCount::Reference<SharingCoherence::MemoryTransaction> TransactionRef;

struct SharingMessages : testing::Test {
  // Members are initialized in declaration order (rig, access, t), so the transaction can read the
  // rig's options and the access built just before it.
  SharingMessages() : rig(), access(Rig::Load(0x678)), t(new MemoryTransaction(nullptr, access, *rig.options)) {}
  CoherenceValueRef Request(uint64_t address = 0x640) {
    return CoherenceValueRef(new ReadSharedRequest(address, access->request->tag, t));
  }
  Rig rig;
  sharingtest::AccessRef access;
  TransactionRef t;
};

TEST_F(SharingMessages, TransactionTakesTheLineAddress) {
  // With the default 64-byte lines, 0x678 & ~0x3F = 0x640. The transaction is not yet bound to a
  // set or a line.
  EXPECT_EQ(t->lineAddress, 0x640u);
  EXPECT_EQ(t->mySet, nullptr);
  EXPECT_EQ(t->myLine, nullptr);
  EXPECT_EQ(t->accessState, access);
  std::string a;
  access->ToString(a);
  EXPECT_EQ(t->ToString(), "MemoryTransaction " + a + ", 0x640");
}

TEST_F(SharingMessages, ClassIdsAndMembership) {
  CoherenceValueRef r = Request();
  CoherenceValueRef self(new SelfInvalidationRequest(0x80, access->request->tag, t, access->request));
  const struct {
    CoherenceValueRef v;
    unsigned id;
  } cases[] = {
      {r, 31},
      {self, 33},
      {CoherenceValueRef(new InvalidateRead(r)), 35},
      {CoherenceValueRef(new InvalidateReadAck(r)), 36},
      {CoherenceValueRef(new InvalidateWrite(r)), 37},
      {CoherenceValueRef(new InvalidateWriteAck(r)), 38},
      {CoherenceValueRef(new CacheLineDemotion(r)), 40},
      {CoherenceValueRef(new CacheLineDemotionAck(r)), 41},
      {CoherenceValueRef(new ReadSharedGrant(r)), 47},
      {CoherenceValueRef(new SharedGrantAck(r)), 51},
  };
  // Each kind must be a coherence value and not a memory request; the ids pin each kind to one
  // class number.
  for (const auto& c : cases) {
    EXPECT_EQ(c.v->Class(), c.id);
    EXPECT_TRUE(c.v->IsA(Trellis::TrellisCoherenceValue)) << c.id;
    EXPECT_FALSE(c.v->IsA(Trellis::MemoryRequest)) << c.id;
  }
}

TEST_F(SharingMessages, PrintedFormsByteForByte) {
  CoherenceValueRef r = Request();
  std::string rt = "Read Sh Req 0x640 releaseAddress=0x0";
  EXPECT_EQ(r->ToString(), rt);
  EXPECT_EQ(ValueRef(new InvalidateRead(r))->ToString(), "InvalidateRead  0x640 [" + rt + "]");
  EXPECT_EQ(ValueRef(new InvalidateReadAck(r))->ToString(), "InvalidateReadAck  0x640 [" + rt + "]");
  EXPECT_EQ(ValueRef(new InvalidateWrite(r))->ToString(), "InvalidateWrite  0x640 [" + rt + "]");
  EXPECT_EQ(ValueRef(new InvalidateWriteAck(r))->ToString(), "InvalidateWriteAck  0x640 [" + rt + "]");
  EXPECT_EQ(ValueRef(new CacheLineDemotion(r))->ToString(), "CacheLineDemotion  0x640 [" + rt + "]");
  EXPECT_EQ(ValueRef(new CacheLineDemotionAck(r))->ToString(), "CacheLineDemotionAck  0x640 [" + rt + "]");
  // Unlike invalidations and demotions, grants print only their name and address and do not embed
  // the answered request.
  EXPECT_EQ(ValueRef(new ReadSharedGrant(r))->ToString(), "Read Sh Grant 0x640");
  EXPECT_EQ(ValueRef(new SharedGrantAck(r))->ToString(), "Shared Grant Ack 0x640");
  CoherenceValueRef self(new SelfInvalidationRequest(0xabc0, access->request->tag, t, access->request));
  std::string request;
  access->request->ToString(request);
  EXPECT_EQ(self->ToString(), "SelfInvalidationRequest  0xabc0 [" + request + "]");
  // A string given in is replaced, not appended to.
  std::string s = "junk";
  r->ToString(s);
  EXPECT_EQ(s, rt);
}

TEST_F(SharingMessages, ANestedDemotionAcknowledgement) {
  CoherenceValueRef r = Request(0x40);
  CoherenceValueRef d(new CacheLineDemotion(r));
  CoherenceValueRef ack(new CacheLineDemotionAck(d));
  EXPECT_EQ(ack->ToString(),
            "CacheLineDemotionAck  0x40 [CacheLineDemotion  0x40 [Read Sh Req 0x40 releaseAddress=0x0]]");
}

TEST_F(SharingMessages, AnAnswerKeepsTagAddressAndTransactionWithAFreshId) {
  CoherenceValueRef r = Request();
  RefCount::Reference<const InvalidateWrite> w(new InvalidateWrite(r));
  EXPECT_NE(w->GetID(), r->GetID());
  EXPECT_TRUE(w->tag.SameAs(r->tag));
  EXPECT_EQ(w->address, 0x640u);
  EXPECT_EQ(w->state.get(), t.get());
  EXPECT_EQ(w->invalidateFor, r);
  // The acknowledgement takes its transaction through w, so r, w and a all share t, and a's
  // invalidateFor is w itself.
  RefCount::Reference<const InvalidateWriteAck> a(new InvalidateWriteAck(CoherenceValueRef(w)));
  EXPECT_EQ(a->state.get(), t.get());
  EXPECT_EQ(a->invalidateFor.get(), w.get());
  // The victim's address, the missing access's transaction and request.
  RefCount::Reference<const SelfInvalidationRequest> self(
      new SelfInvalidationRequest(0x4000, access->request->tag, t, access->request));
  EXPECT_EQ(self->address, 0x4000u);
  EXPECT_EQ(self->state.get(), t.get());
  EXPECT_EQ(self->invalidateFor, access->request);
}

TEST_F(SharingMessages, LastReferencesReleaseTheChain) {
  // Counts are compared with their values on entry, not with zero, so instances held elsewhere do
  // not matter.
  const Counter live = AllocationTracker<ReadSharedRequest>::liveInstances;
  const Counter acks = AllocationTracker<CacheLineDemotionAck>::liveInstances;
  {
    // The ack holds the only reference to the demotion, which holds the only reference to the
    // request. Leaving the block drops the ack and, with it, the whole chain.
    CoherenceValueRef ack(new CacheLineDemotionAck(CoherenceValueRef(new CacheLineDemotion(Request()))));
    EXPECT_EQ(AllocationTracker<ReadSharedRequest>::liveInstances, live + 1);
    EXPECT_EQ(AllocationTracker<CacheLineDemotionAck>::liveInstances, acks + 1);
  }
  EXPECT_EQ(AllocationTracker<ReadSharedRequest>::liveInstances, live);
  EXPECT_EQ(AllocationTracker<CacheLineDemotionAck>::liveInstances, acks);
}

}  // namespace
