// The definitions of FxProgram.h. A Fluxion program as the assembler and
// disassembler hold it.
#include "tools/FxText/FxProgram.h"

namespace {

// Accumulates the big-endian binary form in `bytes`.
class Out {
 public:
  void U32(uint32_t v) {
    // Most significant byte first, so 0x01020304 is written as 01 02 03 04.
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(char((v >> s) & 0xff));
  }
  // A signed value is written as its two's-complement bit pattern, so -1 becomes ff ff ff ff.
  void I32(int32_t v) { U32(uint32_t(v)); }
  void U64(uint64_t v) {
    // The high 32 bits go first.
    U32(uint32_t(v >> 32));
    U32(uint32_t(v));
  }
  // Every list length is written as a 32-bit prefix.
  void Count(size_t n) { U32(uint32_t(n)); }
  // A length prefix followed by the raw bytes, with no terminator.
  void String(const std::string& s) {
    Count(s.size());
    bytes += s;
  }
  // A count, then 8 bytes per entry: the instruction index, then the port.
  void Ends(const FxArcList& l) {
    Count(l.size());
    for (const FxArcEnd& e : l) {
      I32(e.inst);
      U32(e.port);
    }
  }
  void Ids(const std::vector<int32_t>& ids) {
    Count(ids.size());
    for (int32_t id : ids) I32(id);
  }
  std::string bytes;
};

// The reader's `type` field becomes the port.
FxArcList Ends(const _EncodedProducerList& l) {
  FxArcList r;
  for (uint32_t i = 0; i < l.length; ++i) r.push_back({l.items[i].inst, l.items[i].type});
  return r;
}

FxArcList Ends(const _EncodedConsumerList& l) {
  FxArcList r;
  for (uint32_t i = 0; i < l.length; ++i) r.push_back({l.items[i].inst, l.items[i].type});
  return r;
}

// A zero length gives an empty string without touching `items`.
std::string Text(const CharString& s) {
  return s.length ? std::string(reinterpret_cast<const char*>(s.items), s.length) : std::string();
}

std::vector<int32_t> Ids(const _InstructionIDList& l) { return std::vector<int32_t>(l.items, l.items + l.length); }

}  // namespace

// Sections are written in a fixed order: version, relocations, shared arcs, extern labels,
// functions, instructions, each list count-prefixed. The field order must match the reader's. A
// shared arc writes consumers before producers, an arc use writes producers first, and a
// function's name comes last.
std::string FxProgram::Encode() const {
  Out o;
  o.U32(version);
  o.Ids(immRelocations);
  o.Count(sharedArcs.size());
  for (const FxSharedArc& a : sharedArcs) {
    o.String(a.name);
    o.Ends(a.consumers);
    o.Ends(a.producers);
  }
  o.Count(externLabels.size());
  for (const FxExternLabel& e : externLabels) {
    o.String(e.label);
    o.Ids(e.immediateUses);
    o.Count(e.arcUses.size());
    for (const FxArcUse& u : e.arcUses) {
      o.Ends(u.producers);
      o.Ends(u.consumers);
    }
  }
  o.Count(functions.size());
  for (const FxFunctionEntry& f : functions) {
    o.I32(f.firstInstruction);
    o.U64(f.pc);
    o.I32(f.stubID);
    o.U64(f.localInvocationPC);
    o.I32(f.isNativeEntry);
    o.I32(f.isMain);
    o.String(f.name);
  }
  o.Count(instructions.size());
  for (const FxInstructionEntry& i : instructions) {
    o.U32(i.opcode);
    o.I32(i.id);
    o.U64(i.pc);
    o.U64(i.immediate);
    // These sixteen fields are written in exactly this order, with lineno last. Reordering the
    // list changes the binary.
    for (int32_t v : {i.extraInstructions, i.regNum, i.threadAdvanceAmount, i.stubID, i.isForLocalStub, i.isZeroStore,
                      i.inAisZero, i.inBisZero, i.outAisZero, i.reportValue, i.isPinned, i.pinRow, i.pinColumn,
                      i.isForFunctionCall, i.waveAdvanceAmount, i.lineno})
      o.I32(v);
    // The link fields follow, then the latency type and the port lists.
    o.I32(i.linkPrev);
    o.I32(i.linkCur);
    o.I32(i.linkNext);
    o.U32(i.orbitSize);
    o.I32(i.lastStoreSequenceNumber);
    o.U32(i.latencyType);
    // The number of input ports, then each port's producer list.
    o.Count(i.inputs.size());
    for (const FxArcList& l : i.inputs) o.Ends(l);
    o.Count(i.outputs.size());
    for (const FxArcList& l : i.outputs) o.Ends(l);
  }
  return o.bytes;
}

