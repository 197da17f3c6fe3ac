// The definitions of FxDisassembler.h. The Fluxion disassembler.
#include "tools/FxText/FxDisassembler.h"

#include <cinttypes>
#include <cstdio>

#include "Trellis/Isa/IsaTables.h"
#include "tools/FxText/FxAssembler.h"

namespace {

// True for a non-empty string whose first character is an ASCII letter or underscore and whose
// other characters are letters, digits or underscores. The loop checks the first character again,
// which the earlier test has already passed.
bool IsIdent(const std::string& s) {
  if (s.empty()) return false;
  auto start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!start(s[0])) return false;
  for (char c : s)
    if (!start(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// Identifiers are printed bare. Anything else is put in double quotes, with `"` and `\` escaped by
// a backslash and every byte outside 0x20..0x7e written as \xHH, so a tab becomes \x09 and an
// empty name becomes "".
std::string Quote(const std::string& s) {
  if (IsIdent(s)) return s;
  std::string r = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      r += '\\';
      r += char(c);
    } else if (c >= 0x20 && c < 0x7f) {
      r += char(c);
    } else {
      char buf[8];
      // `c` is at most 0xff, so the output is the four characters `\x` plus two hex digits, and
      // the terminator fits in 8 bytes.
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      r += buf;
    }
  }
  return r + "\"";
}

// Formats references and arc lists for one program. It keeps a reference to `p`, so `p` must
// outlive the printer. `derived` is built lazily by the first Derived call and reused after that.
class Printer {
 public:
  explicit Printer(const FxProgram& p) : p(p), n(int(p.instructions.size())) {}

  std::string Ref(int32_t inst) const {
    // Indices in [0, n) print as instruction labels; any other value, negative or too large,
    // prints literally. With n = 3, index 2 gives "i2", while 5 gives "@5" and -1 gives "@-1".
    if (inst >= 0 && inst < n) return "i" + std::to_string(inst);
    return "@" + std::to_string(inst);
  }
  // Port 0 is left out, so {2, 0} prints as "i2" and {2, 1} prints as "i2.1".
  std::string End(const FxArcEnd& e) const { return Ref(e.inst) + (e.port ? "." + std::to_string(e.port) : ""); }
  std::string Ends(const FxArcList& l, const char* sep) const {
    std::string s;
    for (const FxArcEnd& e : l) s += (s.empty() ? "" : sep) + End(e);
    return s;
  }
  std::string Ports(const std::vector<FxArcList>& lists) const {
    // Trailing empty ports are dropped. An empty port before a non-empty one prints as "-", so
    // [[i1], [], [i2, i3], []] prints as "i1, -, i2|i3".
    size_t last = lists.size();
    while (last > 0 && lists[last - 1].empty()) --last;
    std::string s;
    for (size_t i = 0; i < last; ++i) s += (i ? ", " : "") + (lists[i].empty() ? std::string("-") : Ends(lists[i], "|"));
    return s;
  }

  // The consumer lists that the assembler derives from the producer lists:
  // in the order of the consuming instruction, its input port, its entries.
  std::vector<FxArcList> Derived(int k, size_t count) {
    // Built once from every instruction's inputs. For each consumer c, each input port i and each
    // producer entry that names an in-range instruction, {c, i} is appended to that producer's
    // list at e.port. Producers out of range are skipped.
    if (derived.empty()) {
      derived.resize(n);
      for (int c = 0; c < n; ++c)
        for (size_t i = 0; i < p.instructions[c].inputs.size(); ++i)
          for (const FxArcEnd& e : p.instructions[c].inputs[i])
            if (e.inst >= 0 && e.inst < n) {
              std::vector<FxArcList>& d = derived[e.inst];
              // The list grows to fit the port. Ports that no consumer names stay empty lists.
              if (d.size() <= e.port) d.resize(e.port + 1);
              d[e.port].push_back({c, uint32_t(i)});
            }
    }
    // A copy of the derived lists is padded to `count` so that it can be compared with `outputs`.
    // If it has more ports than `count`, it keeps them, and the comparison in Print then fails.
    std::vector<FxArcList> d = derived[k];
    if (d.size() < count) d.resize(count);
    return d;
  }

  const FxProgram& p;
  const int n;
  std::vector<std::vector<FxArcList>> derived;
};

std::string Dec(int64_t v) { return std::to_string(v); }

std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%" PRIx64, v);
  return buf;
}

// A value with its top bit set prints as negative, so 0xffffffffffffffff gives "-1". Any other
// value prints unsigned.
std::string Imm(uint64_t v) { return int64_t(v) < 0 ? std::to_string(int64_t(v)) : std::to_string(v); }

}  // namespace

