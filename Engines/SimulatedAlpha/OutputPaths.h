#pragma once
// The simulator's own output files are named relative to the directory it
// was started in. A simulated program may change the working directory (its
// chdir is carried out on the host), so every output path is made absolute at
// start-up, against the directory of the process's start.
#include <string>

namespace Quill {

class OutputPaths {
 public:
  // path unchanged when empty or absolute, else the start directory, "/" and path.
  static std::string MakeAbsolute(const std::string& path);
  // The working directory when the process started.
  static const std::string& StartDirectory();
};

}  // namespace Quill
