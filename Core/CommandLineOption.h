#pragma once
// A declared option: a small component, child of the component that declares
// it, bound to the member variable that receives its value. Declared with
// CommandLineOption::New and handed to Component::AddOption, which parses it
// at once from the domain's option set:
//
//   AddOption(CommandLineOption::New(this, &cycleCount, "cycleCount",
//                                    "Cycles to run", 0));
//
// Its key is "-" and its full name (sim/cycleCount), or "-" and its bare
// name for the entry module's options and the debug switches (useFullName
// false). Its text (the SETTINGS line) is the key, a blank and the value.

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>

#include "Core/Component.h"
#include "Util/CommandLineOption.h"
#include "Util/OptionSet.h"
#include "Util/Printable.h"
#include "Util/RangeBasedSet.h"

class CommandLineOption : public BetterPrintable, public Component {
 public:
  CommandLineOption(Component* parent, const std::string& name, const std::string& description,
                    bool useFullName);
  ~CommandLineOption() override {}

  template <class T, class D>
  static CommandLineOption* New(Component* parent, T* storage, const std::string& name,
                                const std::string& description, const D& defaultValue);
  template <class T, class D>
  static CommandLineOption* New(Component* parent, bool useFullName, T* storage,
                                const std::string& name, const std::string& description,
                                const D& defaultValue);

  using BetterPrintable::Print;
  void Print(std::ostream& os) const override;
  // The same text as Print's, built without a stream.
  std::string ToString() const override;
  const char* ToString(std::string& s) const override;
  // Sets the value from the text; returns false, leaving the value as it
  // was, when the text is no value of the option's type (a number must be
  // the whole text, Util/CommandLineOption.h).
  virtual bool Parse(const std::string& text) = 0;
  // What a value must look like, for the refusal of one that is not.
  virtual std::string Syntax() const = 0;
  void ReceiveMessage(MessageConstRef m) override;
  virtual std::string ValueAsString() const = 0;

  // Parses the option from the set when its key is there and marks the entry
  // used; returns whether the key was found.
  bool SetFromOptions(OptionSet& options);
  // "-" and the full name, or "-" and the bare name.
  std::string Key() const;
  const std::string& Description() const { return description; }

 private:
  std::string description;
  bool useFullName;
};

template <class T>
class ConcreteCommandLineOption : public CommandLineOption {
 public:
  ConcreteCommandLineOption(Component* parent, T* aStorage, const std::string& name,
                            const std::string& description, bool useFullName)
      : CommandLineOption(parent, name, description, useFullName), storage(aStorage) {}

  bool Parse(const std::string& text) override {
    using namespace CommandLineOptionDetail;
    if constexpr (std::is_same_v<T, bool>) {
      return ParseBool(text, *storage);
    } else if constexpr (std::is_integral_v<T>) {
      return ParseInteger(text, *storage);
    } else if constexpr (std::is_floating_point_v<T>) {
      double d = *storage;
      if (!ParseDouble(text, d, std::is_same_v<T, float>)) return false;
      *storage = static_cast<T>(d);
      return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
      // An empty text keeps the default.
      ParseString(text, *storage);
      return true;
    } else {
      // A range set: adds what the text holds and ends the run, naming the
      // option, on a malformed range.
      std::istringstream is(text);
      storage->ParseFor(is, Key());
      return true;
    }
  }

  std::string Syntax() const override {
    using namespace CommandLineOptionDetail;
    if constexpr (std::is_same_v<T, bool>) {
      return kBoolSyntax;
    } else if constexpr (std::is_integral_v<T>) {
      return IntegerSyntaxOf<T>();
    } else if constexpr (std::is_floating_point_v<T>) {
      return FloatingSyntax(std::is_same_v<T, float>);
    } else {
      // Strings and range sets take any text (a range set ends the run
      // itself on a malformed range).
      return std::string();
    }
  }

  std::string ValueAsString() const override {
    if constexpr (std::is_same_v<T, bool>) {
      return *storage ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
      return std::to_string(*storage);
    } else if constexpr (std::is_floating_point_v<T>) {
      return CommandLineOptionDetail::DoubleText(*storage, std::is_same_v<T, float>);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return *storage;
    } else {
      return storage->ToString();
    }
  }

  T* Storage() const { return storage; }

 private:
  T* storage;
};

template <class T, class D>
CommandLineOption* CommandLineOption::New(Component* parent, bool useFullName, T* storage,
                                          const std::string& name,
                                          const std::string& description, const D& defaultValue) {
  auto* o = MakeChild<ConcreteCommandLineOption<T>>(parent, storage, name, description, useFullName);
  if constexpr (std::is_array_v<D>)
    *storage = T(&defaultValue[0]);
  else
    *storage = static_cast<T>(defaultValue);
  return o;
}

template <class T, class D>
CommandLineOption* CommandLineOption::New(Component* parent, T* storage, const std::string& name,
                                          const std::string& description, const D& defaultValue) {
  return New<T, D>(parent, true, storage, name, description, defaultValue);
}
