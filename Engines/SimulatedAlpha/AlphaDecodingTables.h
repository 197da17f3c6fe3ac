#pragma once
// The compressed decoding tables, their expanded forms and the reverse map.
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

// The expanded top-level table (64 rows by major opcode); null until built.
extern AlphaOp* TopLevelTable;
// Row of every operation number (compressed rows; index 0 is null).
extern AlphaOp* ReverseMapping[InstructionCodes];
// Integer register names for disassembly.
extern const char* AlphaRegisterNames[32];

bool ConstructReverseMapping(AlphaOp** ReverseMapTable, AlphaOp* OpCodeTable);
AlphaOp* ConstructForwardMapping(AlphaOp* compressedTable, uint32_t UncompressedSize);

}  // namespace Quill
