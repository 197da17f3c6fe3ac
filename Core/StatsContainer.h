#pragma once
// Named statistics bound to members of their owner, and the tree of
// containers that the STATISTICS block walks. A statistic reads its member
// only when the block is printed.
#include <charconv>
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

// Whether AppendNumber writes a T as a fresh stream does: numbers, but not
// characters (a stream prints those as characters) nor long double.
template <typename T>
constexpr bool IsPlainNumber() {
  return std::is_arithmetic_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, signed char> &&
         !std::is_same_v<T, unsigned char> && !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> &&
         !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> && !std::is_same_v<T, long double>;
}

// Appends v as a fresh stream writes it: integers in decimal, a bool as 0 or
// 1, floating values as PrintFloating does at the stream's default
// precision of 6 (the "%g" style).
template <typename T>
void AppendNumber(std::string& out, T v) {
  static_assert(IsPlainNumber<T>(), "AppendNumber writes plain numbers only");
  char text[32];
  std::to_chars_result r;
  if constexpr (std::is_same_v<T, bool>) {
    r = std::to_chars(text, text + sizeof text, static_cast<unsigned>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    const double d = static_cast<double>(v);
    if (std::isnan(d)) {
      out += "nan";
      return;
    }
    r = std::to_chars(text, text + sizeof text, d, std::chars_format::general, 6);
  } else {
    r = std::to_chars(text, text + sizeof text, v);
  }
  out.append(text, r.ptr);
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
    // Appends what Print writes to a stream in a fresh stream's state, for
    // the statistics that need no stream for it; false (nothing appended)
    // for the others.
    virtual bool AppendTo(std::string& /*out*/) const { return false; }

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
    bool AppendTo(std::string& out) const override {
      if constexpr (IsPlainNumber<T>()) {
        out += FullName();
        out += " = ";
        AppendNumber(out, *storage);
        return true;
      } else {
        return false;
      }
    }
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
  // The same, described by its name.
  template <typename T>
  void AddStat(T* storage, const std::string& name) {
    AddStat(storage, name, name);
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
  template <typename T>
  void AddStatNoInit(T* storage, const std::string& name) {
    AddStatNoInit(storage, name, name);
  }

  void AddStatContainer(StatsContainer* c) { subContainers.push_back(c); }
  void RemoveStatContainer(StatsContainer* c) { subContainers.EraseLast(c); }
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
