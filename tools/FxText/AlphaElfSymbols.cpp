// The definitions of AlphaElfSymbols.h. The symbol table of an Alpha ELF
// executable (64-bit, little-endian), for taking a function's pc from a
// symbol.
#include "tools/FxText/AlphaElfSymbols.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/FxText/FxProgram.h"

namespace {

// The ELF section types for the full and dynamic symbol tables, and the ELF machine number for
// Alpha.
constexpr uint32_t SHT_SYMTAB_TYPE = 2;
constexpr uint32_t SHT_DYNSYM_TYPE = 11;
constexpr uint16_t EM_ALPHA_MACHINE = 0x9026;

// Reads little-endian fields from the file contents, throwing "cut short" for any field that runs
// past the end. The test is written as width > size - at so at + width cannot overflow. It keeps
// references, so it lives only inside the constructor alongside data and path.
class Bytes {
 public:
  Bytes(const std::string& d, const std::string& p) : data(d), path(p) {}
  uint64_t Get(uint64_t at, int width) const {
    if (at > data.size() || uint64_t(width) > data.size() - at) throw FxError(path, 0, "ELF file is cut short");
    uint64_t v = 0;
    // The loop starts at the highest byte, so the byte at `at` ends up lowest: the bytes 26 90 at
    // offset 18 give 0x9026.
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | uint8_t(data[at + i]);
    return v;
  }
  const std::string& data;
  const std::string& path;
};

}  // namespace

AlphaElfSymbols::AlphaElfSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FxError(path, 0, "cannot open the Alpha executable");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string data = ss.str();
  Bytes b(data, path);
  // The 64-byte minimum covers every header field read below, up to e_shnum at 0x3c.
  if (data.size() < 64 || std::memcmp(data.data(), "\x7f" "ELF", 4) != 0)
    throw FxError(path, 0, "not an ELF file");
  if (data[4] != 2 || data[5] != 1) throw FxError(path, 0, "not a 64-bit little-endian ELF file");
  if (b.Get(18, 2) != EM_ALPHA_MACHINE) throw FxError(path, 0, "not an Alpha ELF file");
  const uint64_t shoff = b.Get(0x28, 8);
  const uint64_t shentsize = b.Get(0x3a, 2);
  const uint64_t shnum = b.Get(0x3c, 2);
  if (shoff == 0 || shnum == 0) throw FxError(path, 0, "ELF file has no section headers");
  if (shentsize < 64) throw FxError(path, 0, "ELF section headers are too small");
  bool found = false;
  // found becomes true when either table type is present, even if it yields no symbols.
  for (int pass = 0; pass < 2; ++pass) {  // the full symbol table first, then the dynamic one
    const uint32_t want = pass == 0 ? SHT_SYMTAB_TYPE : SHT_DYNSYM_TYPE;
    for (uint64_t s = 0; s < shnum; ++s) {
      const uint64_t sh = shoff + s * shentsize;
      if (b.Get(sh + 4, 4) != want) continue;
      found = true;
      const uint64_t off = b.Get(sh + 0x18, 8), size = b.Get(sh + 0x20, 8), link = b.Get(sh + 0x28, 4);
      // An entsize of 0 is taken as 24, the size of an ELF64 symbol.
      const uint64_t entsize = b.Get(sh + 0x38, 8) ? b.Get(sh + 0x38, 8) : 24;
      if (link >= shnum) throw FxError(path, 0, "ELF symbol table names a missing string table");
      // sh_link is the index of the string table's section header, so it is scaled by shentsize
      // like the symbol table's own header.
      const uint64_t strsh = shoff + link * shentsize;
      const uint64_t stroff = b.Get(strsh + 0x18, 8), strsize = b.Get(strsh + 0x20, 8);
      if (stroff > data.size() || strsize > data.size() - stroff) throw FxError(path, 0, "ELF string table is cut short");
      if (entsize < 24) throw FxError(path, 0, "ELF symbols are too small");
      // Only entries that fit entirely inside the section are read, so a trailing partial entry is
      // ignored.
      for (uint64_t at = off; at + entsize <= off + size; at += entsize) {
        const uint64_t nameOff = b.Get(at, 4);
        const uint64_t shndx = b.Get(at + 6, 2);
        const uint64_t value = b.Get(at + 8, 8);
        // Section index 0 marks an undefined symbol. ELF's null first entry also has it and is
        // skipped here.
        if (shndx == 0 || nameOff >= strsize) continue;
        const char* name = data.data() + stroff + nameOff;
        // strnlen stops at the end of the string table, so an unterminated last name is cut there.
        size_t len = strnlen(name, strsize - nameOff);
        if (len == 0) continue;
        symbols.emplace(std::string(name, len), value);  // the first definition wins
      }
    }
  }
  if (!found) throw FxError(path, 0, "ELF file has no symbol table");
}

// On a miss, *value is left untouched.
bool AlphaElfSymbols::Find(const std::string& name, uint64_t* value) const {
  auto it = symbols.find(name);
  if (it == symbols.end()) return false;
  *value = it->second;
  return true;
}
