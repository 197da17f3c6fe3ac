// fxas: assembles the text form of a Fluxion program (tools/FXAS.md) into a
// Fluxion binary.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "Trellis/Isa/IsaTables.h"
#include "tools/FxText/FxAssembler.h"

namespace {
int Usage() {
  std::fprintf(stderr, "usage: fxas [-e ALPHA_ELF] [-o OUT.fx] IN.fxs\n       fxas --list\n");
  return 1;
}

// Every opcode with its number, its ports (explicit+automatic inputs /
// explicit+automatic outputs; glider's where they differ) and its classes.
int List() {
  for (uint32_t n = 0; n < IsaTables::RowCount; ++n) {
    const FxOpCodeRow& r = IsaTables::Row(n);
    std::printf("%3u %-14s %u+%u/%u+%u", n, r.name, r.ports[0], r.ports[1], r.ports[2], r.ports[3]);
    if (std::memcmp(r.ports, r.gliderPorts, 4) != 0)
      std::printf(" (glider %u+%u/%u+%u)", r.gliderPorts[0], r.gliderPorts[1], r.gliderPorts[2], r.gliderPorts[3]);
    const FxOpCodeRow& l = IsaTables::ListRow(n);
    for (uint32_t i = 0; i < l.classCount; ++i) std::printf("%s%s", i ? "," : "  ", IsaTables::ClassName(l.classes[i]));
    std::printf("%s\n", r.token ? "  (glider only)" : "");
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  std::string in, out, elf;
  if (argc == 2 && !std::strcmp(argv[1], "--list")) return List();
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) out = argv[++i];
    else if (!std::strcmp(argv[i], "-e") && i + 1 < argc) elf = argv[++i];
    else if (argv[i][0] == '-' && argv[i][1]) return Usage();
    else if (in.empty()) in = argv[i];
    else return Usage();
  }
  if (in.empty()) return Usage();
  if (out.empty()) {
    size_t dot = in.rfind('.');
    size_t slash = in.rfind('/');
    out = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? in.substr(0, dot) : in) + ".fx";
  }
  std::string bytes;
  try {
    bytes = FxAssembler::AssembleFile(in, elf).Encode();
  } catch (const FxError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::ofstream o(out, std::ios::binary | std::ios::trunc);
  o.write(bytes.data(), std::streamsize(bytes.size()));
  o.close();
  if (!o) {
    std::fprintf(stderr, "%s: cannot write\n", out.c_str());
    std::remove(out.c_str());
    return 1;
  }
  return 0;
}
