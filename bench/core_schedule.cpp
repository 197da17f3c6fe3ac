// Scheduling and running N trivial clocked components for M cycles.
// Reports component-cycles per second (items_per_second).
#include <benchmark/benchmark.h>

#include <vector>

#include "Core/ClockedComponent.h"
#include "Core/Domain.h"
#include "Util/OptionSet.h"

namespace {

// Asks for the next cycle in its end phase, as most model components do.
class Ticker : public ClockedComponent {
 public:
  Ticker(Component* parent, const std::string& name, unsigned aDelay)
      : ClockedComponent(parent, name), delay(aDelay) {}
  bool DoStartCycle() override {
    ++work;
    return true;
  }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override {
    Schedule(delay);
    return true;
  }
  unsigned delay;
  uint64_t work = 0;
};

struct Machine {
  explicit Machine(int n, bool mixed) : sim(OptionSet(), "sim") {
    sim.Initialize();
    // Owners with a port each: two depths, as a port sits under its owner.
    for (int i = 0; i < n / 2; ++i) {
      owners.push_back(MakeChild<Ticker>(&sim, "owner", mixed ? 1 + i % 3 : 1));
      ports.push_back(MakeChild<Ticker>(owners.back(), "port", mixed ? 1 + (i * 7) % 20 : 1));
    }
    sim.Finalize();
    sim.DoCycle();
  }
  Domain sim;
  // The domain's children: it deletes them.
  std::vector<Ticker*> owners;
  std::vector<Ticker*> ports;
};

void RunCycles(benchmark::State& state, bool mixed) {
  const int n = static_cast<int>(state.range(0));
  const int cycles = 1000;
  Machine m(n, mixed);
  uint64_t before = 0;
  for (auto& t : m.owners) before += t->work;
  for (auto& t : m.ports) before += t->work;
  for (auto _ : state) {
    for (int c = 0; c < cycles; ++c) m.sim.DoCycle();
  }
  uint64_t after = 0;
  for (auto& t : m.owners) after += t->work;
  for (auto& t : m.ports) after += t->work;
  // Component-cycles actually run (start phases).
  state.SetItemsProcessed(static_cast<int64_t>(after - before));
}

void BM_EveryCycle(benchmark::State& state) { RunCycles(state, false); }
void BM_MixedDelays(benchmark::State& state) { RunCycles(state, true); }

BENCHMARK(BM_EveryCycle)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_MixedDelays)->Arg(256)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
