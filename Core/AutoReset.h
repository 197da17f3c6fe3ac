#pragma once
// A value that is valid for one cycle: the first access in a later cycle
// sets it back to its reset value.
#include <string>
#include <string_view>

#include "Core/Component.h"
#include "Core/Domain.h"
#include "Util/Printable.h"
#include "Util/Types.h"

template <typename T>
class AutoReset : public Component, public Printable {
 public:
  AutoReset(Component* parent, std::string_view name, const T& init)
      : Component(parent, name), resetValue(init), lastUsedCycle(GetDomain()->CurrentCycle), value(init) {}
  ~AutoReset() override {}

  void ResetOnNewCycle() const {
    const Cycle now = GetDomain()->CurrentCycle;
    if (lastUsedCycle != now) {
      value = resetValue;
      lastUsedCycle = now;
    }
  }
  T& Value() {
    ResetOnNewCycle();
    return value;
  }
  const T& Value() const {
    ResetOnNewCycle();
    return value;
  }
  T& operator()() { return Value(); }
  const T& operator()() const { return Value(); }

  using Printable::ToString;

 private:
  T resetValue;
  mutable Counter lastUsedCycle;
  mutable T value;
};
