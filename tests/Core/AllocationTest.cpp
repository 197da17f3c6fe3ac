// The cycle loop allocates nothing once it has warmed up: scheduled entries
// live in vectors that keep their capacity.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "Core/Domain.h"
#include "CoreTestSupport.h"

namespace {
long allocations = 0;
}

void* operator new(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace coretest;

namespace {

class Periodic : public ClockedComponent {
 public:
  Periodic(Component* parent, const std::string& name, unsigned aDelay)
      : ClockedComponent(parent, name), delay(aDelay) {}
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override {
    Schedule(delay);
    Schedule(delay);
    return true;
  }
  unsigned delay;
};

TEST(CycleLoop, NoAllocationPerScheduledEntryInSteadyState) {
  Domain sim(Options(), "sim");
  sim.Initialize();
  std::vector<std::unique_ptr<Periodic>> owners, ports;
  for (unsigned i = 0; i < 64; ++i) {
    owners.push_back(std::make_unique<Periodic>(&sim, "owner", 1 + i % 3));
    ports.push_back(std::make_unique<Periodic>(owners.back().get(), "port", 1 + (i * 7) % 40));
  }
  sim.Finalize();
  for (int c = 0; c < 500; ++c) sim.DoCycle();  // warm up: vectors reach their size
  const long before = allocations;
  EXPECT_GT(before, 0);  // the counter sees the set-up's allocations
  for (int c = 0; c < 2000; ++c) sim.DoCycle();
  EXPECT_EQ(allocations - before, 0);
  EXPECT_TRUE(sim.WorkToDo());
}

}  // namespace