// Header lines come first: version, unchecked, mirror, relocations, shared arcs, externs, then
// functions. After them comes one line per instruction. Zero or empty values are generally left
// out.
std::string FxDisassembler::Print(const FxProgram& p, bool mirror, bool unchecked) {
  Printer pr(p);
  std::vector<std::string> lines;
  // The version is printed as a signed 32-bit number.
  if (p.version) lines.push_back("version " + Dec(int32_t(p.version)));
  if (unchecked) lines.push_back("unchecked");
  if (!mirror) lines.push_back("mirror off");
  if (!p.immRelocations.empty()) {
    std::string s = "reloc";
    for (int32_t r : p.immRelocations) s += " " + pr.Ref(r);
    lines.push_back(s);
  }
  for (const FxSharedArc& a : p.sharedArcs) {
    std::string s = "arc " + Quote(a.name) + " cons";
    if (!a.consumers.empty()) s += " " + pr.Ends(a.consumers, " ");
    s += " prod";
    if (!a.producers.empty()) s += " " + pr.Ends(a.producers, " ");
    lines.push_back(s);
  }
  for (const FxExternLabel& x : p.externLabels) {
    std::string s = "extern " + Quote(x.label);
    if (!x.immediateUses.empty()) {
      s += " imm";
      for (int32_t r : x.immediateUses) s += " " + pr.Ref(r);
    }
    for (const FxArcUse& u : x.arcUses) {
      s += " use";
      if (!u.producers.empty()) s += " " + pr.Ends(u.producers, " ");
      s += " ->";
      if (!u.consumers.empty()) s += " " + pr.Ends(u.consumers, " ");
    }
    lines.push_back(s);
  }
  for (const FxFunctionEntry& f : p.functions) {
    std::string s = "function " + Quote(f.name) + " first=" + pr.Ref(f.firstInstruction);
    if (f.pc) s += " pc=" + Hex(f.pc);
    if (f.stubID) s += " stub=" + Dec(f.stubID);
    if (f.localInvocationPC) s += " localpc=" + Hex(f.localInvocationPC);
    if (f.isNativeEntry) s += " native=" + Dec(f.isNativeEntry);
    if (f.isMain) s += " main=" + Dec(f.isMain);
    lines.push_back(s);
  }
  // Decides which default port counts apply to the ins=/outs= checks below.
  const bool glider = FxAssembler::UsesGlider(p);
  for (int k = 0; k < pr.n; ++k) {
    const FxInstructionEntry& i = p.instructions[k];
    std::string s = "i" + std::to_string(k) + ": ";
    // An opcode outside the table prints as its number. Its port counts are then always written
    // out, because `known` is false.
    const bool known = i.opcode < IsaTables::RowCount;
    s += known ? IsaTables::Row(i.opcode).name : std::to_string(i.opcode);
    std::string ins = pr.Ports(i.inputs);
    if (!ins.empty()) s += " " + ins;
    bool printOutputs = !mirror;
    if (mirror) {
      // With mirror on, the outputs are printed only when they differ from the lists derived from
      // the consumers' inputs. Otherwise they are left for the assembler to derive.
      std::vector<FxArcList> d = pr.Derived(k, i.outputs.size());
      printOutputs = d != i.outputs;
    }
    if (printOutputs) {
      std::string outs = pr.Ports(i.outputs);
      if (!outs.empty()) s += " -> " + outs;
    }
    const int dIn = FxAssembler::DefaultPorts(i.opcode, glider, 0);
    const int dOut = FxAssembler::DefaultPorts(i.opcode, glider, 2);
    // Explicit port counts are printed only when they differ from the opcode's default, or when
    // the opcode is unknown.
    if (!known || int(i.inputs.size()) != dIn) s += " ins=" + std::to_string(i.inputs.size());
    if (!known || int(i.outputs.size()) != dOut) s += " outs=" + std::to_string(i.outputs.size());
    // Prints key=value only when the value is non-zero.
    auto field = [&](const char* key, int32_t v) {
      if (v) s += std::string(" ") + key + "=" + Dec(v);
    };
    if (i.immediate) s += " imm=" + Imm(i.immediate);
    field("reg", i.regNum);
    if (i.pc) s += " pc=" + Hex(i.pc);
    field("extra", i.extraInstructions);
    field("tadv", i.threadAdvanceAmount);
    field("wadv", i.waveAdvanceAmount);
    field("stub", i.stubID);
    field("localstub", i.isForLocalStub);
    field("zerostore", i.isZeroStore);
    field("azero", i.inAisZero);
    field("bzero", i.inBisZero);
    field("outazero", i.outAisZero);
    field("report", i.reportValue);
    field("pinned", i.isPinned);
    field("pinrow", i.pinRow);
    field("pincol", i.pinColumn);
    field("fcall", i.isForFunctionCall);
    // The four link values print as one group if any of them is non-zero. For example, linkCur 3
    // alone gives "link=0,3,0,0".
    if (i.linkPrev || i.linkCur || i.linkNext || i.orbitSize)
      s += " link=" + Dec(i.linkPrev) + "," + Dec(i.linkCur) + "," + Dec(i.linkNext) + "," + Dec(int32_t(i.orbitSize));
    field("laststore", i.lastStoreSequenceNumber);
    field("latency", int32_t(i.latencyType));
    // The id is printed only when it differs from the instruction's index.
    if (i.id != k) s += " id=" + Dec(i.id);
    // This is the 1-based line number this instruction's line will have in the returned text,
    // since `lines` holds every earlier line. With two header lines and k = 0 it is 3, and `line=`
    // is printed only when lineno differs.
    const int32_t printedLine = int32_t(lines.size()) + 1;
    if (i.lineno != printedLine) s += " line=" + Dec(i.lineno);
    lines.push_back(s);
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Each form is printed, assembled, encoded and compared byte-for-byte with p's encoding, and the
// first match is returned. The forms run from most derived to most literal: mirror on and checked,
// mirror on and unchecked, then mirror off and unchecked.
std::string FxDisassembler::Disassemble(const FxProgram& p) {
  const std::string want = p.Encode();
  const bool forms[3][2] = {{true, false}, {true, true}, {false, true}};
  for (const auto& form : forms) {
    std::string text = Print(p, form[0], form[1]);
    try {
      // An assembly error counts as a mismatch.
      if (FxAssembler::Assemble(text, "<fxdis>").Encode() == want) return text;
    } catch (const FxError&) {
      // Try the next, more literal form.
    }
  }
  throw FxError("fxdis", 0, "internal error: no text form reproduces this program");
}
