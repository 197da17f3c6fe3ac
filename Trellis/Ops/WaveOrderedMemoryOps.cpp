// The definitions of WaveOrderedMemoryOps.h. The wave-ordered Alpha memory
// operations.
#include "Trellis/Ops/WaveOrderedMemoryOps.h"

// Only the class list reads the opcode range, so it is dropped here. Each load is built on
// AlphaLoadInstruction with its row's width, floating-point flag, address form and reply
// conversion.
#define DEFINE_LOAD(name, first, last, bits, fp, quad, r) \
  TRELLIS_DEFINE_ORDERED_LOAD(_##name, AlphaLoadInstruction, bits, fp, quad, r)
#define DEFINE_STORE(name, op, bits, quad, d) \
  TRELLIS_DEFINE_ORDERED_STORE(_##name, AlphaStoreInstruction, bits, quad, d)
TRELLIS_ORDERED_LOADS(DEFINE_LOAD)
TRELLIS_ORDERED_STORES(DEFINE_STORE)
#undef DEFINE_LOAD
#undef DEFINE_STORE

TRELLIS_DEFINE_BINARY_I(_lda, AlphaInstruction, MemoryOpShapes::Lda)
TRELLIS_DEFINE_BINARY_I(_ldah, AlphaInstruction, MemoryOpShapes::Ldah)

const OpcodeClassList& WaveOrderedMemoryOpClasses() {
#define LOAD_ENTRY(name, first, last, bits, fp, quad, r) TRELLIS_OPCODE_CLASS_ENTRY(first, last, _##name),
#define STORE_ENTRY(name, op, bits, quad, d) TRELLIS_OPCODE_CLASS_ENTRY(op, op, _##name),
  // After the loads and stores come lda at 85 and ldah at 86, so the list covers 73 to 86 without
  // a gap, plus 269 to 272.
  static const OpcodeClassList list = {
      TRELLIS_ORDERED_LOADS(LOAD_ENTRY) TRELLIS_ORDERED_STORES(STORE_ENTRY)
      TRELLIS_OPCODE_CLASS_ENTRY(85, 85, _lda),
      TRELLIS_OPCODE_CLASS_ENTRY(86, 86, _ldah),
  };
#undef LOAD_ENTRY
#undef STORE_ENTRY
  return list;
}
