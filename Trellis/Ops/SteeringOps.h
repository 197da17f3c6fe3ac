#pragma once
// The native operations that move tokens through the graph rather than
// compute on them: steering (rho, phi), tag conversion (wtd, ttd, dtt, dtw,
// dttw), the constant (cnst), indirect sends (is, isret, is_pc) and receives
// (ir, func_start), pass-through (nop, fanout, wait, stub_receive, stub_send,
// hack_inst), thread coordination (tc), and identity and src, which must
// never fire. All derive from Instruction and fire through set 0 only; tc
// pairs its tokens by its own Match. (The wave advances wa and cwa live with
// the memory operations, WaveAdvanceOps.h.)
//
// A predicate or selector is true when any of its 64 bits is set. Where a
// tag field comes from a value, its low 32 bits are taken as they stand.
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/OpBase.h"

#define TRELLIS_STEERING_CLASS(Name)                                  \
  class Name : public Instruction {                                   \
   public:                                                            \
    explicit Name(const _ENCODED_INSTRUCTION* eInst);                 \
    ~Name() override;                                                 \
    void Fire0(const InputSet& inputs, OutputSet& outputs) override;  \
    void Fire1(const InputSet& inputs, OutputSet& outputs) override;  \
    void Fire2(const InputSet& inputs, OutputSet& outputs) override;  \
  }

TRELLIS_STEERING_CLASS(_rho);       // S0: in1, in0: in1 ? out0 : out1 = copy in0
TRELLIS_STEERING_CLASS(_phi);       // S0: in1, in0, in2: out0 = copy (in2 ? in0 : in1)
TRELLIS_STEERING_CLASS(_wtd);       // out0 = wave of in0's tag
TRELLIS_STEERING_CLASS(_ttd);       // out0 = thread of in0's tag
TRELLIS_STEERING_CLASS(_dtt);       // S0: in1, in0: in1 under <in1.wave, in0, in1.asid>
TRELLIS_STEERING_CLASS(_dtw);       // S0: in0, in1: in1 under <in0, in1.thread, in1.asid>
TRELLIS_STEERING_CLASS(_dttw);      // S0: in2, in0, in1: in2 under <in1, in0, in2.asid>
TRELLIS_STEERING_CLASS(_cnst);      // out0 = imm under in0's tag
TRELLIS_STEERING_CLASS(_is_pc);     // indirect send of in0 to the pc in1 (+ imm)
TRELLIS_STEERING_CLASS(_is);        // indirect send of in0 to the id in1 (+ imm)
TRELLIS_STEERING_CLASS(_nop);       // out0 = copy in0
TRELLIS_STEERING_CLASS(_fanout);    // out0 = copy in0
TRELLIS_STEERING_CLASS(_ir);        // out0 = copy of the token on the automatic in0
TRELLIS_STEERING_CLASS(_wait);      // S0: in0, in1: out0 = copy in0
TRELLIS_STEERING_CLASS(_identity);  // never fires
TRELLIS_STEERING_CLASS(_src);       // no invocation set; never fires

// Thread coordination: takes on in0 (a take's value names the thread whose
// value it wants), puts on in1 (offered by the thread of the put's tag).
// Match pairs the first put in queue order with the first take that names
// its thread, whatever their tags; Fire0 gives the put's value the take's tag.
class _tc : public Instruction {
 public:
  explicit _tc(const _ENCODED_INSTRUCTION* eInst);
  ~_tc() override;
  void Fire0(const InputSet& inputs, OutputSet& outputs) override;
  void Fire1(const InputSet& inputs, OutputSet& outputs) override;
  void Fire2(const InputSet& inputs, OutputSet& outputs) override;
  bool Match(std::vector<InstructionInputQueue>& inputQueues, const TrellisValue::ConstRef& newInput, InputType input,
             unsigned& invocationSet, QueueLocationList& matches) override;
};

// The opcodes of this family and their classes.
const OpcodeClassList& SteeringOpClasses();