// Copies each field of the decoded program. Each instruction's nested link record is flattened
// into the link*, orbitSize and lastStoreSequenceNumber fields.
FxProgram FxProgram::FromEncoded(const EncodedProgram& p) {
  FxProgram r;
  r.version = p.version;
  r.immRelocations = Ids(p.immRelocations);
  for (uint32_t k = 0; k < p.sharedArcs.length; ++k) {
    const EncodedSharedArcTableEntry& a = p.sharedArcs.items[k];
    // The braces follow FxSharedArc's field order: name, consumers, producers.
    r.sharedArcs.push_back({Text(a.name), Ends(a.consumers), Ends(a.producers)});
  }
  for (uint32_t k = 0; k < p.externLabels.length; ++k) {
    const EncodedExternLabelTableEntry& e = p.externLabels.items[k];
    FxExternLabel x;
    x.label = Text(e.label);
    x.immediateUses = Ids(e.immediateUses);
    for (uint32_t u = 0; u < e.arcUses.length; ++u)
      x.arcUses.push_back({Ends(e.arcUses.items[u].producers), Ends(e.arcUses.items[u].consumers)});
    r.externLabels.push_back(x);
  }
  for (uint32_t k = 0; k < p.functions.length; ++k) {
    const EncodedFunction& f = p.functions.items[k];
    // The braces follow FxFunctionEntry's field order, which has the name last.
    r.functions.push_back(
        {f.firstInstruction, f.pc, f.stubID, f.localInvocationPC, f.isNativeEntry, f.isMain, Text(f.name)});
  }
  for (uint32_t k = 0; k < p.instructions.length; ++k) {
    const EncodedInstruction& e = p.instructions.items[k];
    FxInstructionEntry i;
    i.opcode = e.opcode;
    i.id = e.id;
    i.pc = e.pc;
    i.immediate = e.immediate;
    i.extraInstructions = e.extraInstructions;
    i.regNum = e.regNum;
    i.threadAdvanceAmount = e.threadAdvanceAmount;
    i.stubID = e.stubID;
    i.isForLocalStub = e.isForLocalStub;
    i.isZeroStore = e.isZeroStore;
    i.inAisZero = e.inAisZero;
    i.inBisZero = e.inBisZero;
    i.outAisZero = e.outAisZero;
    i.reportValue = e.reportValue;
    i.isPinned = e.isPinned;
    i.pinRow = e.pinRow;
    i.pinColumn = e.pinColumn;
    i.isForFunctionCall = e.isForFunctionCall;
    i.waveAdvanceAmount = e.waveAdvanceAmount;
    i.lineno = e.lineno;
    // epochOrderPrev, epochOrder and epochOrderNext map to linkPrev, linkCur and linkNext, the
    // three values the disassembler prints as one link group.
    i.linkPrev = e.link.epochOrderPrev;
    i.linkCur = e.link.epochOrder;
    i.linkNext = e.link.epochOrderNext;
    i.orbitSize = e.link.orbitSize;
    i.lastStoreSequenceNumber = e.link.lastStoreSequenceNumber;
    i.latencyType = e.latencyType;
    for (uint32_t n = 0; n < e.inputs.length; ++n) i.inputs.push_back(Ends(e.inputs.items[n]));
    for (uint32_t n = 0; n < e.outputs.length; ++n) i.outputs.push_back(Ends(e.outputs.items[n]));
    r.instructions.push_back(i);
  }
  return r;
}
