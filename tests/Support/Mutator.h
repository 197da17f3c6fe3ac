#pragma once
// Seeded mutations of a reader's input, for the tests that feed the readers
// damaged files. A mutant is named by (seed, case number): the same pair
// gives the same bytes on every host and every run, so a failure repeats.
// The generator is a fixed-step one of our own and every draw is reduced by
// plain arithmetic, never through a library distribution whose results may
// differ between library versions.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A 64-bit generator with a fully specified sequence (splitmix64).
class MutationRandom {
 public:
  explicit MutationRandom(uint64_t seed) : state(seed) {}
  uint64_t Next();
  // A draw in [0, n); 0 when n is 0.
  uint64_t Below(uint64_t n);
  bool OneIn(uint64_t n) { return Below(n) == 0; }

 private:
  uint64_t state;
};

class Mutator {
 public:
  // BINARY edits bytes and little-endian words; TEXT edits lines, words and
  // numbers, and slips in odd bytes.
  enum Kind { BINARY, TEXT };

  // Mutant `index` of `input`: one to four edits drawn from the generator of
  // (seed, index). Each edit's description is added to `log` when given.
  static std::string Mutate(const std::string& input, Kind kind, uint64_t seed, uint64_t index,
                            std::vector<std::string>* log = nullptr);
};

}  // namespace testsupport
