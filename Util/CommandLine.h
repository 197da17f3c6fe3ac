#pragma once
// Gathers every setting of a run, once, into an OptionSet: the environment,
// the command name and line, the key/value pairs of the command line up to
// "--", option files ("-include", searched in "." and the "-I" directories)
// and the SETTINGS block of an earlier run's output ("-rerun"). The words
// after "--" name the program to simulate and its arguments.

#include <list>
#include <string>
#include <vector>

#include "Util/OptionSet.h"
#include "Util/Printable.h"

class CommandLine : public Printable {
 public:
  // Option files and rerun files may name each other; reading stops with a
  // crash beyond this depth of nesting.
  static const int MAX_INCLUDE_DEPTH = 16;

  CommandLine();
  ~CommandLine() override;

  void Initialize(unsigned int argc, const char* const* argv, const char* const* envp);
  OptionSet Options() const { return options; }
  // The words after "--" as a null-terminated array; built on the first call.
  char** GetUnprocessedArgv();
  const std::vector<std::string>& IncludeDirectories() const { return includeDirectories; }

  using Printable::ToString;
  const char* ToString(std::string& s) const override;

 private:
  void AddRawOptionPair(const std::string& name, const std::string& value);
  void LoadOptionsFromFile(const std::string& name);
  void LoadOptionsFromMessyFile(const std::string& name, const std::string& start,
                                const std::string& stop);
  // Returns whether the line held an option pair (or a comment) that was taken.
  bool LoadOptionFromString(const std::string& line);

  std::string executableName;
  std::list<std::string> unprocessedArgs;
  std::vector<std::string> includeDirectories;
  char** unprocessedCArgs;
  const std::string stopOption;
  const std::string loadFromFileOption;
  const std::string includeDirOption;
  const std::string loadFromMessyFileOption;
  const std::string messyStart;
  const std::string messyStop;
  std::string commandLine;
  OptionSet options;
  bool initialized;
  int includeDepth;
};
