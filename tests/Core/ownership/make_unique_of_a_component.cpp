// expect: operator new.* is private within this context
// std::make_unique of a component, whose pointer may outlive the parent.
#include <memory>

#include "Core/Domain.h"
#include "Util/OptionSet.h"

int main() {
  std::unique_ptr<Component> kept;
  {
    Domain sim(OptionSet(), "sim");
    kept = std::make_unique<Component>(&sim, "kept");
  }
  return kept == nullptr;
}
