// The cycle loop allocates nothing once it has warmed up: scheduled entries
// live in vectors that keep their capacity. Building a component allocates
// nothing beyond the object for its name, short or long (once a component of
// that name was built), nor for its place among its parent's first children.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "Core/Domain.h"
#include "Core/InputPort.h"
#include "Core/OutputPort.h"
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
  for (unsigned i = 0; i < 64; ++i) {
    Periodic* owner = MakeChild<Periodic>(&sim, "owner", 1 + i % 3);
    MakeChild<Periodic>(owner, "port", 1 + (i * 7) % 40);
  }
  sim.Finalize();
  for (int c = 0; c < 500; ++c) sim.DoCycle();  // warm up: vectors reach their size
  const long before = allocations;
  EXPECT_GT(before, 0);  // the counter sees the set-up's allocations
  for (int c = 0; c < 2000; ++c) sim.DoCycle();
  EXPECT_EQ(allocations - before, 0);
  EXPECT_TRUE(sim.WorkToDo());
}

TEST(ComponentConstruction, NoAllocationBeyondTheObject) {
  Domain sim(Options(), "sim");
  const std::string longer(40, 'x');
  struct Case {
    const char* what;
    std::string name;
    std::function<Component*(Component*, const std::string&)> build;
  };
  const Case cases[] = {
      {"short name", "queueInputs", [](Component* p, const std::string& n) { return MakeChild<Component>(p, n); }},
      {"long name from a literal", "outToNetworkSwitchOutput",
       [](Component* p, const std::string&) { return MakeChild<Component>(p, "outToNetworkSwitchOutput"); }},
      {"long name from a string", longer, [](Component* p, const std::string& n) { return MakeChild<Component>(p, n); }},
      {"output port from a literal", "inToInternalPEsOutput",
       [](Component* p, const std::string&) -> Component* {
         return MakeChild<NoDelayOutputPort>(p, nullptr, "inToInternalPEsOutput");
       }},
      {"input port from a literal", "outFromInternalPEsInput",
       [](Component* p, const std::string&) -> Component* { return MakeChild<ClockedInputPort>(p, "outFromInternalPEsInput"); }},
  };
  // The first component of a long name makes the name's one copy.
  for (const Case& k : cases) MakeChild<Component>(&sim, k.name);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Periodic* parent = MakeChild<Periodic>(&sim, "parent", 1);
    const long before = allocations;
    Component* c = k.build(parent, k.name);
    EXPECT_EQ(allocations - before, 1) << "the object itself and nothing more";
    EXPECT_EQ(c->Name(), k.name);
    EXPECT_EQ(c->FullName(), "sim/parent/" + k.name);
  }
}

}  // namespace
