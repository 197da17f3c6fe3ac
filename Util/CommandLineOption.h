#pragma once
// The text side of a declared option (Core/CommandLineOption.h): reading its
// value from the option set's text, writing it back as text, and the end of
// the run on a text that is no value.

#include <sstream>
#include <string>

namespace CommandLineOptionDetail {
bool ParseBool(const std::string& text, bool& v);
bool ParseDouble(const std::string& text, double& v);
bool ParseString(const std::string& text, std::string& v);
// The shortest text, in the stream's default format with six significant
// digits or more, that ParseDouble reads back to v (to v as a float when
// asSingle): a SETTINGS line replays to the same value.
std::string DoubleText(double v, bool asSingle = false);
// Ends the run: the text is no value of the option with that key.
[[noreturn]] void IllegalValue(const std::string& text, const std::string& key);

template <class T>
bool ParseInteger(const std::string& text, T& v) {
  std::istringstream is(text);
  T tmp{};
  is >> tmp;
  if (is.fail()) return false;
  v = tmp;
  return true;
}
}  // namespace CommandLineOptionDetail
