// The definitions of CommandLine.h. Gathers every setting of a run, once,
// into an OptionSet.
#include "Util/CommandLine.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Util/Assert.h"
#include "Util/File.h"
#include "Util/SimOutput.h"

// The search list starts with ".", so "-include" looks in the working directory before any "-I"
// directory. The C argument array stays null until GetUnprocessedArgv first builds it.
CommandLine::CommandLine()
    : includeDirectories{"."}, unprocessedCArgs(nullptr), stopOption("--"),
      loadFromFileOption("-include"), includeDirOption("-I"), loadFromMessyFileOption("-rerun"),
      messyStart("SETTINGS:\n"), messyStop("STATISTICS:\n"), initialized(false), includeDepth(0) {}

// Each entry came from strdup, so it is released with free, while the array itself came from
// new[]. When the array was never built there is nothing to release.
CommandLine::~CommandLine() {
  if (unprocessedCArgs == nullptr) return;
  for (char** a = unprocessedCArgs; *a != nullptr; a++) std::free(*a);
  delete[] unprocessedCArgs;
}

// Initialize may be called only once per object; a second call fails the assertion.
void CommandLine::Initialize(unsigned int argc, const char* const* argv, const char* const* envp) {
  TRELLIS_ASSERT(!initialized);
  initialized = true;

  // With argc of zero, or a null argv[0], the command name becomes an empty string.
  executableName = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  AddRawOptionPair("_COMMAND_NAME", executableName);
  options.UseOption("_COMMAND_NAME");

  // Each word is followed by one space, so "sim -x 5" is stored as "sim -x 5 " with a trailing
  // blank.
  commandLine.clear();
  for (unsigned int i = 0; i < argc; i++) {
    commandLine += argv[i];
    commandLine += " ";
  }
  AddRawOptionPair("_COMMAND_LINE", commandLine);
  options.UseOption("_COMMAND_LINE");

  // A variable with no '=' becomes a key with an empty value. Every variable goes through
  // AddRawOptionPair, so a name equal to a special key such as "-include" is routed like one.
  for (const char* const* e = envp; e != nullptr && *e != nullptr; e++) {
    const char* eq = strchr(*e, '=');
    std::string name = eq == nullptr ? std::string(*e) : std::string(*e, eq - *e);
    std::string value = eq == nullptr ? std::string() : std::string(eq + 1);
    AddRawOptionPair(name, value);
    options.UseOption(name);
  }

  // Before "--", words are read in key/value pairs. For "sim -x 5 -- prog a", option -x gets 5 and
  // the program words are "prog" and "a". The stop word is tested first, so a later "--" is not
  // passed to the program.
  bool programMode = false;
  unsigned int i = 1;
  while (i < argc) {
    std::string word = argv[i];
    if (word == stopOption) {
      programMode = true;
      i++;
    } else if (programMode) {
      unprocessedArgs.push_back(word);
      i++;
    } else {
      // A key counts as having no value when it is the last word or when the next word begins with
      // '-'.
      if (i + 1 >= argc || argv[i + 1][0] == '-')
        SIM_CRASH("Missing arguement to option %s\n", word.c_str());
      AddRawOptionPair(word, argv[i + 1]);
      i += 2;
    }
  }
}

// The array is built on the first call and then returned unchanged. The caller receives storage
// that this object owns and frees.
char** CommandLine::GetUnprocessedArgv() {
  if (unprocessedCArgs == nullptr) {
    unprocessedCArgs = new char*[unprocessedArgs.size() + 1];
    size_t k = 0;
    for (const std::string& a : unprocessedArgs) unprocessedCArgs[k++] = strdup(a.c_str());
    unprocessedCArgs[k] = nullptr;
  }
  return unprocessedCArgs;
}

const char* CommandLine::ToString(std::string& s) const {
  s = commandLine;
  return s.c_str();
}

// Order matters: an "-I" directory is searched only by "-include" words that come after it.
void CommandLine::AddRawOptionPair(const std::string& name, const std::string& value) {
  if (name == loadFromFileOption)
    LoadOptionsFromFile(value);
  else if (name == loadFromMessyFileOption)
    LoadOptionsFromMessyFile(value, messyStart, messyStop);
  else if (name == includeDirOption)
    includeDirectories.push_back(value);
  else
    options.AddOption(name, value);
}

namespace {
// Counts one level of option-file nesting for the life of a reader.
class NestingLevel {
 public:
  // With a limit of 16, opening a seventeenth nested file ends the run. The destructor lowers the
  // depth again when the reader returns.
  NestingLevel(int& depth, int limit, const std::string& name) : depth(depth) {
    if (++depth > limit)
      SIM_CRASH("Option files nested more than %d deep (a cycle of -include or -rerun?) at %s\n",
                limit, name.c_str());
  }
  ~NestingLevel() { depth--; }

