// expect: compiles
// The sound forms of the cases beside this file: made by MakeChild, held as
// members and locals, handed around as plain pointers.
#include <memory>
#include <optional>

#include "Core/Domain.h"
#include "Util/OptionSet.h"
#include "tests/Core/ownership/Mixed.h"

struct User {
  explicit User(Component* aHelper) : helper(aHelper) {}
  Component* helper;  // its parent's, which deletes it
};

template <int N>
Component* Nest(Component* parent) {
  if constexpr (N == 0)
    return MakeChild<Component>(parent, "leaf");
  else
    return MakeChild<Component>(Nest<N - 1>(parent), "level");
}

int main() {
  std::unique_ptr<Domain> sim(new Domain(OptionSet(), "sim"));
  MakeChild<Mixed>(sim.get());
  Component* child = MakeChild<Component>(sim.get(), "child");
  User user(MakeChild<Component>(child, "helper"));
  Nest<17>(sim.get());
  Component local(sim.get(), "local");
  std::optional<Component> held;
  held.emplace(sim.get(), "held");
  return user.helper == nullptr;
}
