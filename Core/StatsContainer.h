#pragma once
// Named statistics bound to members of their owner, and the tree of
// containers that the STATISTICS block walks. A statistic reads its member
// only when the block is printed.
#include <cmath>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "Core/InlineList.h"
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
      fullName.reserve(prefix.size() + name.size());
      fullName.assign(prefix);
      fullName.append(name);
    }
    // Names the statistic base + separator + its own name; a name that is
    // that already is left as it is.
    void SetPrefix(const std::string& base, char separator) {
      const std::size_t n = base.size();
      if (fullName.size() == n + 1 + name.size() && fullName[n] == separator &&
          fullName.compare(n + 1, std::string::npos, name) == 0 && fullName.compare(0, n, base) == 0)
        return;
      fullName.reserve(n + 1 + name.size());
      fullName.assign(base);
      fullName.push_back(separator);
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
  // The same, for base + separator as the prefix (see AbstractStat).
  void AddPrefix(const std::string& base, char separator);
  // Every statistic of this container (not of the sub-containers) is named
  // prefix + its own name; a second call replaces the first prefix.
  void AddPrefix(const std::string& prefix);

  // Hands this container to the installed output handler.
  void DoStatsOutput();

  const std::vector<AbstractStat*>& Stats() const { return stats; }
  // Most containers hold a few sub-containers: those stay inside the object.
  typedef InlineList<StatsContainer*, 4> ContainerList;
  const ContainerList& SubContainers() const { return subContainers; }

  static StatsOutputHandler* output;

 private:
  std::vector<AbstractStat*> stats;
  ContainerList subContainers;
};
