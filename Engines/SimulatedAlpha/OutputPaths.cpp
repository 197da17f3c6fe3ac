// The definitions of OutputPaths.h. The simulator's own output files are
// named relative to the directory it was started in.
#include "Engines/SimulatedAlpha/OutputPaths.h"

#include <unistd.h>

#include <vector>

namespace Quill {

namespace {
std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (buffer.size() > (1u << 20)) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace

const std::string& OutputPaths::StartDirectory() {
  static const std::string directory = CurrentDirectory();
  return directory;
}

namespace {
// Taken while static objects are built, before any simulated program runs.
const std::string& startDirectoryAtLoad = OutputPaths::StartDirectory();
}  // namespace

std::string OutputPaths::MakeAbsolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  const std::string& base = StartDirectory();
  return base == "/" ? "/" + path : base + "/" + path;
}

}  // namespace Quill
