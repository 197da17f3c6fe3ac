/*
 * Tests the printing helpers: BreakByChar splitting a stream at a separator, and the Printable and
 * BetterPrintable bases, whose string, ostream and FILE forms give the same text. It also tests
 * PrintableRange, Util::ToString and Util::UnsignedNaN.
 */
#include "Util/Printable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

// BreakByChar reads from a stream, so the text is wrapped in an istringstream.
std::vector<std::string> Break(const std::string& text, char sep) {
  std::istringstream is(text);
  return BreakByChar(is, sep);
}

TEST(BreakByChar, Pieces) {
  typedef std::vector<std::string> V;
  EXPECT_EQ(Break("1,5-9", ','), (V{"1", "5-9"}));
  EXPECT_EQ(Break("a,,b", ','), (V{"a", "", "b"}));
  EXPECT_EQ(Break("a,", ','), (V{"a", ""}));
  // Empty text still yields one empty piece, not none.
  EXPECT_EQ(Break("", ','), (V{""}));
  EXPECT_EQ(Break(" 1 , 2 ", ','), (V{"1", "2"}));
  // Spaces are dropped inside a piece too, not only trimmed: "1 2" gives "12".
  EXPECT_EQ(Break("1 2", ','), (V{"12"}));
}

struct Old : Printable {
  const char* ToString(std::string& s) const override {
    // The %d shows whether the FILE form writes the text as data or reads it as a printf format.
    s = "100%d done";
    return s.c_str();
  }
  using Printable::ToString;
};
struct Undefined : Printable {};
struct Better : BetterPrintable {
  using BetterPrintable::Print;
  void Print(std::ostream& os) const override { os << "better"; }
};

TEST(Printable, DefaultsAndFormsAgree) {
  EXPECT_EQ(Undefined().ToString(), "UNDEFINED PRINT METHOD");
  Better b;
  std::string s = "old contents";
  // ToString(s) replaces s's old contents rather than appending to them.
  b.ToString(s);
  EXPECT_EQ(s, "better");
  EXPECT_EQ(b.ToString(), "better");
  std::ostringstream os;
  os << b << "|" << Old();
  EXPECT_EQ(os.str(), "better|100%d done");
}

std::string ThroughCStream(const Printable& p) {
  FILE* f = tmpfile();
  p.Print(f);
  // The flush pushes the buffered text into the file before rewind, so fread sees it.
  fflush(f);
  rewind(f);
  char buf[256] = {0};
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  // n bounds the string, so only the bytes actually read count.
  return std::string(buf, n);
}

TEST(Printable, CStreamFormsWriteTextAsData) {
  EXPECT_EQ(ThroughCStream(Old()), "100%d done");
  EXPECT_EQ(ThroughCStream(Better()), "better");
}

TEST(PrintableRange, HeaderSeparatorFooter) {
  std::vector<int> v{1, 2, 3}, none;
  std::ostringstream os;
  os << PrintableRange(v.begin(), v.end(), "[", ", ", "]") << PrintableRange(none.begin(), none.end(), "[", ", ", "]");
  EXPECT_EQ(os.str(), "[1, 2, 3][]");
}

TEST(UtilToString, WritesWithTheStreamOperator) {
  EXPECT_EQ(Util::ToString(42), "42");
  EXPECT_EQ(Util::ToString(std::string("x y")), "x y");
}

}  // namespace

namespace {
TEST(UnsignedNaN, EveryNaNPrintsAsNan) {
  double zero = 0.0;
  double qnan = zero / zero;  // the sign bit is set on this host
  char buf[32];
  // UnsignedNaN drops the sign, so printf gives "nan" rather than a signed form.
  snprintf(buf, sizeof buf, "%f", Util::UnsignedNaN(qnan));
  EXPECT_STREQ(buf, "nan");
  snprintf(buf, sizeof buf, "%f", Util::UnsignedNaN(-std::nan("")));
  EXPECT_STREQ(buf, "nan");
  std::ostringstream os;
  os << Util::UnsignedNaN(-std::nan("")) << " " << Util::UnsignedNaN(-1.5);
  // A value that is not a NaN keeps its sign.
  EXPECT_EQ(os.str(), "nan -1.5");
}
}  // namespace
