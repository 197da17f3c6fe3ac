#pragma once
// Which program this process is. The shared code is compiled once; each
// program's main module fixes the flavour at start-up, before anything else.
namespace Flavour {
enum Kind { OSPREY = 0, GLIDER = 1 };
extern Kind current;
inline bool IsGlider() { return current == GLIDER; }
inline void Set(Kind k) { current = k; }
}  // namespace Flavour
