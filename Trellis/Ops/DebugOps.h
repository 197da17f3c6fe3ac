#pragma once
// The debug output operations: print and print1 write a line on the
// simulator's out channel (which the run's options may redirect or silence),
// sink and probe a line on the process's standard output whatever the
// channels do. Only probe passes its token on. A token's text is its own
// text form ("Data <asid:thread:wave>:<decimal> 0x<hex>").
//
//   _print   2+0 / 0+0   "inst@(lineno=L) arg0=<in0>, arg1=<in1>"
//   _print1  1+0 / 0+0   "inst@(lineno=L) arg0=<in0> cycle=<current cycle>"
//   _sink    1+0 / 0+0   "(reg R) Receives <in0>"
//   _probe   1+0 / 1+0   out0 = copy in0, then "passes <in0>"
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/OpBase.h"
#include "Util/Types.h"

#define TRELLIS_DEBUG_CLASS(Name)                                     \
  class Name : public Instruction {                                   \
   public:                                                            \
    explicit Name(const _ENCODED_INSTRUCTION* eInst);                 \
    ~Name() override;                                                 \
    void Fire0(const InputSet& inputs, OutputSet& outputs) override;  \
    void Fire1(const InputSet& inputs, OutputSet& outputs) override;  \
    void Fire2(const InputSet& inputs, OutputSet& outputs) override;  \
  }

TRELLIS_DEBUG_CLASS(_print);
TRELLIS_DEBUG_CLASS(_print1);
TRELLIS_DEBUG_CLASS(_sink);
TRELLIS_DEBUG_CLASS(_probe);

namespace DebugOps {
// The cycle print1 reports: the running simulator's, 0 before one exists.
Cycle CurrentCycle();
}  // namespace DebugOps

// The opcodes of this family and their classes.
const OpcodeClassList& DebugOpClasses();
