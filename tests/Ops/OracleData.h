#pragma once
// The results of the Alpha oracle: a cross-compiled Alpha program that applies
// the Alpha operate instructions to a table of operands, run under qemu-alpha.
// Each case is one application: operands a (Ra/Fa), b (Rb/Fb), c (the old
// destination value of a conditional move) and the result.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct OracleCase {
  uint64_t a, b, c, result;
};

// The cases of every oracle operation, by operation name ("addl", "cmovge",
// "addt", "cvttq", ...). Runs the oracle once per process; a missing tool or a
// failed run is a test failure (reported through the returned error text).
const std::map<std::string, std::vector<OracleCase>>& OracleCases(std::string* error);

// True when x is the bit pattern of a binary64 NaN.
bool IsNaNPattern(uint64_t x);
