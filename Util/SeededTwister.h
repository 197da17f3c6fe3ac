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
#include <charconv>
#include <cstdint>
#include <sstream>
#include <string>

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
// the standard library's) read a state as its 624 words in order and set the
// index to 624 when they do; no other entry point sets the words unchanged
// (seeding from a range rewrites the low bits of word 0). Reading the words
// is slow, so it is done once per engine type and the engine copied after.
template <class Engine>
const Engine& Prototype() {
  static const Engine prototype = [] {
    std::string text;
    text.reserve(kStateWords * 11);
    char digits[10];
    uint32_t x = kSeed;
    for (unsigned j = 0; j < kStateWords; ++j) {
      x = x * kMultiplier;
      text.append(digits, std::to_chars(digits, digits + sizeof digits, x).ptr);
      text.push_back(' ');
    }
    std::istringstream words(text);
    Engine engine;
    words >> engine;
    return engine;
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
