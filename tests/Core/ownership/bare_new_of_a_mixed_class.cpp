// expect: operator new.* is private within this context
// A class whose first base is not Component and that holds a component
// member, made by a bare new.
#include "Core/Domain.h"
#include "Util/OptionSet.h"
#include "tests/Core/ownership/Mixed.h"

int main() {
  Domain sim(OptionSet(), "sim");
  Mixed* m = new Mixed(&sim);
  return m->tag;
}
