#include "Util/CommandLineOption.h"

#include <cmath>

#include "Util/SimOutput.h"

CommandLineOption::CommandLineOption(Component* parent, const std::string& name,
                                     const std::string& aDescription, bool aUseFullName)
    : BetterPrintable(), Component(parent, name), description(aDescription),
      useFullName(aUseFullName) {}

std::string CommandLineOption::Key() const { return "-" + (useFullName ? FullName() : Name()); }

void CommandLineOption::Print(std::ostream& os) const { os << Key() << " " << ValueAsString(); }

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
  std::ostringstream os;
  os << Util::UnsignedNaN(v);
  return os.str();
}
}  // namespace CommandLineOptionDetail
