#pragma once
// A component name that never changes, made once for the whole run: the
// machine builds the same children under thousands of parents, and a name
// passed as a literal would be made a string again for every one of them.
//   new Port(this, FixedName<"networkBus">());
#include <algorithm>
#include <cstddef>
#include <string>

template <std::size_t N>
struct FixedNameText {
  // NOLINTNEXTLINE(google-explicit-constructor): built from the literal.
  constexpr FixedNameText(const char (&s)[N]) { std::copy_n(s, N, text); }
  char text[N];
};

template <FixedNameText S>
const std::string& FixedName() {
  static const std::string name(S.text, sizeof(S.text) - 1);
  return name;
}
