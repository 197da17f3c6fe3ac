// expect: operator delete.* is protected within this context
// A child made by MakeChild (its parent's) held by a unique_ptr as well.
#include <memory>

#include "Core/Domain.h"
#include "Util/OptionSet.h"

int main() {
  Domain sim(OptionSet(), "sim");
  std::unique_ptr<Component> kept(MakeChild<Component>(&sim, "kept"));
  return kept == nullptr;
}
