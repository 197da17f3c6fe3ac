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
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// An engine of type Engine in the state above. Both libraries (Boost's and
// the standard library's) hold an mt19937's state as its 624 words in order
// followed by the index, and read it so from a stream; no other entry point
// sets the words unchanged (seeding from a range rewrites the low bits of
// word 0). The state is put together here as those words and that index,
// once per engine type, and the engine copied after; reading it from text
// cost a thousand host instructions a word. (The tests read the state back
// through each library's writer and its draws.)
template <class Engine>
const Engine& Prototype() {
  struct State {
    typename Engine::result_type words[kStateWords];
    std::size_t index;
  };
  static_assert(std::is_trivially_copyable_v<Engine> && sizeof(Engine) == sizeof(State),
                "an mt19937 is its state words and its index");
  static const Engine prototype = [] {
    State state;
    uint32_t x = kSeed;
    for (unsigned j = 0; j < kStateWords; ++j) {
      x = x * kMultiplier;
      state.words[j] = x;
    }
    state.index = kStateWords;
    return std::bit_cast<Engine>(state);
  }();
  return prototype;
}

// Puts any mt19937 engine (Boost's or the standard library's) into the
// state above.
template <class Engine>
void Set(Engine& engine) {
  engine = Prototype<Engine>();
}

// A Boost mt19937 in the state above.
inline boost::random::mt19937 Make() { return Prototype<boost::random::mt19937>(); }

}  // namespace SeededTwister
