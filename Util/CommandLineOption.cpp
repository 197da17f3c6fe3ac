#include "Util/CommandLineOption.h"

#include <cmath>
#include <cstdio>

#include "Util/SimOutput.h"

CommandLineOption::CommandLineOption(Component* parent, const std::string& name,
                                     const std::string& aDescription, bool aUseFullName)
    : BetterPrintable(), Component(parent, name), description(aDescription),
      useFullName(aUseFullName) {}

std::string CommandLineOption::Key() const { return "-" + (useFullName ? FullName() : Name()); }

void CommandLineOption::Print(std::ostream& os) const { os << Key() << " " << ValueAsString(); }

std::string CommandLineOption::ToString() const {
  std::string s;
  ToString(s);
  return s;
}

const char* CommandLineOption::ToString(std::string& s) const {
  s = Key();
  s += ' ';
  s += ValueAsString();
  return s.c_str();
}

void CommandLineOption::ReceiveMessage(MessageConstRef) {}

bool CommandLineOption::SetFromOptions(OptionSet& options) {
  std::string key = Key();
  if (!options.HasValue(key)) return false;
  const std::string& text = options.GetValue(key);
  // A blank value keeps the default; any other text must parse.
  if (!Parse(text) && text.find_first_not_of(" \t") != std::string::npos)
    SIM_CRASH("Illegal value '%s' for option %s", text.c_str(), key.c_str());
  options.UseOption(key);
  return true;
}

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

std::string DoubleText(double v) {
  // A stream's default format for a double is %g with six digits.
  char text[64];
  snprintf(text, sizeof text, "%g", Util::UnsignedNaN(v));
  return text;
}
}  // namespace CommandLineOptionDetail
