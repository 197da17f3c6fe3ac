// expect: operator delete.* is protected within this context
// A helper made under one parent and deleted by the object it was made for.
// (Only the component classes themselves may name delete for a component:
// their destructors need it.)
#include "Core/Domain.h"
#include "Util/OptionSet.h"

struct User {
  explicit User(Component* aHelper) : helper(aHelper) {}
  ~User() { delete helper; }
  Component* helper;
};

int main() {
  Domain sim(OptionSet(), "sim");
  Component* other = MakeChild<Component>(&sim, "other");
  User user(MakeChild<Component>(other, "helper"));
  return 0;
}
