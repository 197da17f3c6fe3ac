#include "Core/CommandLineOption.h"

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
  // Written in place, so that a string used for line after line keeps its
  // room.
  s.assign(1, '-');
  s += useFullName ? FullName() : Name();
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
    CommandLineOptionDetail::IllegalValue(text, key);
  options.UseOption(key);
  return true;
}
