#pragma once
// Alpha byte extract, insert and mask (low and high forms, byte to quadword
// widths), each in a register form and a literal form (_I: the byte offset is
// the immediate). Only bits 2..0 of the offset operand count.
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/OperateShapes.h"

// X(name, opcode, computation f(value, offset))
#define TRELLIS_BYTE_MANIPULATION_OPS(X)   \
  X(extbl, 47, IntegerSemantics::Extbl)   \
  X(extwl, 48, IntegerSemantics::Extwl)   \
  X(extll, 49, IntegerSemantics::Extll)   \
  X(extql, 50, IntegerSemantics::Extql)   \
  X(extwh, 51, IntegerSemantics::Extwh)   \
  X(extlh, 52, IntegerSemantics::Extlh)   \
  X(extqh, 53, IntegerSemantics::Extqh)   \
  X(insbl, 54, IntegerSemantics::Insbl)   \
  X(inswl, 55, IntegerSemantics::Inswl)   \
  X(insll, 56, IntegerSemantics::Insll)   \
  X(insql, 57, IntegerSemantics::Insql)   \
  X(inswh, 58, IntegerSemantics::Inswh)   \
  X(inslh, 59, IntegerSemantics::Inslh)   \
  X(insqh, 60, IntegerSemantics::Insqh)   \
  X(mskbl, 61, IntegerSemantics::Mskbl)   \
  X(mskwl, 62, IntegerSemantics::Mskwl)   \
  X(mskll, 63, IntegerSemantics::Mskll)   \
  X(mskql, 64, IntegerSemantics::Mskql)   \
  X(mskwh, 65, IntegerSemantics::Mskwh)   \
  X(msklh, 66, IntegerSemantics::Msklh)   \
  X(mskqh, 67, IntegerSemantics::Mskqh)

#define TRELLIS_DECLARE_BYTE_PAIR(name, opcode, fn)    \
  TRELLIS_OPERATE_CLASS(_##name, AlphaInstruction);    \
  TRELLIS_OPERATE_CLASS(_##name##_I, AlphaInstruction);

TRELLIS_BYTE_MANIPULATION_OPS(TRELLIS_DECLARE_BYTE_PAIR)

// The opcodes of this family and their classes.
const OpcodeClassList& ByteManipulationOpClasses();
