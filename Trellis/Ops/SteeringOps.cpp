// The definitions of SteeringOps.h. The native operations that move tokens
// through the graph rather than compute on them.
#include "Trellis/Ops/SteeringOps.h"

#include <string>

#include "Util/File.h"
#include "Util/SimOutput.h"

using OpBase::DataOperand;
using OpBase::DataResult;

namespace {

// The data token on port, borrowed from the input set.
const TrellisDataValue& Data(const Instruction::InputSet& in, unsigned port) { return OpBase::DataToken(in, port); }

// A new data token with the value and tag of the data token on port.
TrellisValue::Ref Copy(const Instruction::InputSet& in, unsigned port) { return OpBase::CopyData(in, port); }

// The low 32 bits of a value as a tag field.
int32_t Field(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Ends the run with an internal error that names the instruction's id, opcode name and source
// line. It is used by the firing sets these opcodes never expect to run.
[[noreturn]] void NeverFires(const Instruction& inst, const char* what) {
  SIM_CRASH("Internal error: instruction %ld (%s, line %ld) %s", static_cast<long>(inst.id),
            FxOpCodeName[inst.opcode], static_cast<long>(inst.lineno), what);
}

}  // namespace

// Set 0 takes the listed input ports in the order given, and sets 1 and 2 stay empty, so these
// opcodes fire only through Fire0.
#define TRELLIS_STEERING_SETS(...)                 \
  SetInvocationInputSet0(__VA_ARGS__);             \
  SetInvocationInputSet1();                        \
  SetInvocationInputSet2();

// Every listed port is a Data destination of set 0. Sets 1 and 2 produce nothing.
#define TRELLIS_STEERING_DATA_OUT(...)                   \
  SetInvocationOutputSet0(InvocationSet::Data, __VA_ARGS__); \
  SetInvocationOutputSet1();                             \
  SetInvocationOutputSet2();

// Gives the destructor and the empty Fire1 and Fire2 for opcodes that fire only set 0.
#define TRELLIS_STEERING_UNUSED_SETS(Name)         \
  Name::~Name() {}                                 \
  void Name::Fire1(const InputSet&, OutputSet&) {} \
  void Name::Fire2(const InputSet&, OutputSet&) {}

// ---- Steering ----------------------------------------------------------------------

_rho::_rho(const _ENCODED_INSTRUCTION* eInst) : Instruction(2, 0, 2, 0, eInst) {
  TRELLIS_STEERING_SETS(inB, inA)
  TRELLIS_STEERING_DATA_OUT(outA, outB)
}

// The predicate is in1. A nonzero value sends a copy of in0 (its value and tag) to out0, and zero
// sends it to out1. The other output gets no token on this firing. For example, a predicate of 5
// steers to out0 and a predicate of 0 steers to out1.
void _rho::Fire0(const InputSet& in, OutputSet& out) {
  const bool predicate = DataOperand(in, inB) != 0;
  out[predicate ? outA : outB] = Copy(in, inA);
}
TRELLIS_STEERING_UNUSED_SETS(_rho)

_phi::_phi(const _ENCODED_INSTRUCTION* eInst) : Instruction(3, 0, 1, 0, eInst) {
  TRELLIS_STEERING_SETS(inB, inA, inC)
  TRELLIS_STEERING_DATA_OUT(outA)
}

// A nonzero selector on in2 copies in0 and zero copies in1, keeping the chosen token's own tag.
// The unchosen input is never passed to DataToken, so it is not checked to be a data token.
void _phi::Fire0(const InputSet& in, OutputSet& out) {
  const bool selector = DataOperand(in, inC) != 0;
  out[outA] = Copy(in, selector ? inA : inB);
}
TRELLIS_STEERING_UNUSED_SETS(_phi)

// ---- Tag to data and back ------------------------------------------------------------

_wtd::_wtd(const _ENCODED_INSTRUCTION* eInst) : Instruction(1, 0, 1, 0, eInst) {
  TRELLIS_STEERING_SETS(inA)
  TRELLIS_STEERING_DATA_OUT(outA)
}

// The wave field of in0's tag becomes the value, converted through int64_t before widening. The
// result keeps in0's tag.
void _wtd::Fire0(const InputSet& in, OutputSet& out) {
  const ValueTag& tag = in[inA]->tag;
  out[outA] = DataResult(in, inA, static_cast<uint64_t>(static_cast<int64_t>(tag.wave)));
}
TRELLIS_STEERING_UNUSED_SETS(_wtd)

_ttd::_ttd(const _ENCODED_INSTRUCTION* eInst) : Instruction(1, 0, 1, 0, eInst) {
  TRELLIS_STEERING_SETS(inA)
  TRELLIS_STEERING_DATA_OUT(outA)
}

// Like _wtd but for the thread field of in0's tag.
void _ttd::Fire0(const InputSet& in, OutputSet& out) {
  const ValueTag& tag = in[inA]->tag;
  out[outA] = DataResult(in, inA, static_cast<uint64_t>(static_cast<int64_t>(tag.thread)));
}
TRELLIS_STEERING_UNUSED_SETS(_ttd)

_dtt::_dtt(const _ENCODED_INSTRUCTION* eInst) : Instruction(2, 0, 1, 0, eInst) {
  TRELLIS_STEERING_SETS(inB, inA)
  TRELLIS_STEERING_DATA_OUT(outA)
}

// Keeps in1's value, wave and asid and replaces only the thread with the low 32 bits of in0. For
// example, in0 = 0x100000007 gives thread 7 and drops the high word.
void _dtt::Fire0(const InputSet& in, OutputSet& out) {
  const TrellisDataValue& v = Data(in, inB);
  // ValueTag takes wave, thread, asid in that order, as every tag built in this file passes them.
  const ValueTag tag(v.tag.wave, Field(DataOperand(in, inA)), v.tag.asid);
  out[outA] = TrellisValue::Ref(new TrellisDataValue(v.value, tag));
}
TRELLIS_STEERING_UNUSED_SETS(_dtt)

_dtw::_dtw(const _ENCODED_INSTRUCTION* eInst) : Instruction(2, 0, 1, 0, eInst) {
  TRELLIS_STEERING_SETS(inA, inB)
  TRELLIS_STEERING_DATA_OUT(outA)
}

// Keeps in1's value, thread and asid and takes the wave from the low 32 bits of in0.
void _dtw::Fire0(const InputSet& in, OutputSet& out) {
  const TrellisDataValue& v = Data(in, inB);
  const ValueTag tag(Field(DataOperand(in, inA)), v.tag.thread, v.tag.asid);
  out[outA] = TrellisValue::Ref(new TrellisDataValue(v.value, tag));
}
TRELLIS_STEERING_UNUSED_SETS(_dtw)

_dttw::_dttw(const _ENCODED_INSTRUCTION* eInst) : Instruction(3, 0, 1, 0, eInst) {
  TRELLIS_STEERING_SETS(inC, inA, inB)
  TRELLIS_STEERING_DATA_OUT(outA)
}

// Value and asid come from in2, the wave from in1 and the thread from in0, each through the
// low-32-bit Field. For example, in1 = 4 and in0 = 9 give tag (4, 9, asid of in2).
void _dttw::Fire0(const InputSet& in, OutputSet& out) {
  const TrellisDataValue& v = Data(in, inC);
  const ValueTag tag(Field(DataOperand(in, inB)), Field(DataOperand(in, inA)), v.tag.asid);
  out[outA] = TrellisValue::Ref(new TrellisDataValue(v.value, tag));
}
TRELLIS_STEERING_UNUSED_SETS(_dttw)

// ---- Constant ---------------------------------------------------------------------------

_cnst::_cnst(const _ENCODED_INSTRUCTION* eInst) : Instruction(1, 0, 1, 0, eInst) {
  TRELLIS_STEERING_SETS(inA)
  TRELLIS_STEERING_DATA_OUT(outA)
}

// in0 only triggers the firing and gives the tag.
void _cnst::Fire0(const InputSet& in, OutputSet& out) { out[outA] = DataResult(in, inA, immediate); }
TRELLIS_STEERING_UNUSED_SETS(_cnst)

// ---- Indirect sends -----------------------------------------------------------------------

_is_pc::_is_pc(const _ENCODED_INSTRUCTION* eInst) : Instruction(2, 0, 0, 1, eInst) {
  TRELLIS_STEERING_SETS(inA, inB)
  TRELLIS_STEERING_DATA_OUT(outA)
}

// Wraps in0's token handle itself, not a new copy, with the destination from in1 and the
// instruction's immediate, marked UsePC. Only this opcode passes the function-call flag, taken
// from isForFunctionCall.
void _is_pc::Fire0(const InputSet& in, OutputSet& out) {
  const uint64_t destination = DataOperand(in, inB);
  out[outA] = TrellisValue::Ref(new TrellisIndirectValue(in[inA], destination, immediate,
                                                         TrellisIndirectValue::UsePC, isForFunctionCall != 0));
}
TRELLIS_STEERING_UNUSED_SETS(_is_pc)

_is::_is(const _ENCODED_INSTRUCTION* eInst) : Instruction(2, 0, 0, 1, eInst) {
  TRELLIS_STEERING_SETS(inA, inB)
  SetInvocationOutputSet0(InvocationSet::Indirect, outA);
  SetInvocationOutputSet1();
  SetInvocationOutputSet2();
}

// The destination id is the low 32 bits of in1, signed; -255 is the
// program's output.
void _is::Fire0(const InputSet& in, OutputSet& out) {
  // When reportValue is nonzero, in0's token text is printed to standard output with the register
  // number before the send is built.
  if (reportValue != 0) {
    std::string text;
    in[inA]->ToString(text);
    File::Stdout.Print("(reg %d) Receives %s\n", static_cast<int>(regNum), text.c_str());
  }
  // The destination is read as a data operand, so a non-data token on in1 ends the run. The send
  // is marked UseID and never as a function call.
  const uint64_t destination = DataOperand(in, inB);
  out[outA] = TrellisValue::Ref(
      new TrellisIndirectValue(in[inA], destination, immediate, TrellisIndirectValue::UseID, false));
}
TRELLIS_STEERING_UNUSED_SETS(_is)

// ---- Pass-through ---------------------------------------------------------------------------

_nop::_nop(const _ENCODED_INSTRUCTION* eInst) : Instruction(1, 0, 1, 0, eInst) {
  TRELLIS_STEERING_SETS(inA)
  TRELLIS_STEERING_DATA_OUT(outA)
}
// Passes in0 through unchanged as a new token with the same value and tag.
void _nop::Fire0(const InputSet& in, OutputSet& out) { out[outA] = Copy(in, inA); }
TRELLIS_STEERING_UNUSED_SETS(_nop)

_fanout::_fanout(const _ENCODED_INSTRUCTION* eInst) : Instruction(1, 0, 1, 0, eInst) {
  TRELLIS_STEERING_SETS(inA)
  TRELLIS_STEERING_DATA_OUT(outA)
}
// Same body as _nop: one new copy of in0 on out0.
void _fanout::Fire0(const InputSet& in, OutputSet& out) { out[outA] = Copy(in, inA); }
TRELLIS_STEERING_UNUSED_SETS(_fanout)

// The only input is automatic: its tokens come from outside the static graph
// (the driver, or an indirect send).
_ir::_ir(const _ENCODED_INSTRUCTION* eInst) : Instruction(0, 1, 1, 0, eInst) {
  TRELLIS_STEERING_SETS(inA)
  TRELLIS_STEERING_DATA_OUT(outA)
}
// The copy carries the tag of the token that arrived from outside, so the driver or sender chooses
// the wave and thread.
void _ir::Fire0(const InputSet& in, OutputSet& out) { out[outA] = Copy(in, inA); }
TRELLIS_STEERING_UNUSED_SETS(_ir)

// in1 only holds in0 back until a token of the same tag is there.
_wait::_wait(const _ENCODED_INSTRUCTION* eInst) : Instruction(2, 0, 1, 0, eInst) {
  TRELLIS_STEERING_SETS(inA, inB)
  TRELLIS_STEERING_DATA_OUT(outA)
}
// Only in0 is copied. in1 is never read, so its token may be of any kind.
void _wait::Fire0(const InputSet& in, OutputSet& out) { out[outA] = Copy(in, inA); }
TRELLIS_STEERING_UNUSED_SETS(_wait)

// ---- Thread coordination -----------------------------------------------------------------------

_tc::_tc(const _ENCODED_INSTRUCTION* eInst) : Instruction(2, 0, 1, 0, eInst) {
  TRELLIS_STEERING_SETS(inA, inB)
  TRELLIS_STEERING_DATA_OUT(outA)
}
_tc::~_tc() {}

// Replaces tag matching: the arriving token and its kind are ignored and both queues are searched.
// Puts on in1 are tried in queue order, and for each the takes on in0 are tried in queue order.
// The first take whose data value equals the put's tag thread, widened through int64_t, is paired.
// For example, a put tagged thread 3 pairs with the earliest take holding value 3, even when their
// tags differ. No pair returns false with matches untouched, and a take that is not a data token
// ends the run.
bool _tc::Match(std::vector<InstructionInputQueue>& queues, const TrellisValue::ConstRef&, InputType, unsigned& invocationSet,
                QueueLocationList& matches) {
  invocationSet = 0;
  InstructionInputQueue& takes = queues[inA];
  InstructionInputQueue& puts = queues[inB];
  for (InstructionInputQueue::iterator put = puts.begin(); put != puts.end(); ++put) {
    const uint64_t offeredBy = static_cast<uint64_t>(static_cast<int64_t>((*put)->tag.thread));
    for (InstructionInputQueue::iterator take = takes.begin(); take != takes.end(); ++take) {
      if (OpBase::DataToken(*take).value != offeredBy) continue;
      matches[inA] = take;
      matches[inB] = put;
      return true;
    }
  }
  return false;
}

// Takes the value from the put on in1 and the tag from the take on in0.
void _tc::Fire0(const InputSet& in, OutputSet& out) {
  out[outA] = DataResult(in, inA, DataOperand(in, inB));
}
// Match always reports set 0, so reaching set 1 or 2 is treated as an internal error.
void _tc::Fire1(const InputSet&, OutputSet&) { NeverFires(*this, "fired invocation set 1"); }
void _tc::Fire2(const InputSet&, OutputSet&) { NeverFires(*this, "fired invocation set 2"); }

// ---- Opcodes without firing semantics ------------------------------------------------------------

_identity::_identity(const _ENCODED_INSTRUCTION* eInst) : Instruction(1, 0, 1, 0, eInst) {
  TRELLIS_STEERING_SETS(inA)
  TRELLIS_STEERING_DATA_OUT(outA)
}
_identity::~_identity() {}
// These opcodes have a class so programs can be built, but any firing ends the run.
void _identity::Fire0(const InputSet&, OutputSet&) { NeverFires(*this, "fired"); }
void _identity::Fire1(const InputSet&, OutputSet&) { NeverFires(*this, "fired"); }
void _identity::Fire2(const InputSet&, OutputSet&) { NeverFires(*this, "fired"); }

// No input set is declared, so no token can enable a firing. Its one explicit output belongs to no
// output set.
_src::_src(const _ENCODED_INSTRUCTION* eInst) : Instruction(0, 0, 1, 0, eInst) {
  SetInvocationInputSet0();
  SetInvocationInputSet1();
  SetInvocationInputSet2();
  SetInvocationOutputSet0();
  SetInvocationOutputSet1();
  SetInvocationOutputSet2();
}
_src::~_src() {}
void _src::Fire0(const InputSet&, OutputSet&) { NeverFires(*this, "fired"); }
void _src::Fire1(const InputSet&, OutputSet&) { NeverFires(*this, "fired"); }
void _src::Fire2(const InputSet&, OutputSet&) { NeverFires(*this, "fired"); }

// Each entry maps an inclusive opcode range to one class. _is serves 634–635 and _nop serves 628
// and 637–639. The static list is built on the first call and reused after that.
const OpcodeClassList& SteeringOpClasses() {
  static const OpcodeClassList list = {
      TRELLIS_OPCODE_CLASS_ENTRY(620, 620, _rho),      TRELLIS_OPCODE_CLASS_ENTRY(621, 621, _phi),
      TRELLIS_OPCODE_CLASS_ENTRY(622, 622, _wtd),      TRELLIS_OPCODE_CLASS_ENTRY(623, 623, _ttd),
      TRELLIS_OPCODE_CLASS_ENTRY(624, 624, _dtt),      TRELLIS_OPCODE_CLASS_ENTRY(625, 625, _dtw),
      TRELLIS_OPCODE_CLASS_ENTRY(626, 626, _dttw),     TRELLIS_OPCODE_CLASS_ENTRY(628, 628, _nop),
      TRELLIS_OPCODE_CLASS_ENTRY(629, 629, _identity), TRELLIS_OPCODE_CLASS_ENTRY(632, 632, _cnst),
      TRELLIS_OPCODE_CLASS_ENTRY(633, 633, _is_pc),    TRELLIS_OPCODE_CLASS_ENTRY(634, 635, _is),
      TRELLIS_OPCODE_CLASS_ENTRY(636, 636, _fanout),   TRELLIS_OPCODE_CLASS_ENTRY(637, 639, _nop),
      TRELLIS_OPCODE_CLASS_ENTRY(640, 641, _ir),       TRELLIS_OPCODE_CLASS_ENTRY(642, 642, _wait),
      TRELLIS_OPCODE_CLASS_ENTRY(643, 643, _tc),       TRELLIS_OPCODE_CLASS_ENTRY(644, 644, _src),
  };
  return list;
}
