#include "Util/CommandLineOption.h"

#include <cmath>
#include <cstdio>

#include "Util/Printable.h"
#include "Util/SimOutput.h"

namespace CommandLineOptionDetail {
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

bool ParseDouble(const std::string& text, double& v) {
  std::istringstream is(text);
  double d;
  is >> d;
  if (is.fail()) return false;
  v = d;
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

void IllegalValue(const std::string& text, const std::string& key) {
  SIM_CRASH("Illegal value '%s' for option %s", text.c_str(), key.c_str());
}
}  // namespace CommandLineOptionDetail
