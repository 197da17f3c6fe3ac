#pragma once
// The symbol table of an Alpha ELF executable (64-bit, little-endian), for
// taking a function's pc from a symbol.
#include <cstdint>
#include <map>
#include <string>

class AlphaElfSymbols {
 public:
  // Reads the symbols of the file; throws FxError for a file that cannot be
  // read or is not a 64-bit little-endian ELF file with a symbol table.
  explicit AlphaElfSymbols(const std::string& path);
  // True and the symbol's value in *value when the symbol is defined.
  bool Find(const std::string& name, uint64_t* value) const;
  size_t Size() const { return symbols.size(); }

 private:
  std::map<std::string, uint64_t> symbols;
};
