// The definitions of UnorderedMemoryOps.h. The unordered forms of the Alpha
// loads and stores (_U).
#include "Trellis/Ops/UnorderedMemoryOps.h"

// Only the class list reads the opcode range, so it is dropped here; the rest of each row goes to
// the shared unordered load definition.
#define DEFINE_LOAD(name, first, last, bits, fp, quad, r) \
  TRELLIS_DEFINE_UNORDERED_LOAD(_##name, AlphaUnorderedLoadInstruction, bits, fp, quad, r)
#define DEFINE_STORE(name, op, bits, quad, d) \
  TRELLIS_DEFINE_UNORDERED_STORE(_##name, AlphaUnorderedStoreInstruction, bits, quad, d)
TRELLIS_UNORDERED_LOADS(DEFINE_LOAD)
TRELLIS_UNORDERED_STORES(DEFINE_STORE)
#undef DEFINE_LOAD
#undef DEFINE_STORE

const OpcodeClassList& UnorderedMemoryOpClasses() {
#define LOAD_ENTRY(name, first, last, bits, fp, quad, r) TRELLIS_OPCODE_CLASS_ENTRY(first, last, _##name),
#define STORE_ENTRY(name, op, bits, quad, d) TRELLIS_OPCODE_CLASS_ENTRY(op, op, _##name),
  // The fourteen entries, loads before stores, cover each opcode from 576 to 591 exactly once.
  static const OpcodeClassList list = {TRELLIS_UNORDERED_LOADS(LOAD_ENTRY) TRELLIS_UNORDERED_STORES(STORE_ENTRY)};
#undef LOAD_ENTRY
#undef STORE_ENTRY
  return list;
}
