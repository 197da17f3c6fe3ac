// The definitions of CommandLineOption.h. The text side of a declared option
// (Core/CommandLineOption.h).
#include "Util/CommandLineOption.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "Util/Printable.h"
#include "Util/SimOutput.h"

namespace CommandLineOptionDetail {
namespace {
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text without the blanks around it.
std::string Trimmed(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) b++;
  while (e > b && IsBlank(text[e - 1])) e--;
  return text.substr(b, e - b);
}

// Reads an optional sign and then nothing but decimal digits: the magnitude,
// whether it is negative, and false when the magnitude exceeds most.
bool ReadDecimal(const std::string& text, uint64_t most, uint64_t& magnitude, bool& negative) {
  const std::string s = Trimmed(text);
  size_t i = 0;
  negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size() || !IsDigit(s[i])) return false;
  uint64_t m = 0;
  const char* end = s.data() + s.size();
  const auto [stop, error] = std::from_chars(s.data() + i, end, m);
  if (error != std::errc() || stop != end || m > most) return false;
  magnitude = m;
  return true;
}

// Whether s is a decimal floating-point number: an optional sign, digits
// with an optional point (at least one digit), an optional exponent.
bool IsDecimalNumber(const std::string& s) {
  size_t i = 0, digits = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
  for (; i < s.size() && IsDigit(s[i]); i++) digits++;
  if (i < s.size() && s[i] == '.')
    for (i++; i < s.size() && IsDigit(s[i]); i++) digits++;
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
    if (i == s.size() || !IsDigit(s[i])) return false;
    while (i < s.size() && IsDigit(s[i])) i++;
  }
  return i == s.size();
}
}  // namespace

const char* const kBoolSyntax = "the value must be true, false, 1 or 0";

bool ParseBool(const std::string& text, bool& v) {
  if (text == "true" || text == "1") {
    v = true;
    return true;
  }
  if (text == "false" || text == "0") {
    v = false;
    return true;
  }
  return false;
}

bool ParseDouble(const std::string& text, double& v, bool asSingle) {
  const std::string s = Trimmed(text);
  if (!IsDecimalNumber(s)) return false;
  const double d = std::strtod(s.c_str(), nullptr);
  // At or above halfway past the largest float a single-precision value
  // would round to infinity.
  if (!std::isfinite(d) || (asSingle && std::fabs(d) >= 0x1.ffffffp127)) return false;
  v = d;
  return true;
}

bool ParseSigned(const std::string& text, int64_t least, int64_t most, int64_t& v) {
  uint64_t m = 0;
  bool negative = false;
  // The magnitude of the least value is one more than the most's.
  if (!ReadDecimal(text, uint64_t(most) + 1, m, negative)) return false;
  if (negative ? m > uint64_t(-(least + 1)) + 1 : m > uint64_t(most)) return false;
  v = negative ? static_cast<int64_t>(~m + 1) : static_cast<int64_t>(m);
  return true;
}

bool ParseUnsigned(const std::string& text, uint64_t most, uint64_t& v) {
  uint64_t m = 0;
  bool negative = false;
  if (!ReadDecimal(text, most, m, negative)) return false;
  v = negative ? (~m + 1) & most : m;
  return true;
}

bool ParseString(const std::string& text, std::string& v) {
  std::istringstream is(text);
  std::string w;
  is >> w;
  if (is.fail() || w.empty()) return false;
  v = w;
  return true;
}

std::string DoubleText(double v, bool asSingle) {
  // A stream's default format for a double is %g with six digits; more
  // digits only where six do not read back. Seventeen always do, and
  // infinities and NaN read back at no precision: they keep the six.
  char text[64];
  for (int digits = 6; digits <= 17; digits++) {
    snprintf(text, sizeof text, "%.*g", digits, Util::UnsignedNaN(v));
    double back = 0;
    if (!std::isfinite(v) || !ParseDouble(text, back)) break;
    if (asSingle ? static_cast<float>(back) == static_cast<float>(v) : back == v) break;
  }
  return text;
}

std::string IntegerSyntax(long long least, unsigned long long most) {
  return "the value must be a whole number in decimal, from " + std::to_string(least) + " to " +
         std::to_string(most);
}

std::string FloatingSyntax(bool asSingle) {
  return std::string("the value must be a finite number in decimal (such as 2, 0.5 or 1e3)") +
         (asSingle ? " within the range of a single-precision number" : "");
}

void IllegalValue(const std::string& text, const std::string& key, const std::string& why) {
  SIM_CRASH("Illegal value '%s' for option %s: %s", text.c_str(), key.c_str(), why.c_str());
}
}  // namespace CommandLineOptionDetail
