#pragma once
// Named statistics bound to members of their owner, and the tree of
// containers that the STATISTICS block walks. A statistic reads its member
// only when the block is printed.
#include <cmath>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "Util/Printable.h"

class StatsContainer;

// Floating values print in the stream's default format, except that a NaN
// prints as "nan" whatever its sign bit (0/0 on this host has it set). The
// stream's width applies as for any value.
inline void PrintFloating(std::ostream& os, double v) {
  if (std::isnan(v))
    os << "nan";
  else
    os << v;
}

// The one global sink of DoStatsOutput.
class StatsOutputHandler {
 public:
  virtual void Output(StatsContainer* root) = 0;
  virtual ~StatsOutputHandler() {}
};

// What AddStat sets a member to after registering it. Numbers, strings and
// anything default-constructible get T(); the histogram types specialise it.
template <typename T, typename = void>
struct StatInitialValue {
  static void Apply(T* storage) { *storage = T(); }
};

class StatsContainer {
 public:
  class AbstractStat : public BetterPrintable {
   public:
    AbstractStat(const std::string& aName, const std::string& aDescription)
        : name(aName), fullName(aName), description(aDescription) {}
    ~AbstractStat() override {}
    void Print(std::ostream& os) const override = 0;
    using BetterPrintable::Print;

    const std::string& Name() const { return name; }
    const std::string& FullName() const { return fullName; }
    const std::string& Description() const { return description; }
    void SetPrefix(const std::string& prefix) {
      fullName.assign(prefix);
      fullName.append(name);
    }

   private:
    const std::string name;
    std::string fullName;
    const std::string description;
  };

  template <typename T>
  class Stat : public AbstractStat {
   public:
    Stat(const T* aStorage, const std::string& aName, const std::string& aDescription)
        : AbstractStat(aName, aDescription), storage(aStorage) {}
    void Print(std::ostream& os) const override {
      os << FullName() << " = ";
      if constexpr (std::is_floating_point_v<T>)
        PrintFloating(os, static_cast<double>(*storage));
      else
        os << *storage;
    }
    using BetterPrintable::Print;
    const T* Storage() const { return storage; }

   private:
    const T* storage;
  };

  StatsContainer() {}
  StatsContainer(const StatsContainer&) = delete;
  StatsContainer& operator=(const StatsContainer&) = delete;

  // Derives printed values from raw counters; runs just before this
  // container's statistics print.
  virtual void Compute() {}
  // Per-cycle sampling hook for owners whose driver calls it.
  virtual void Collect() {}
  virtual ~StatsContainer();

  // Registers *storage and resets it (see StatInitialValue).
  template <typename T>
  void AddStat(T* storage, const std::string& name, const std::string& description) {
    stats.push_back(new Stat<T>(storage, name, description));
    StatInitialValue<T>::Apply(storage);
  }
  // Registers *storage and sets it to the initial value converted to T.
  template <typename T, typename U>
  void AddStat(T* storage, const std::string& name, const std::string& description, const U& initial) {
    stats.push_back(new Stat<T>(storage, name, description));
    *storage = static_cast<T>(initial);
  }
  // Registers *storage and leaves it as it is.
  template <typename T>
  void AddStatNoInit(T* storage, const std::string& name, const std::string& description) {
    stats.push_back(new Stat<T>(storage, name, description));
  }

  void AddStatContainer(StatsContainer* c) { subContainers.push_back(c); }
  // Every statistic of this container (not of the sub-containers) is named
  // prefix + its own name; a second call replaces the first prefix.
  void AddPrefix(const std::string& prefix);

  // Hands this container to the installed output handler.
  void DoStatsOutput();

  const std::vector<AbstractStat*>& Stats() const { return stats; }
  const std::vector<StatsContainer*>& SubContainers() const { return subContainers; }

  static StatsOutputHandler* output;

 private:
  std::vector<AbstractStat*> stats;
  std::vector<StatsContainer*> subContainers;
};