 private:
  int& depth;
};
}  // namespace

void CommandLine::LoadOptionsFromFile(const std::string& name) {
  NestingLevel level(includeDepth, MAX_INCLUDE_DEPTH, name);
  File f(false);
  bool opened = false;
  // Copied: a "-I" inside the file must not disturb this search.
  std::vector<std::string> dirs = includeDirectories;
  // Directories are tried in list order, and the first path that opens is used; each attempt is
  // reported on standard error.
  for (const std::string& dir : dirs) {
    std::string path = dir + "/" + name;
    fprintf(stderr, "Trying %s\n", path.c_str());
    if (f.Open(path, File::READ_FLAGS) == File::SUCCESS) {
      opened = true;
      break;
    }
  }
  if (!opened) SIM_CRASH("Can't load options from %s\n", name.c_str());
  std::string line;
  for (;;) {
    // Read keeps the delimiter in the line. At end of file the line holds any text after the last
    // newline, which is still taken unless it is shorter than two characters.
    File::FileStatus s = f.Read(line, '\n');
    if (s == File::SUCCESS) {
      LoadOptionFromString(line);
    } else if (s == File::END_OF_FILE) {
      if (line.size() >= 2) LoadOptionFromString(line);
      break;
    } else {
      SIM_CRASH("Error loading options from %s\n", name.c_str());
    }
  }
  f.Close();
}

namespace {
// Whether the line's first word is an option key: a hyphen and a letter.
// The other lines of an earlier run's output (a placement's set-up lines,
// trace text, the usage line) are no options, and taking one as a raw
// option would end the replay with "Illegal options".
bool StartsWithOptionKey(const std::string& line) {
  const size_t b = line.find_first_not_of(" \t\n");
  return b != std::string::npos && b + 1 < line.size() && line[b] == '-' &&
         std::isalpha(static_cast<unsigned char>(line[b + 1]));
}
}  // namespace

// The lines are compared with their newline, so reading begins only after an exact "SETTINGS:\n"
// line and ends at "STATISTICS:\n". Unlike "-include", the file name is used as given, without
// searching the include directories.
void CommandLine::LoadOptionsFromMessyFile(const std::string& name, const std::string& start,
                                           const std::string& stop) {
  NestingLevel level(includeDepth, MAX_INCLUDE_DEPTH, name);
  File f(false);
  if (f.Open(name, File::READ_FLAGS) != File::SUCCESS)
    SIM_CRASH("Can't open file for option loading: %s\n", name.c_str());
  bool reading = false;
  bool stopped = false;
  int linesRead = 0;
  int linesSkipped = 0;
  // Blank lines are dropped silently, while any other line that is not an option is counted for
  // the warning.
  const auto take = [&](const std::string& line) {
    if (StartsWithOptionKey(line)) {
      LoadOptionFromString(line);
      linesRead++;
    } else if (line.find_first_not_of(" \t\n") != std::string::npos) {
      linesSkipped++;
    }
  };
  std::string line;
  for (;;) {
    File::FileStatus s = f.Read(line, '\n');
    if (s == File::ERROR) SIM_CRASH("Error loading options from %s\n", name.c_str());
    // A final line without a newline counts only when it falls inside the settings block.
    if (s == File::END_OF_FILE) {
      if (reading && line.size() >= 2) take(line);
      break;
    }
    if (!reading) {
      if (line == start) reading = true;
      continue;
    }
    if (line == stop) {
      stopped = true;
      break;
    }
    take(line);
  }
  f.Close();
  if (linesSkipped > 0)
    SIM_WARN("Skipped %d %s with no option key (a hyphen and a letter) reading options from %s", linesSkipped,
             linesSkipped == 1 ? "line that begins" : "lines that begin", name.c_str());
  if (!stopped) SIM_WARN("Ran off end of file reading options: %s", name.c_str());
  if (linesRead == 0) SIM_WARN("Ready no options from file: %s", name.c_str());
}

// Only the first two words are used, so "-x 5 extra" sets -x to 5. A line with fewer than two
// words, or one whose first word starts with "#" or "//", adds nothing and returns false.
bool CommandLine::LoadOptionFromString(const std::string& line) {
  static const char* const separators = " \t\n";
  std::string words[2];
  int count = 0;
  size_t pos = 0;
  while (count < 2) {
    size_t b = line.find_first_not_of(separators, pos);
    if (b == std::string::npos) break;
    size_t e = line.find_first_of(separators, b);
    words[count++] = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (e == std::string::npos) break;
    pos = e;
  }
  if (count < 2) return false;
  if (words[0].compare(0, 1, "#") == 0 || words[0].compare(0, 2, "//") == 0) return false;
  AddRawOptionPair(words[0], words[1]);
  return true;
}
