#pragma once
// Alpha byte-wise compare, sign extensions, zap and architecture mask, each
// in a register form and a literal form (_I: operand b is the immediate).
//
// The register sign extensions differ between the two programs: osprey's wait
// for a token on in0 that only gives the tag and take b from in1; glider's
// have the single input in0, which carries b.
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/OperateShapes.h"

TRELLIS_OPERATE_CLASS(_cmpbge, AlphaInstruction);
TRELLIS_OPERATE_CLASS(_cmpbge_I, AlphaInstruction);
TRELLIS_OPERATE_CLASS(_sextb, AlphaInstruction);
TRELLIS_OPERATE_CLASS(_sextb_I, AlphaInstruction);
TRELLIS_OPERATE_CLASS(_sextw, AlphaInstruction);
TRELLIS_OPERATE_CLASS(_sextw_I, AlphaInstruction);
TRELLIS_OPERATE_CLASS(_zap, AlphaInstruction);
TRELLIS_OPERATE_CLASS(_zap_I, AlphaInstruction);
TRELLIS_OPERATE_CLASS(_zapnot, AlphaInstruction);
TRELLIS_OPERATE_CLASS(_zapnot_I, AlphaInstruction);
TRELLIS_OPERATE_CLASS(_amask, AlphaInstruction);
TRELLIS_OPERATE_CLASS(_amask_I, AlphaInstruction);

// The opcodes of this family and their classes.
const OpcodeClassList& ByteCompareOpClasses();
