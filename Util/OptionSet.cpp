// The definitions of OptionSet.h. The raw options of a run.
#include "Util/OptionSet.h"

#include "Util/Assert.h"
#include "Util/File.h"

// Assigning a fresh RawOption also resets the used mark, so a key added again counts as unused
// until some option reads it once more.
void OptionSet::AddOption(const std::string& name, const std::string& value) {
  options[name] = RawOption(name, value);
}

void OptionSet::UseOption(const std::string& name) {
  OptionMap::iterator i = options.find(name);
  // A key never added gets an entry named and valued "<nil>" that is already used, so HasValue
  // reports true for it from then on and GetValue returns "<nil>".
  if (i == options.end()) i = options.emplace(name, RawOption()).first;
  i->second.MarkUsed();
}

bool OptionSet::HasValue(const std::string& name) const { return options.count(name) != 0; }

std::string& OptionSet::GetValue(const std::string& name) {
  OptionMap::iterator i = options.find(name);
  TRELLIS_ASSERT(i != options.end());
  return i->second.Value();
}

const std::string& OptionSet::GetValue(const std::string& name) const {
  OptionMap::const_iterator i = options.find(name);
  TRELLIS_ASSERT(i != options.end());
  return i->second.Value();
}

bool OptionSet::UsedAllOptions() const {
  // An empty set counts as fully used.
  for (const auto& e : options)
    if (!e.second.Used()) return false;
  return true;
}

void OptionSet::DumpUnusedOptions(File& f) const {
  // Without a stdio stream on f, nothing is printed.
  if (f.GetFILE() == nullptr) return;
  for (const auto& e : options)
    if (!e.second.Used()) f.Print("%s %s\n", e.second.Name().c_str(), e.second.Value().c_str());
}
