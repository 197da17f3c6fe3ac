/*
 * Builds a decoded program in two stages. Add, Wire and Function fill editable records, and Build
 * then lays them out as encoded arrays whose pointers refer into the builder's own vectors. Those
 * pointers stay valid only while the builder lives and until insts, funcs or a later Build changes
 * those vectors.
 */
#include "tests/Support/ProgramBuilder.h"

#include <cstring>

namespace testsupport {

int ProgramBuilder::Add(FxOpCode op, unsigned nIn, unsigned nOut, int lineno) {
  Inst i;
  // Zeroing the record first leaves every field not set below at zero.
  std::memset(static_cast<void*>(&i.rec), 0, sizeof i.rec);
  i.rec.opcode = op;
  // The id is the instruction's index, so ids run 0, 1, 2 in Add order and match the indices Wire
  // takes.
  i.rec.id = static_cast<InstructionID>(insts.size());
  i.rec.lineno = lineno;
  i.ins.resize(nIn);
  i.outs.resize(nOut);
  insts.push_back(i);
  return static_cast<int>(insts.size()) - 1;
}

void ProgramBuilder::Wire(int p, unsigned o, int c, unsigned i) {
  // Both ends record the edge. Wire(0, 0, 1, 1) adds producer {0, 0} to input list 1 of
  // instruction 1, and consumer {1, 1} to output list 0 of instruction 0.
  insts[c].ins[i].push_back(_ENCODED_PRODUCER{p, static_cast<OutputArgType>(o)});
  insts[p].outs[o].push_back(_ENCODED_CONSUMER{c, static_cast<InputArgType>(i)});
}

int ProgramBuilder::Function(const std::string& name, int first, PC pc, int stubID, bool native, bool isMain) {
  Func f;
  std::memset(static_cast<void*>(&f.rec), 0, sizeof f.rec);
  f.name = name;
  f.rec.firstInstruction = first;
  f.rec.pc = pc;
  f.rec.stubID = stubID;
  f.rec.isNativeEntry = native ? 1 : 0;
  f.rec.isMain = isMain ? 1 : 0;
  funcs.push_back(f);
  return static_cast<int>(funcs.size()) - 1;
}

_ENCODED_PROGRAM* ProgramBuilder::Build() {
  recs.clear();
  // An empty port list becomes length zero with a null pointer, not a pointer into an empty
  // vector.
  inLists.assign(insts.size(), {});
  outLists.assign(insts.size(), {});
  for (size_t k = 0; k < insts.size(); ++k) {
    Inst& i = insts[k];
    for (auto& l : i.ins)
      inLists[k].push_back(_EncodedProducerList{static_cast<uint32_t>(l.size()), l.empty() ? nullptr : l.data()});
    for (auto& l : i.outs)
      outLists[k].push_back(_EncodedConsumerList{static_cast<uint32_t>(l.size()), l.empty() ? nullptr : l.data()});
  }
  for (size_t k = 0; k < insts.size(); ++k) {
    // The record is copied, so the record in insts keeps no pointers into the layout and Build can
    // run again.
    _ENCODED_INSTRUCTION r = insts[k].rec;
    r.inputs.length = static_cast<uint32_t>(inLists[k].size());
    r.inputs.items = inLists[k].empty() ? nullptr : inLists[k].data();
    r.outputs.length = static_cast<uint32_t>(outLists[k].size());
    r.outputs.items = outLists[k].empty() ? nullptr : outLists[k].data();
    recs.push_back(r);
  }
  frecs.clear();
  for (Func& f : funcs) {
    _ENCODED_FUNCTION r = f.rec;
    r.name.length = static_cast<uint32_t>(f.name.size());
    // The name is not copied: it points into f.name.
    r.name.items = f.name.empty() ? nullptr : reinterpret_cast<unsigned char*>(f.name.data());
    frecs.push_back(r);
  }
  program = _ENCODED_PROGRAM{};
  program.instructions.length = static_cast<uint32_t>(recs.size());
  program.instructions.items = recs.empty() ? nullptr : recs.data();
  program.functions.length = static_cast<uint32_t>(frecs.size());
  program.functions.items = frecs.empty() ? nullptr : frecs.data();
  return &program;
}

// Aborts when the message carries anything but a data value.
uint64_t DataOf(const TrellisMessageConstRef& m) {
  return m->value.downcast_or_abort<TrellisDataValue>()->value;
}

}  // namespace testsupport
