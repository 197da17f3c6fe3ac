// The fixed starting state shared by every repeatable generator of the
// machine, as the probabilistic protocol draws from it.
#include <gtest/gtest.h>

#include <random>

#include "Util/SeededTwister.h"

namespace {

TEST(SeededTwisterState, WordsAreTheCongruentialSequenceAndTheIndexIsAtTheEnd) {
  // Written out, the state is its 624 words in order (at index 624 the
  // library writes them unrotated): word j is 4357 * 69069^(j+1) mod 2^32.
  boost::random::mt19937 engine = SeededTwister::Make();
  std::stringstream out;
  out << engine;
  uint32_t x = 4357u;
  for (unsigned j = 0; j < 624; ++j) {
    x *= 69069u;
    uint32_t word = 0;
    ASSERT_TRUE(out >> word) << j;
    ASSERT_EQ(word, x) << j;
    ASSERT_EQ(SeededTwister::StateWord(j), x) << j;
  }
  EXPECT_EQ(SeededTwister::StateWord(0), 300933633u);  // 4357 * 69069 mod 2^32
}

TEST(SeededTwisterState, TenThousandthOutputAndFirstOutputs) {
  boost::random::mt19937 engine = SeededTwister::Make();
  // The first draws regenerate the state before handing out word 0.
  const uint32_t first[] = {4290933890u, 2191955339u, 564929546u, 152112058u, 4262624192u};
  for (uint32_t f : first) EXPECT_EQ(static_cast<uint32_t>(engine()), f);
  for (int i = 5; i < 9999; ++i) engine();
  EXPECT_EQ(static_cast<uint32_t>(engine()), 3346425566u);
}

TEST(SeededTwisterState, IsNeitherTheLibrarySeedingNorTheDefault) {
  EXPECT_FALSE(SeededTwister::Make() == boost::random::mt19937(4357u));
  EXPECT_FALSE(SeededTwister::Make() == boost::random::mt19937());
  std::mt19937 standard;
  SeededTwister::Set(standard);
  EXPECT_FALSE(standard == std::mt19937(4357u));
  // Both libraries' engines set by the helper give the same sequence.
  boost::random::mt19937 boostEngine = SeededTwister::Make();
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(static_cast<uint32_t>(standard()), static_cast<uint32_t>(boostEngine())) << i;
}

TEST(SeededTwisterState, SettingAgainRestartsAnAdvancedEngine) {
  boost::random::mt19937 engine = SeededTwister::Make();
  for (int i = 0; i < 700; ++i) engine();
  SeededTwister::Set(engine);
  EXPECT_TRUE(engine == SeededTwister::Make());
  EXPECT_EQ(static_cast<uint32_t>(engine()), 4290933890u);
}

}  // namespace
