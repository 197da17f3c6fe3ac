/*
 * Runs the oracle once per process through a pipe and caches its cases by operation name, together
 * with the text of any failure.
 */
#include "tests/Ops/OracleData.h"

#include <cstdio>
#include <cstring>
#include <sys/wait.h>

namespace {

// Each line holds a name and four hex numbers a, b, c and result, so "addl 1 2 0 3" appends {1, 2,
// 0, 3} to cases["addl"]. Only the first malformed line is reported, and reading goes on to the
// end.
std::string RunOracle(std::map<std::string, std::vector<OracleCase>>& cases) {
  const std::string command = std::string("'") + OPS_QEMU_ALPHA + "' '" + OPS_ORACLE_ELF + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "cannot start " + command;
  char line[256];
  bool ended = false;
  unsigned long lineNumber = 0;
  std::string error;
  while (fgets(line, sizeof line, pipe)) {
    ++lineNumber;
    if (std::strcmp(line, "end\n") == 0) {
      ended = true;
      continue;
    }
    char name[32];
    unsigned long long a, b, c, r;
    if (std::sscanf(line, "%31s %llx %llx %llx %llx", name, &a, &b, &c, &r) != 5) {
      if (error.empty()) error = "malformed oracle line " + std::to_string(lineNumber) + ": " + line;
      continue;
    }
    cases[name].push_back({a, b, c, r});
  }
  // A malformed line outranks the exit status, which outranks a missing "end" line.
  const int status = pclose(pipe);
  if (!error.empty()) return error;
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return command + " failed (status " + std::to_string(status) + ")";
  if (!ended) return command + ": output ends early";
  return "";
}

}  // namespace

// The oracle runs on the first call only. Later calls get the same map, possibly partly filled,
// and the same failure text, with no retry.
const std::map<std::string, std::vector<OracleCase>>& OracleCases(std::string* error) {
  static std::map<std::string, std::vector<OracleCase>> cases;
  static std::string failure;
  static bool ran = false;
  if (!ran) {
    ran = true;
    failure = RunOracle(cases);
  }
  if (error) *error = failure;
  return cases;
}

// All eleven exponent bits must be set and the fraction nonzero: 0x7FF8000000000000 is a NaN,
// while 0x7FF0000000000000 (infinity) is not.
bool IsNaNPattern(uint64_t x) {
  return ((x >> 52) & 0x7FF) == 0x7FF && (x & 0x000FFFFFFFFFFFFFull) != 0;
}
