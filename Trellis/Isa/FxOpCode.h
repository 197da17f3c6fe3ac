#pragma once
// The opcode numbers of the Fluxion instruction set and their printable
// names. The numbers are generated from the definitions in sluice/ and are
// part of the binary format.
//
// Both programs share opcodes 0-644 (OP_addl .. OP_src); glider also knows the
// token-ordered loads and stores 645-660 (OP_ldbu_TOK .. OP_stt_TOK). The
// program's flavour is a run-time fact, so the two markers behind the last
// opcode and the table size are functions of it rather than enumerators.
#include <cstdint>

enum FxOpCode : uint32_t {
#define FX_OPCODE(number, name, className) OP_##name = number,
#include "Trellis/Isa/FxOpCodes.def"
#include "Trellis/Isa/FxTokenOpCodes.def"
#undef FX_OPCODE
};

// The opcode field of an instruction record; its value is an FxOpCode.
typedef uint32_t SluiceFxOpCode;

constexpr uint32_t FxLastOspreyOpCode = OP_src;      // 644
constexpr uint32_t FxLastGliderOpCode = OP_stt_TOK;  // 660
// Room for glider's names plus its two markers and the closing null entry.
constexpr uint32_t FxOpCodeNameSize = FxLastGliderOpCode + 4;

// The last opcode of this program (644 in osprey, 660 in glider).
uint32_t FxLastOpCode();
// The size of every table indexed by opcode in this program (647 in osprey,
// 663 in glider); the tables are sized to it when they are filled.
inline uint32_t FxOpCodeCount() { return FxLastOpCode() + 3; }
// The largest of those sizes, for anything sized before the flavour is known.
constexpr uint32_t FxOpCodeMax = FxLastGliderOpCode + 3;

// Printable names indexed by opcode, read without a range check: the opcode
// names, then "alpha_op" and "function_call" at the markers and a null entry
// at FxOpCodeCount(). Filled for the program's flavour by IsaTables::Fill.
extern const char* FxOpCodeName[FxOpCodeNameSize];
