/*
 * Tests RangeBasedSet<uint64_t> read from and written to text such as "3,10-20,99". Parsing
 * appends each piece as given, without merging or reordering, Contains checks the pieces, and
 * unreadable text ends the process.
 */
#include "Util/RangeBasedSet.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

typedef RangeBasedSet<uint64_t> Set;

// FromString takes a non-const string, hence the copy; start is copied so that the shared default
// stays empty.
Set Parsed(const std::string& text, const Set& start = Set()) {
  Set s = start;
  std::string t = text;
  s.FromString(t);
  return s;
}

TEST(RangeBasedSet, ParseContainsAndPrintRoundTrip) {
  Set s = Parsed("3,10-20,99");
  ASSERT_EQ(s.Pieces().size(), 3u);
  for (uint64_t v : {3, 10, 15, 20, 99}) EXPECT_TRUE(s.Contains(v)) << v;
  for (uint64_t v : {4, 9, 21, 100, 0}) EXPECT_FALSE(s.Contains(v)) << v;
  EXPECT_EQ(s.ToString(), "3,10-20,99");
}

TEST(RangeBasedSet, PiecesStayAsGiven) {
  struct Case {
    const char* text;
    const char* printed;
  } cases[] = {
      {"10-20,15-30", "10-20,15-30"}, {"20-10", "20-10"}, {"5,5", "5,5"},
      {"7-7", "7"},                   {" 3 , 10 - 20 ", "3,10-20"},
  };
  // Overlaps and repeats are kept as separate pieces, a one-value range prints as a single value,
  // and spaces vanish.
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.text).ToString(), c.printed) << c.text;
  EXPECT_TRUE(Parsed("10-20,15-30").Contains(25));
  Set inverted = Parsed("20-10");
  // A reversed range is kept as a piece but contains none of its values.
  EXPECT_FALSE(inverted.Contains(10));
  EXPECT_FALSE(inverted.Contains(15));
  EXPECT_FALSE(inverted.Contains(20));
}

TEST(RangeBasedSet, ParseAppendsToWhatIsHeld) {
  Set start;
  start.Add(1, 2);
  Set s = Parsed("3", start);
  EXPECT_EQ(s.ToString(), "1-2,3");
}

TEST(RangeBasedSet, EmptySetAndEmptyText) {
  EXPECT_TRUE(Set::Empty.IsEmpty());
  EXPECT_EQ(Set::Empty.ToString(), "");
  EXPECT_FALSE(Set::Empty.Contains(0));
  EXPECT_TRUE(Parsed("").IsEmpty());
  EXPECT_TRUE(Parsed("   ").IsEmpty());
}

TEST(RangeBasedSet, LargestValue) {
  uint64_t max = std::numeric_limits<uint64_t>::max();
  Set s = Parsed("18446744073709551615");
  EXPECT_TRUE(s.Contains(max));
  EXPECT_FALSE(s.Contains(max - 1));
  EXPECT_EQ(s.ToString(), "18446744073709551615");
}

TEST(RangeBasedSetDeathTest, UnreadablePiecesEndTheRun) {
  // An empty piece here is fatal, although empty or blank text as a whole gives the empty set.
  for (const char* bad : {"1-2-3", "1,,2", "5,", "-4", "4-", "x"})
    EXPECT_DEATH(Parsed(bad), "CRASH\\[.*Illegal range") << bad;
}

}  // namespace
