#pragma once
// The raw options of a run: key to value text, nothing interpreted. Declared
// options (CommandLineOption) look their key up here and mark it used.

#include <map>
#include <string>

class File;

class RawOption {
 public:
  RawOption() : name("<nil>"), value("<nil>"), used(false) {}
  RawOption(const std::string& n, const std::string& v) : name(n), value(v), used(false) {}

  const std::string& Name() const { return name; }
  const std::string& Value() const { return value; }
  std::string& Value() { return value; }
  bool Used() const { return used; }
  void MarkUsed() { used = true; }

 private:
  std::string name;
  std::string value;
  bool used;
};

class OptionSet {
 public:
  typedef std::map<std::string, RawOption> OptionMap;

  // Stores the pair, replacing an earlier entry of the name (unused again).
  void AddOption(const std::string& name, const std::string& value);
  // Marks the entry used; an absent name gets a used "<nil>" entry.
  void UseOption(const std::string& name);
  bool HasValue(const std::string& name) const;
  // The entry must exist.
  std::string& GetValue(const std::string& name);
  const std::string& GetValue(const std::string& name) const;
  bool UsedAllOptions() const;
  // One line "%s %s\n" of key and value per unused entry, in key order.
  void DumpUnusedOptions(File& f) const;

  OptionMap options;
};
