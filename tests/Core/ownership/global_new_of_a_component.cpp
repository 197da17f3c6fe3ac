// expect: compiles
// The one form that no compiler refuses: a global ::new skips Component's
// private operator new. What it makes nobody owns: its parent does not delete
// it (it leaks, and the sanitizer build's leak check says so), and any
// delete of it ends the run naming it (ComponentDeath's
// ADeleteOtherThanByTheOwningParentEndsTheRunNamingTheComponent). Should a
// compiler come to refuse it, this snippet says so, and the note in
// Core/Component.h goes.
#include "Core/Domain.h"
#include "Util/OptionSet.h"

int main() {
  Domain sim(OptionSet(), "sim");
  Component* x = ::new Component(&sim, "x");
  return x->Parent() == &sim ? 0 : 1;
}
