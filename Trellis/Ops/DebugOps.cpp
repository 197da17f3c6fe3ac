// The definitions of DebugOps.h. The debug output operations.
#include "Trellis/Ops/DebugOps.h"

#include <cinttypes>
#include <string>

#include "Core/Domain.h"
#include "Core/TheSimulator.h"
#include "Util/File.h"
#include "Util/SimOutput.h"

namespace {

// The token's own text form, written into a fresh string. The port must hold a token, which set 0
// guarantees when Fire0 runs.
std::string Text(const Instruction::InputSet& in, unsigned port) {
  std::string s;
  in[port]->ToString(s);
  return s;
}

}  // namespace

// The null check lets print1 run before a simulator exists; it then reports cycle 0.
Cycle DebugOps::CurrentCycle() {
  if (Osprey::theSimulator == nullptr) return 0;
  const Domain* domain = Osprey::theSimulator;
  return domain->GetCurrentCycle();
}

// Every debug operation consumes its tokens in set 0; sets 1 and 2 take nothing.
#define TRELLIS_DEBUG_SETS(...)                    \
  SetInvocationInputSet0(__VA_ARGS__);             \
  SetInvocationInputSet1();                        \
  SetInvocationInputSet2();

// These operations emit no token, so nothing in the graph can depend on a print or sink.
#define TRELLIS_DEBUG_NO_OUTPUT \
  SetInvocationOutputSet0();    \
  SetInvocationOutputSet1();    \
  SetInvocationOutputSet2();

#define TRELLIS_DEBUG_UNUSED_SETS(Name)            \
  Name::~Name() {}                                 \
  void Name::Fire1(const InputSet&, OutputSet&) {} \
  void Name::Fire2(const InputSet&, OutputSet&) {}

// print waits for both in0 and in1 before firing.
_print::_print(const _ENCODED_INSTRUCTION* eInst) : Instruction(2, 0, 0, 0, eInst) {
  TRELLIS_DEBUG_SETS(inA, inB)
  TRELLIS_DEBUG_NO_OUTPUT
}

void _print::Fire0(const InputSet& in, OutputSet&) {
  const std::string a = Text(in, inA);
  const std::string b = Text(in, inB);
  // lineno is cast to long to match %ld.
  SimOutput::Print("inst@(lineno=%ld) arg0=%s, arg1=%s\n", static_cast<long>(lineno), a.c_str(), b.c_str());
}
TRELLIS_DEBUG_UNUSED_SETS(_print)

_print1::_print1(const _ENCODED_INSTRUCTION* eInst) : Instruction(1, 0, 0, 0, eInst) {
  TRELLIS_DEBUG_SETS(inA)
  TRELLIS_DEBUG_NO_OUTPUT
}

void _print1::Fire0(const InputSet& in, OutputSet&) {
  const std::string a = Text(in, inA);
  // The cycle is cast to uint64_t to match PRIu64, whatever width Cycle has.
  SimOutput::Print("inst@(lineno=%ld) arg0=%s cycle=%" PRIu64 "\n", static_cast<long>(lineno), a.c_str(),
                   static_cast<uint64_t>(DebugOps::CurrentCycle()));
}
TRELLIS_DEBUG_UNUSED_SETS(_print1)

_sink::_sink(const _ENCODED_INSTRUCTION* eInst) : Instruction(1, 0, 0, 0, eInst) {
  TRELLIS_DEBUG_SETS(inA)
  TRELLIS_DEBUG_NO_OUTPUT
}

void _sink::Fire0(const InputSet& in, OutputSet&) {
  // This goes through File::Stdout, not SimOutput, so redirecting or silencing the simulator's
  // channel does not hide it.
  File::Stdout.Print("(reg %d) Receives %s\n", static_cast<int>(regNum), Text(in, inA).c_str());
}
TRELLIS_DEBUG_UNUSED_SETS(_sink)

_probe::_probe(const _ENCODED_INSTRUCTION* eInst) : Instruction(1, 0, 1, 0, eInst) {
  // probe is the only debug operation with an output set, a single data output.
  TRELLIS_DEBUG_SETS(inA)
  SetInvocationOutputSet0(InvocationSet::Data, outA);
  SetInvocationOutputSet1();
  SetInvocationOutputSet2();
}

void _probe::Fire0(const InputSet& in, OutputSet& out) {
  // The copy keeps in0's tag and value, so the graph behaves as if probe were a plain wire.
  out[outA] = OpBase::CopyData(in, inA);
  File::Stdout.Print("passes %s\n", Text(in, inA).c_str());
}
TRELLIS_DEBUG_UNUSED_SETS(_probe)

const OpcodeClassList& DebugOpClasses() {
  static const OpcodeClassList list = {
      TRELLIS_OPCODE_CLASS_ENTRY(617, 617, _print),
      TRELLIS_OPCODE_CLASS_ENTRY(618, 618, _print1),
      TRELLIS_OPCODE_CLASS_ENTRY(619, 619, _sink),
      TRELLIS_OPCODE_CLASS_ENTRY(627, 627, _probe),
  };
  return list;
}
