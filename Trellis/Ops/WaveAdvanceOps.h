#pragma once
// The wave advance operations: wa passes its token on into the next wave of
// its thread; cwa does the same and also ends the token's wave in the
// thread's memory order with a WaveAdvanceRequest (tagged with the wave as it
// arrived) on the automatic out1, which set 0 does not list: the request
// reaches the memory system because outputs are routed by the kind of token.
//
//   _wa    1+0 / 1+0   S0: in0 -> Data out0   out0 = in0 under <wave + 1, thread, asid>
//   _cwa   1+0 / 1+1   S0: in0 -> Data out0   out0 as _wa; out1 = WaveAdvanceRequest(in0's tag, link)
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/OperateShapes.h"

TRELLIS_OPERATE_CLASS(_wa, Instruction);
TRELLIS_OPERATE_CLASS(_cwa, Instruction);

// The opcodes of this family and their classes.
const OpcodeClassList& WaveAdvanceOpClasses();
