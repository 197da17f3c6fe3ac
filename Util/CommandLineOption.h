#pragma once
// The text side of a declared option (Core/CommandLineOption.h): reading its
// value from the option set's text, writing it back as text, and the end of
// the run on a text that is no value.
//
// A number is read whole: blanks around it and a leading "+" are allowed,
// anything else that is not part of the number (12abc, 0x10, 5.5 or 1e6 for
// an integer, an empty text) is no value. Integers are decimal; a "-" on an
// unsigned option wraps modulo 2 to its width, as an option file's -1 for
// "the largest value" has always done. A floating-point value is a finite
// decimal number with an optional point and exponent (0.5, 1e3, -2.5e-3);
// hexadecimal, infinities and NaN are refused, and so is a value beyond the
// option's type (1e309, or 1e39 for a single-precision option).

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace CommandLineOptionDetail {
bool ParseBool(const std::string& text, bool& v);
// A whole decimal floating-point text whose value is finite as a double
// (as a float when asSingle); the value is the double nearest the text.
bool ParseDouble(const std::string& text, double& v, bool asSingle = false);
bool ParseString(const std::string& text, std::string& v);
// A whole decimal integer from least to most; v gets its value.
bool ParseSigned(const std::string& text, int64_t least, int64_t most, int64_t& v);
// A whole decimal integer from 0 to most (2^width - 1); a leading "-" gives
// the number's negation modulo 2^width.
bool ParseUnsigned(const std::string& text, uint64_t most, uint64_t& v);
// The shortest text, in the stream's default format with six significant
// digits or more, that ParseDouble reads back to v (to v as a float when
// asSingle): a SETTINGS line replays to the same value.
std::string DoubleText(double v, bool asSingle = false);
// What a value of each kind must look like, for the refusal's text.
std::string IntegerSyntax(long long least, unsigned long long most);
std::string FloatingSyntax(bool asSingle);
extern const char* const kBoolSyntax;
// Ends the run: the text is no value of the option with that key; why says
// what a value looks like.
[[noreturn]] void IllegalValue(const std::string& text, const std::string& key, const std::string& why);

template <class T>
bool ParseInteger(const std::string& text, T& v) {
  if constexpr (std::is_signed_v<T>) {
    int64_t x = 0;
    if (!ParseSigned(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), x)) return false;
    v = static_cast<T>(x);
  } else {
    uint64_t x = 0;
    if (!ParseUnsigned(text, std::numeric_limits<T>::max(), x)) return false;
    v = static_cast<T>(x);
  }
  return true;
}

template <class T>
std::string IntegerSyntaxOf() {
  return IntegerSyntax(static_cast<long long>(std::numeric_limits<T>::min()),
                       static_cast<unsigned long long>(std::numeric_limits<T>::max()));
}
}  // namespace CommandLineOptionDetail
