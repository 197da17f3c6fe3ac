#pragma once
// The compressed decoding tables, the top level's expanded form, the slot
// maps of the sub-tables and the reverse map.
// Process-wide: built once by AlphaProcessor::InitializeAlphaDecodingEngine.
#include <cstdint>

#include "Engines/SimulatedAlpha/AlphaOp.h"

namespace Quill {

extern AlphaOp compressedTopLevelTable[];
extern AlphaOp intaTable[];
extern AlphaOp intlTable[];
extern AlphaOp intsTable[];
extern AlphaOp intmTable[];
extern AlphaOp itfpTable[];
extern AlphaOp fltvTable[];
extern AlphaOp fltiTable[];
extern AlphaOp fltlTable[];
extern AlphaOp miscTable[];
extern AlphaOp jmplinkTable[];
extern AlphaOp fptiTable[];

// Sub-table index functions.
inline uint32_t intaDecode(uint32_t w) { return (w >> 5) & 0x7f; }
inline uint32_t intlDecode(uint32_t w) { return (w >> 5) & 0x7f; }
inline uint32_t intsDecode(uint32_t w) { return (w >> 5) & 0x7f; }
inline uint32_t intmDecode(uint32_t w) { return (w >> 5) & 0x7f; }
inline uint32_t fptiDecode(uint32_t w) { return (w >> 5) & 0x7f; }
inline uint32_t itfpDecode(uint32_t w) { return (w >> 5) & 0x7ff; }
inline uint32_t fltvDecode(uint32_t w) { return (w >> 5) & 0x7ff; }
inline uint32_t fltiDecode(uint32_t w) { return (w >> 5) & 0x7ff; }
inline uint32_t fltlDecode(uint32_t w) { return (w >> 5) & 0x7ff; }
inline uint32_t miscDecode(uint32_t w) { return (w >> 8) & 0xff; }
inline uint32_t jmplinkDecode(uint32_t w) { return (w >> 14) & 3; }

// The expanded top-level table (64 rows by major opcode, copies of the
// compressed rows: a linked row's TableLink is the compressed sub-table);
// null until built.
extern AlphaOp* TopLevelTable;
// The slots of each linked major opcode's sub-table, indexed by the value of
// its index function: 1 + the position of the row in the compressed
// sub-table, 0 where no operation is defined. Null for an unlinked opcode.
extern const uint16_t* SubTableSlots[64];
// The row of every empty sub-table slot: no name, the operation NoCode.
extern AlphaOp EmptySubTableRow;
// The compressed row of slot `sub` of major opcode `major`'s sub-table (a
// linked opcode), or EmptySubTableRow.
inline AlphaOp* SubTableRow(uint32_t major, uint32_t sub) {
  const uint16_t position = SubTableSlots[major][sub];
  return position == 0 ? &EmptySubTableRow : &TopLevelTable[major].TableLink[position - 1];
}
// Row of every operation number (compressed rows; index 0 is null).
extern AlphaOp* ReverseMapping[InstructionCodes];
// Integer register names for disassembly.
extern const char* AlphaRegisterNames[32];

bool ConstructReverseMapping(AlphaOp** ReverseMapTable, AlphaOp* OpCodeTable);
// The 64-row expansion of the top-level table (sub-tables are not expanded).
AlphaOp* ConstructForwardMapping(AlphaOp* compressedTable, uint32_t UncompressedSize);
// Fills SubTableSlots for the linked rows of an expanded top-level table.
void ConstructSubTableSlots(const AlphaOp* topLevel);

}  // namespace Quill
