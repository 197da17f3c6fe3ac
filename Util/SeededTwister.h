#pragma once
// The one starting state of every fixed-seed Mersenne twister of the
// machine ("seed 4357"): the 624 state words are the successive values of
// x <- 69069 * x mod 2^32 started from x = 4357 (so word 0 is 4357 * 69069
// mod 2^32), and the state index is 624, so that the first draw regenerates
// the whole state before it yields a value.
//
// This is not what mt19937(4357) gives today (that constructor uses another
// initialisation), nor the default-constructed state. Every component whose
// random draws must repeat from run to run starts its generator here: the
// matching tables' shared victim generator, the mesh switch's priorities and
// the probabilistic coherence protocol.
//
// The 10000th output of a generator in this state is 3346425566.
#include <cstdint>
#include <sstream>

#include <boost/random/mersenne_twister.hpp>

namespace SeededTwister {

constexpr uint32_t kSeed = 4357u;
constexpr uint32_t kMultiplier = 69069u;
constexpr unsigned kStateWords = 624;

// Word j (from 0) of the state: 4357 * 69069^(j+1) mod 2^32.
inline uint32_t StateWord(unsigned j) {
  uint32_t x = kSeed;
  for (unsigned k = 0; k <= j; ++k) x = x * kMultiplier;
  return x;
}

// Puts any mt19937 engine (Boost's or the standard library's) into the
// state above. Both libraries read a state as its 624 words in order and set
// the index to 624 when they do; no other entry point sets the words
// unchanged (seeding from a range rewrites the low bits of word 0).
template <class Engine>
void Set(Engine& engine) {
  std::stringstream words;
  uint32_t x = kSeed;
  for (unsigned j = 0; j < kStateWords; ++j) {
    x = x * kMultiplier;
    words << x << ' ';
  }
  words >> engine;
}

// A Boost mt19937 in the state above.
inline boost::random::mt19937 Make() {
  boost::random::mt19937 engine;
  Set(engine);
  return engine;
}

}  // namespace SeededTwister
