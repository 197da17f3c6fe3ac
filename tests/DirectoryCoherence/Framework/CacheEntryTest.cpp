// The cache side's entry: its address follows its L1 frame.
#include <gtest/gtest.h>

#include <sstream>

#include "Core/Cache/Cache.h"
#include "Core/Cache/CacheBank.h"
#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheOptions.h"
#include "Core/Cache/CacheTransaction.h"
#include "DCTestSupport.h"

using namespace dctest;

namespace {

// A cache entry whose every handler does nothing, so the test sees only what the DCCacheEntry base
// derives from the frame it was built on.
class ToyCacheEntry : public DCCacheEntry {
 public:
  ToyCacheEntry(DCComponent* owner, const RefCount::Reference<CacheBlock>& block) : DCCacheEntry(owner, block) {}
  void HandleOneEvent() override {}
  void Flush(const RefCount::Reference<CacheTransaction>&) override {}
  void WriteBack(const RefCount::Reference<CacheTransaction>&) override {}
  void LoadBlock(const RefCount::Reference<CacheTransaction>&) override {}
  void GetReadAccess(const RefCount::Reference<CacheTransaction>&) override {}
  void GetWriteAccess(const RefCount::Reference<CacheTransaction>&) override {}
  void Store(const RefCount::Reference<CacheTransaction>&) override {}
  void Load(const RefCount::Reference<CacheTransaction>&) override {}
};

TEST(DCCacheEntry, ItsAddressIsTheBlockItsFrameHoldsNow) {
  ToyRig rig;
  CacheOptions options(&rig.sim, "L1Cache", "RoundRobin");
  Cache cache(&options, &rig.sim, "cache");
  // The frame is taken from the bank that 0x40 maps to; its block address is then set by hand,
  // since nothing has filled it.
  RefCount::Reference<CacheBlock> frame = cache.BankForAddress(0x40).GetBlockForAddress(0x40);
  ASSERT_TRUE(frame.isValid());
  frame->SetBlockAddress(0x40);
  ToyCacheEntry* e = rig.a.Adopt(new ToyCacheEntry(&rig.a, frame));
  EXPECT_EQ(e->Block(), frame);
  EXPECT_EQ(e->Address(), 0x40u);
  std::ostringstream os;
  e->Print(os);
  // Print gives the owner's full name followed by the entry's address in hex.
  EXPECT_EQ(os.str(), "sim/a/DCEntry(0x40)");
  // Refilling the frame with another block moves the entry with it: Address() now reads 0x1000
  // although the entry itself was not touched.
  frame->SetBlockAddress(0x1000);
  EXPECT_EQ(e->Address(), 0x1000u);
  rig.a.adopted.clear();
}

}  // namespace
