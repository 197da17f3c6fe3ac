// expect: operator new.* is private within this context
// Seventeen new expressions pending at once, each in the arguments of the
// one before.
#include "Core/Domain.h"
#include "Util/OptionSet.h"

template <int N>
Component* Nest(Component* parent) {
  if constexpr (N == 0)
    return new Component(parent, "leaf");
  else
    return new Component(Nest<N - 1>(parent), "level");
}

int main() {
  Domain sim(OptionSet(), "sim");
  return Nest<17>(&sim) == nullptr;
}
