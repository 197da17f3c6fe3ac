// The definitions of CommandLineOption.h. A declared option.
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
  // A string or a range set takes any text (an empty one keeps the
  // default); a number or a bool must parse, an empty text included.
  if (!Parse(text)) CommandLineOptionDetail::IllegalValue(text, key, Syntax());
  options.UseOption(key);
  return true;
}
