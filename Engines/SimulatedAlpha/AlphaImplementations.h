/*
 * Declares one C++ function per simulated Alpha operation, all with the parameter list
 * (AlphaProcessor*, uint32_t, AlphaInstruction*) and a void return, plus the FormArray overloads
 * and the global array y they fill. Because every operation function has the same signature, any
 * of them fits one function-pointer type, so a table row can point at whichever implementation it
 * needs. Each implementation receives the processor being simulated, the raw 32-bit instruction
 * word and the decoded record for that same instruction. Nothing is returned and no parameter is
 * const, so every effect has to go through Proc or ai. FormArray and y are separate shared state:
 * every call writes into the same 256-entry array, so its contents last only until the next call.
 */
#pragma once
// The implementation functions of the Alpha operations, one per function
// family; InitializeAlphaExecutionEngine binds them to the table rows.
#include <cstdint>

#include "Engines/SimulatedAlpha/AlphaOp.h"

namespace Quill {

// Stores its arguments at the front of y and returns how many there are; the
// 16- and 32-argument forms count up to the first -1.
extern int y[256];
// y is defined in another translation unit; the extern declaration above only makes it visible
// here. Overloads are chosen purely by argument count, and none has default arguments, so a call
// with 4 to 15 or 17 to 31 arguments matches no overload and fails to compile instead of being
// padded.
int FormArray(int a);
int FormArray(int a, int b);
// Only the 16- and 32-argument forms stop at -1, so FormArray(4, -1, 15) still returns 3 with all
// three values stored.
int FormArray(int a, int b, int c);
// Every one of the 16 parameters must be passed. Five meaningful values are written as those five,
// then -1, then ten fillers. For example 5, 9, 2, -1 followed by twelve more values gives a count
// of 3, and nothing after the first -1 adds to it. A real value of -1 therefore cannot sit
// anywhere but after the counted entries.
int FormArray(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11,
              int a12, int a13, int a14, int a15);
// The same counting rule with 32 slots. The largest count is 32, which fits well within the 256
// entries of y.
int FormArray(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11,
              int a12, int a13, int a14, int a15, int a16, int a17, int a18, int a19, int a20, int a21, int a22,
              int a23, int a24, int a25, int a26, int a27, int a28, int a29, int a30, int a31);

// Integer add. The l and q suffixes used throughout this list name the Alpha longword (32-bit) and
// quadword (64-bit) forms. RawInstruction is the undecoded instruction word, and Alpha
// instructions are all 32 bits wide.
void addl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void addq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void subl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void subq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Integer multiplies. umulh, further down, gives the high half of the 128-bit unsigned product.
void mull_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void mulq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Longword and quadword loads. The byte, word and unaligned loads, the stores and the floating
// loads are declared with the memory group further down.
void ldl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void ldq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void jmp_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// In Alpha assembly the two letters after cvt name the source and destination formats: q is
// quadword integer, l is longword integer, s is single and t is double floating point. So cvtqt
// turns a 64-bit integer into a double, and cvttq turns a double into a 64-bit integer.
void cvtqt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvtqs_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvtts_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvttq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvttq_c_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvtql_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Double (t) and single (s) add, subtract, multiply and divide in their plain form. The inexact
// and rounded variants are separate definitions, so a change to one operation's arithmetic must be
// made in each variant that exists for it.
void addt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void subt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void mult_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void divt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void adds_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void subs_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void muls_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void divs_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Floating compares for unordered, equal, less-than and less-or-equal. The Alpha set has no
// greater-than forms; those come from swapping the operands.
void cmptun_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cmpteq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cmptlt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cmptle_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void opsqrt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// sqrts, by the same three kinds of rows: plain, detecting inexact results, rounded.
void sqrts_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void sqrts_inexact_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void sqrts_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// The rows that detect inexact results (ALPHA_FLOAT_ARITHMETIC).
void addt_inexact_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void subt_inexact_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void mult_inexact_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void divt_inexact_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvtqt_inexact_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void adds_inexact_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void subs_inexact_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void muls_inexact_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void divs_inexact_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvtqs_inexact_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvtts_inexact_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvttq_inexact_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvttq_c_inexact_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// The rows with the rounding qualifiers c, m and d (ALPHA_ROUNDED_OPERATIONS).
void addt_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void subt_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void mult_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void divt_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void sqrtt_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void adds_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void subs_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void muls_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void divs_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvtqt_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvtqs_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvtts_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvttq_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Scaled add and subtract: in Alpha the first operand is multiplied by 4 or 8 first. For example
// s4addq of 3 and 10 gives 3*4+10 = 22, and s8subl of 2 and 1 gives 2*8-1 = 15, with the l forms
// keeping 32 bits of the result.
void s4addl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void s8addl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void s4addq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void s8addq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// In Alpha, integer compares write 1 when the relation holds and 0 otherwise. The u forms compare
// as unsigned, so for the pair -1 and 1, cmpult finds -1 not less (it is the largest unsigned
// value) while cmplt finds it less.
void cmpeq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cmple_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cmplt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cmpule_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cmpult_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Leading-zero count, population count and trailing-zero count of a 64-bit value. For a zero
// input, Alpha defines ctlz and cttz as 64.
void ctlz_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void ctpop_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cttz_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// The high 64 bits of the unsigned 128-bit product. For 2^63 times 4 the product is 2^65, so the
// result is 2.
void umulh_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void s4subl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void s8subl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void s4subq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void s8subq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// bis is the Alpha name for OR. bic is AND with the complemented second operand, ornot is OR with
// it, and eqv is XOR with it.
void opand_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void bis_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void opxor_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void bic_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void ornot_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void eqv_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Alpha conditional moves test the first operand against zero, or test its low bit for lbc and
// lbs. They copy the second operand into the destination only when the test holds, and otherwise
// leave the destination unchanged.
void cmoveq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cmovge_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cmovgt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cmovlbc_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cmovlbs_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cmovle_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cmovlt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cmovne_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Alpha shifts use only the low six bits of the count, so a count of 65 shifts by 1. sra copies
// the sign bit in from the left, while srl fills with zeros.
void sll_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void srl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void sra_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Compares the eight byte lanes of two operands as unsigned values. Bit i of the result is set
// when byte i of the first is greater than or equal to byte i of the second, so comparing any
// value with itself gives 0xFF.
void cmpbge_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// In Alpha, the byte extract, insert and mask families use b, w, l and q for widths of 1, 2, 4 and
// 8 bytes. The final l or h picks the low or high quadword of an unaligned datum spanning two
// quadwords, and the byte offset comes from the low three bits of the second operand.
void extbl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void extwl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void extll_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void extql_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void extwh_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void extlh_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void extqh_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void insbl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void inswl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void insll_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void insql_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void inswh_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void inslh_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void insqh_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void mskbl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void mskwl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void mskll_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void mskql_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void mskwh_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void msklh_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void mskqh_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Sign-extend the low byte or the low 16-bit word of the operand to 64 bits. For example, a byte
// of 0x80 becomes -128.
void sextb_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void sextw_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// zap clears each byte whose bit is set in the low eight bits of the mask, and zapnot clears each
// byte whose bit is clear. zapnot with mask 0x0F keeps the low four bytes and clears the upper
// four.
void zap_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void zapnot_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// amask and implver report architecture features and implementation level. Their results are fixed
// by the definitions, not by anything in this declaration.
void amask_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void implver_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// The motion-video operations (ALPHA_MVI_OPERATIONS, ALPHA_MVI_PACKS).
void minub8_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Lane-wise minimum and maximum over eight bytes (b8) or four 16-bit words (w4), unsigned (u) or
// signed (s), in the Alpha motion-video set.
void misb8_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void minuw4_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void minsw4_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void maxub8_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void maxsb8_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void maxuw4_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void maxsw4_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Sum of absolute differences over the eight byte lanes. If one lane holds 10 and 3 and the other
// seven lanes match, the result is 7.
void perr_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Pack and unpack between narrower and wider lanes, in the motion-video set.
void pklb_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void pkwb_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void unbkbl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void unpkbw_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// In Alpha, mb and wmb order memory accesses, trapb and excb order traps and exceptions, and wh64,
// ecb, fetch and fetch_m are cache hints. Each still needs a definition for its table row to point
// at.
void mb_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void wmb_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void wh64_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void trapb_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void ecb_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void excb_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void fetch_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void fetch_m_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// In Alpha, reads the processor cycle counter into the destination register.
void rpcc_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Alpha lda and ldah compute an address without touching memory. ldah scales its 16-bit
// displacement by 65536, so a displacement of 2 adds 131072.
void lda_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void ldah_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Alpha byte and word loads zero-extend, so a stored byte 0xFF loads as 255.
void ldbu_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void ldwu_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// The unaligned quadword forms clear the low three address bits, so address 0x1007 accesses the
// quadword at 0x1000.
void ldq_u_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void stb_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void stw_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void stl_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void stq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void stq_u_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Store-conditional pair. In Alpha, each writes 1 to its source register on success and 0 on
// failure, so the register holding the stored value is overwritten either way.
void stl_c_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void stq_c_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Alpha conditional branches test an integer register against zero; blbc and blbs test only its
// low bit. The 21-bit displacement counts instructions, so it is multiplied by 4 and added to the
// address of the following instruction.
void beq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void bge_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void bgt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void blbc_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void blbs_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void ble_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void blt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void bne_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Unconditional branches. In Alpha both write the return address into the link register, and they
// differ only in the prediction hint.
void br_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void bsr_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Enters privileged-architecture code with a function code taken from the instruction word.
void call_pal_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Single and double floating loads and stores. In Alpha an s value is widened to register format
// when loaded and narrowed again when stored.
void lds_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void ldt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void sts_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void stt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Moves raw bits between integer and floating registers with no numeric conversion. For example,
// itoft of the integer 1 does not give the double 1.0.
void itoft_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void itofs_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void ftoit_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void ftois_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// cvtst widens a single to a double. cvtlq widens a longword held in a floating register to a
// quadword.
void cvtst_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cvtlq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// In Alpha, cpys takes the sign from the first operand and the rest from the second, cpysn takes
// the inverted sign, and cpyse takes both sign and exponent. So cpys of a register with itself is
// a plain floating move.
void cpys_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cpysn_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void cpyse_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Floating conditional moves test the first floating operand against zero, and they treat negative
// zero as equal to zero.
void fcmoveq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void fcmovge_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void fcmovgt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void fcmovle_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void fcmovlt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void fcmovne_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Read and write the floating-point control register. That register holds the dynamic rounding
// mode and the exception summary bits.
void mf_fpcr_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void mt_fpcr_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
// Floating branches test a floating register against zero, with the same displacement encoding as
// the integer branches.
void fbeq_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void fbge_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void fbgt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void fble_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void fblt_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
void fbne_AlphaImplementation(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);

}  // namespace Quill
