// The Alpha instruction set as data: the compressed top-level table of major
// opcodes and its eleven sub-tables, one row per operation.  The operand
// columns and the implementation functions are filled in at start-up.
#include "Engines/SimulatedAlpha/AlphaDecodingTables.h"

#include <cstdlib>
#include <cstring>

#include "Engines/SimulatedAlpha/AlphaProcessor.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace Quill {

// ROW builds a leaf row: the stringized name, the operation enum value of the same identifier, the
// bit pattern written in hex without its prefix, the format and fourth column as given, every
// operand column at -1, and all four pointers null. A leaf row has no TableLink, so decoding stops
// at it.
#define ROW(name, bits, format, type) \
  { #name, name, 0x##bits, format, type, {-1, -1, -1}, {-1, -1, -1, -1}, nullptr, nullptr, nullptr, nullptr }
// LINK builds a row that hands decoding on to a sub-table. Its format is UnknownFormat and its
// fourth column 0, and its two filled pointers are the sub-table and the function that turns an
// instruction word into a slot index. ConstructSubTableSlots sizes the sub-table from what that
// function returns for an all-ones word.
#define LINK(name, bits, table, decode) \
  { #name, name, 0x##bits, UnknownFormat, 0, {-1, -1, -1}, {-1, -1, -1, -1}, table, decode, nullptr, nullptr }
// END_OF_TABLE is the sentinel at which every loop over a table stops. Only its null name is
// tested, so each table must end with it and no real row may have a null name.
#define END_OF_TABLE \
  { nullptr, NoCode, 0, UnknownFormat, 0, {-1, -1, -1}, {-1, -1, -1, -1}, nullptr, nullptr, nullptr, nullptr }

// Rows of a sub-table need not be in any order. At start-up each row's BitCode picks its slot, and
// the slot stores the row's position in this array plus one, so a row can move within the table
// freely. Two rows with the same BitCode crash the start-up, and a BitCode at or past the
// sub-table's size is warned about and dropped.
AlphaOp intaTable[] = {
  ROW(addl, 0, OperateInstruction, 1),
  ROW(s4addl, 2, OperateInstruction, 1),
  ROW(subl, 9, OperateInstruction, 1),
  ROW(s4subl, b, OperateInstruction, 1),
  ROW(cmpbge, f, OperateInstruction, 1),
  ROW(s8addl, 12, OperateInstruction, 1),
  ROW(s8subl, 1b, OperateInstruction, 1),
  ROW(cmpult, 1d, OperateInstruction, 1),
  ROW(addq, 20, OperateInstruction, 1),
  ROW(s4addq, 22, OperateInstruction, 1),
  ROW(subq, 29, OperateInstruction, 1),
  ROW(s4subq, 2b, OperateInstruction, 1),
  ROW(cmpeq, 2d, OperateInstruction, 1),
  ROW(s8addq, 32, OperateInstruction, 1),
  ROW(s8subq, 3b, OperateInstruction, 1),
  ROW(cmpule, 3d, OperateInstruction, 1),
  ROW(addl_v, 40, OperateInstruction, 1),
  ROW(subl_v, 49, OperateInstruction, 1),
  ROW(cmplt, 4d, OperateInstruction, 1),
  ROW(addq_v, 60, OperateInstruction, 1),
  ROW(subq_v, 69, OperateInstruction, 1),
  ROW(cmple, 6d, OperateInstruction, 1),
  END_OF_TABLE
};

// A sub-table's rows take part only once the top-level LINK row of its major names the array. A
// row here with a TableLink of its own trips the assertion in ConstructSubTableSlots, since
// sub-tables are one level deep.
AlphaOp intlTable[] = {
  ROW(opand, 0, OperateInstruction, 1),
  ROW(bic, 8, OperateInstruction, 1),
  ROW(cmovlbs, 14, OperateInstruction, 1),
  ROW(cmovlbc, 16, OperateInstruction, 1),
  ROW(bis, 20, OperateInstruction, 1),
  ROW(cmoveq, 24, OperateInstruction, 1),
  ROW(cmovne, 26, OperateInstruction, 1),
  ROW(ornot, 28, OperateInstruction, 1),
  ROW(opxor, 40, OperateInstruction, 1),
  ROW(cmovlt, 44, OperateInstruction, 1),
  ROW(cmovge, 46, OperateInstruction, 1),
  ROW(eqv, 48, OperateInstruction, 1),
  ROW(amask, 61, OperateInstruction, 1),
  ROW(cmovle, 64, OperateInstruction, 1),
  ROW(cmovgt, 66, OperateInstruction, 1),
  ROW(implver, 6c, OperateInstruction, 1),
  END_OF_TABLE
};

// The largest BitCode here, 7a, is the highest slot this table uses. The slot array itself is as
// long as the link's decode function reports for an all-ones word, and every slot that no row
// names stays 0, so those encodings find no row.
AlphaOp intsTable[] = {
  ROW(mskbl, 2, OperateInstruction, 1),
  ROW(extbl, 6, OperateInstruction, 1),
  ROW(insbl, b, OperateInstruction, 1),
  ROW(mskwl, 12, OperateInstruction, 1),
  ROW(extwl, 16, OperateInstruction, 1),
  ROW(inswl, 1b, OperateInstruction, 1),
  ROW(mskll, 22, OperateInstruction, 1),
  ROW(extll, 26, OperateInstruction, 1),
  ROW(insll, 2b, OperateInstruction, 1),
  ROW(zap, 30, OperateInstruction, 1),
  ROW(zapnot, 31, OperateInstruction, 1),
  ROW(mskql, 32, OperateInstruction, 1),
  ROW(srl, 34, OperateInstruction, 1),
  ROW(extql, 36, OperateInstruction, 1),
  ROW(sll, 39, OperateInstruction, 1),
  ROW(insql, 3b, OperateInstruction, 1),
  ROW(sra, 3c, OperateInstruction, 1),
  ROW(mskwh, 52, OperateInstruction, 1),
  ROW(inswh, 57, OperateInstruction, 1),
  ROW(extwh, 5a, OperateInstruction, 1),
  ROW(msklh, 62, OperateInstruction, 1),
  ROW(inslh, 67, OperateInstruction, 1),
  ROW(extlh, 6a, OperateInstruction, 1),
  ROW(mskqh, 72, OperateInstruction, 1),
  ROW(insqh, 77, OperateInstruction, 1),
  ROW(extqh, 7a, OperateInstruction, 1),
  END_OF_TABLE
};

// Five rows cover slots 0 to 60 hex, and the rest of this sub-table's slot array stays zero.
AlphaOp intmTable[] = {
  ROW(mull, 0, OperateInstruction, 1),
  ROW(mulq, 20, OperateInstruction, 1),
  ROW(umulh, 30, OperateInstruction, 1),
  ROW(mull_v, 40, OperateInstruction, 1),
  ROW(mulq_v, 60, OperateInstruction, 1),
  END_OF_TABLE
};

// A row's second field is the operation enum value under which ConstructReverseMapping files a
// pointer to this very row, so each name must match an enumerator exactly as spelled.
AlphaOp fptiTable[] = {
  ROW(sextb, 0, OperateInstruction, 1),
  ROW(sextw, 1, OperateInstruction, 1),
  ROW(ctpop, 30, OperateInstruction, 1),
  ROW(perr, 31, OperateInstruction, 1),
  ROW(ctlz, 32, OperateInstruction, 1),
  ROW(cttz, 33, OperateInstruction, 1),
  ROW(unpkbw, 34, OperateInstruction, 1),
  ROW(unbkbl, 35, OperateInstruction, 1),
  ROW(pkwb, 36, OperateInstruction, 1),
  ROW(pklb, 37, OperateInstruction, 1),
  ROW(misb8, 38, OperateInstruction, 1),
  ROW(minsw4, 39, OperateInstruction, 1),
  ROW(minub8, 3a, OperateInstruction, 1),
  ROW(minuw4, 3b, OperateInstruction, 1),
  ROW(maxub8, 3c, OperateInstruction, 1),
  ROW(maxuw4, 3d, OperateInstruction, 1),
  ROW(maxsb8, 3e, OperateInstruction, 1),
  ROW(maxsw4, 3f, OperateInstruction, 1),
  ROW(ftoit, 70, OperateInstruction, 1),
  ROW(ftois, 78, OperateInstruction, 1),
  END_OF_TABLE
};

// This table and fltiTable set most of the length of the shared slot block. Each contributes its
// decode function's all-ones result plus one slots, of which at most as many as it has rows are
// ever written.
AlphaOp fltvTable[] = {
  ROW(addf_c, 0, FloatingPointInstruction, 2),
  ROW(subf_c, 1, FloatingPointInstruction, 2),
  ROW(mulf_c, 2, FloatingPointInstruction, 2),
  ROW(divf_c, 3, FloatingPointInstruction, 2),
  ROW(cvtdg_c, 1e, FloatingPointInstruction, 2),
  ROW(addg_c, 20, FloatingPointInstruction, 2),
  ROW(subg_c, 21, FloatingPointInstruction, 2),
  ROW(mulg_c, 22, FloatingPointInstruction, 2),
  ROW(divg_c, 23, FloatingPointInstruction, 2),
  ROW(cvtgf_c, 2c, FloatingPointInstruction, 2),
  ROW(cvtgd_c, 2d, FloatingPointInstruction, 2),
  ROW(cvtgq_c, 2f, FloatingPointInstruction, 2),
  ROW(cvtqf_c, 3c, FloatingPointInstruction, 2),
  ROW(cvtqg_c, 3e, FloatingPointInstruction, 2),
  ROW(addf, 80, FloatingPointInstruction, 2),
  ROW(subf, 81, FloatingPointInstruction, 2),
  ROW(mulf, 82, FloatingPointInstruction, 2),
  ROW(divf, 83, FloatingPointInstruction, 2),
  ROW(cvtdg, 9e, FloatingPointInstruction, 2),
  ROW(addg, a0, FloatingPointInstruction, 2),
  ROW(subg, a1, FloatingPointInstruction, 2),
  ROW(mulg, a2, FloatingPointInstruction, 2),
  ROW(divg, a3, FloatingPointInstruction, 2),
  ROW(cmpgeq, a5, FloatingPointInstruction, 2),
  ROW(cmpglt, a6, FloatingPointInstruction, 2),
  ROW(cmpgle, a7, FloatingPointInstruction, 2),
  ROW(cvtgf, ac, FloatingPointInstruction, 2),
  ROW(cvtgd, ad, FloatingPointInstruction, 2),
  ROW(cvtgq, af, FloatingPointInstruction, 2),
  ROW(cvtqf, bc, FloatingPointInstruction, 2),
  ROW(cvtqg, be, FloatingPointInstruction, 2),
  ROW(addf_uc, 100, FloatingPointInstruction, 2),
  ROW(subf_uc, 101, FloatingPointInstruction, 2),
  ROW(mulf_uc, 102, FloatingPointInstruction, 2),
  ROW(divf_uc, 103, FloatingPointInstruction, 2),
  ROW(cvtdg_uc, 11e, FloatingPointInstruction, 2),
  ROW(addg_uc, 120, FloatingPointInstruction, 2),
  ROW(subg_uc, 121, FloatingPointInstruction, 2),
  ROW(mulg_uc, 122, FloatingPointInstruction, 2),
  ROW(divg_uc, 123, FloatingPointInstruction, 2),
  ROW(cvtgf_uc, 12c, FloatingPointInstruction, 2),
  ROW(cvtgd_uc, 12d, FloatingPointInstruction, 2),
  ROW(cvtgq_vc, 12f, FloatingPointInstruction, 2),
  ROW(addf_u, 180, FloatingPointInstruction, 2),
  ROW(subf_u, 181, FloatingPointInstruction, 2),
  ROW(mulf_u, 182, FloatingPointInstruction, 2),
  ROW(divf_u, 183, FloatingPointInstruction, 2),
  ROW(cvtdg_u, 19e, FloatingPointInstruction, 2),
  ROW(addg_u, 1a0, FloatingPointInstruction, 2),
  ROW(subg_u, 1a1, FloatingPointInstruction, 2),
  ROW(mulg_u, 1a2, FloatingPointInstruction, 2),
  ROW(divg_u, 1a3, FloatingPointInstruction, 2),
  ROW(cvtgf_u, 1ac, FloatingPointInstruction, 2),
  ROW(cvtgd_u, 1ad, FloatingPointInstruction, 2),
  ROW(cvtgq_v, 1af, FloatingPointInstruction, 2),
  ROW(addf_sc, 400, FloatingPointInstruction, 2),
  ROW(subf_sc, 401, FloatingPointInstruction, 2),
  ROW(mulf_sc, 402, FloatingPointInstruction, 2),
  ROW(divf_sc, 403, FloatingPointInstruction, 2),
  ROW(cvtdg_sc, 41e, FloatingPointInstruction, 2),
  ROW(addg_sc, 420, FloatingPointInstruction, 2),
  ROW(subg_sc, 421, FloatingPointInstruction, 2),
  ROW(mulg_sc, 422, FloatingPointInstruction, 2),
  ROW(divg_sc, 423, FloatingPointInstruction, 2),
  ROW(cvtgf_sc, 42c, FloatingPointInstruction, 2),
  ROW(cvtgd_sc, 42d, FloatingPointInstruction, 2),
  ROW(cvtgq_sc, 42f, FloatingPointInstruction, 2),
  ROW(addf_s, 480, FloatingPointInstruction, 2),
  ROW(subf_s, 481, FloatingPointInstruction, 2),
  ROW(mulf_s, 482, FloatingPointInstruction, 2),
  ROW(divf_s, 483, FloatingPointInstruction, 2),
  ROW(cvtdg_s, 49e, FloatingPointInstruction, 2),
  ROW(addg_s, 4a0, FloatingPointInstruction, 2),
  ROW(subg_s, 4a1, FloatingPointInstruction, 2),
  ROW(mulg_s, 4a2, FloatingPointInstruction, 2),
  ROW(divg_s, 4a3, FloatingPointInstruction, 2),
  ROW(cmpgeq_s, 4a5, FloatingPointInstruction, 2),
  ROW(cmpglt_s, 4a6, FloatingPointInstruction, 2),
  ROW(cmpgle_s, 4a7, FloatingPointInstruction, 2),
  ROW(cvtgf_s, 4ac, FloatingPointInstruction, 2),
  ROW(cvtgd_s, 4ad, FloatingPointInstruction, 2),
  ROW(cvtgq_s, 4af, FloatingPointInstruction, 2),
  ROW(addf_suc, 500, FloatingPointInstruction, 2),
  ROW(subf_suc, 501, FloatingPointInstruction, 2),
  ROW(mulf_suc, 502, FloatingPointInstruction, 2),
  ROW(divf_suc, 503, FloatingPointInstruction, 2),
  ROW(cvtdg_suc, 51e, FloatingPointInstruction, 2),
  ROW(addg_suc, 520, FloatingPointInstruction, 2),
  ROW(subg_suc, 521, FloatingPointInstruction, 2),
  ROW(mulg_suc, 522, FloatingPointInstruction, 2),
  ROW(divg_suc, 523, FloatingPointInstruction, 2),
  ROW(cvtgf_suc, 52c, FloatingPointInstruction, 2),
  ROW(cvtgd_suc, 52d, FloatingPointInstruction, 2),
  ROW(cvtgq_svc, 52f, FloatingPointInstruction, 2),
  ROW(addf_su, 580, FloatingPointInstruction, 2),
  ROW(subf_su, 581, FloatingPointInstruction, 2),
  ROW(mulf_su, 582, FloatingPointInstruction, 2),
  ROW(divf_su, 583, FloatingPointInstruction, 2),
  ROW(cvtdg_su, 59e, FloatingPointInstruction, 2),
  ROW(addg_su, 5a0, FloatingPointInstruction, 2),
  ROW(subg_su, 5a1, FloatingPointInstruction, 2),
  ROW(mulg_su, 5a2, FloatingPointInstruction, 2),
  ROW(divg_su, 5a3, FloatingPointInstruction, 2),
  ROW(cvtgf_su, 5ac, FloatingPointInstruction, 2),
  ROW(cvtgd_su, 5ad, FloatingPointInstruction, 2),
  ROW(cvtgq_sv, 5af, FloatingPointInstruction, 2),
  END_OF_TABLE
};

// A worked example of the slot mapping: adds_c is at position 0 with BitCode 0, so slot 0 of this
// major's slots receives 1. adds_m is at position 12 with BitCode 40 hex, so slot 64 receives 13.
// A slot holding 13 therefore leads back to row 12 of this array.
AlphaOp fltiTable[] = {
  ROW(adds_c, 0, FloatingPointInstruction, 2),
  ROW(subs_c, 1, FloatingPointInstruction, 2),
  ROW(muls_c, 2, FloatingPointInstruction, 2),
  ROW(divs_c, 3, FloatingPointInstruction, 2),
  ROW(addt_c, 20, FloatingPointInstruction, 2),
  ROW(subt_c, 21, FloatingPointInstruction, 2),
  ROW(mult_c, 22, FloatingPointInstruction, 2),
  ROW(divt_c, 23, FloatingPointInstruction, 2),
  ROW(cvtts_c, 2c, FloatingPointInstruction, 2),
  ROW(cvttq_c, 2f, FloatingPointInstruction, 2),
  ROW(cvtqs_c, 3c, FloatingPointInstruction, 2),
  ROW(cvtqt_c, 3e, FloatingPointInstruction, 2),
  ROW(adds_m, 40, FloatingPointInstruction, 2),
  ROW(subs_m, 41, FloatingPointInstruction, 2),
  ROW(muls_m, 42, FloatingPointInstruction, 2),
  ROW(divs_m, 43, FloatingPointInstruction, 2),
  ROW(addt_m, 60, FloatingPointInstruction, 2),
  ROW(subt_m, 61, FloatingPointInstruction, 2),
  ROW(mult_m, 62, FloatingPointInstruction, 2),
  ROW(divt_m, 63, FloatingPointInstruction, 2),
  ROW(cvtts_m, 6c, FloatingPointInstruction, 2),
  ROW(cvttq_m, 6f, FloatingPointInstruction, 2),
  ROW(cvtqs_m, 7c, FloatingPointInstruction, 2),
  ROW(cvtqt_m, 7e, FloatingPointInstruction, 2),
  ROW(adds, 80, FloatingPointInstruction, 2),
  ROW(subs, 81, FloatingPointInstruction, 2),
  ROW(muls, 82, FloatingPointInstruction, 2),
  ROW(divs, 83, FloatingPointInstruction, 2),
  ROW(addt, a0, FloatingPointInstruction, 2),
  ROW(subt, a1, FloatingPointInstruction, 2),
  ROW(mult, a2, FloatingPointInstruction, 2),
  ROW(divt, a3, FloatingPointInstruction, 2),
  ROW(cmptun, a4, FloatingPointInstruction, 2),
  ROW(cmpteq, a5, FloatingPointInstruction, 2),
  ROW(cmptlt, a6, FloatingPointInstruction, 2),
  ROW(cmptle, a7, FloatingPointInstruction, 2),
  ROW(cvtts, ac, FloatingPointInstruction, 2),
  ROW(cvttq, af, FloatingPointInstruction, 2),
  ROW(cvtqs, bc, FloatingPointInstruction, 2),
  ROW(cvtqt, be, FloatingPointInstruction, 2),
  ROW(adds_d, c0, FloatingPointInstruction, 2),
  ROW(subs_d, c1, FloatingPointInstruction, 2),
  ROW(muls_d, c2, FloatingPointInstruction, 2),
  ROW(divs_d, c3, FloatingPointInstruction, 2),
  ROW(addt_d, e0, FloatingPointInstruction, 2),
  ROW(subt_d, e1, FloatingPointInstruction, 2),
  ROW(mult_d, e2, FloatingPointInstruction, 2),
  ROW(divt_d, e3, FloatingPointInstruction, 2),
  ROW(cvtts_d, ec, FloatingPointInstruction, 2),
  ROW(cvttq_d, ef, FloatingPointInstruction, 2),
  ROW(cvtqs_d, fc, FloatingPointInstruction, 2),
  ROW(cvtqt_d, fe, FloatingPointInstruction, 2),
  ROW(adds_uc, 100, FloatingPointInstruction, 2),
  ROW(subs_uc, 101, FloatingPointInstruction, 2),
  ROW(muls_uc, 102, FloatingPointInstruction, 2),
  ROW(divs_uc, 103, FloatingPointInstruction, 2),
  ROW(addt_uc, 120, FloatingPointInstruction, 2),
  ROW(subt_uc, 121, FloatingPointInstruction, 2),
  ROW(mult_uc, 122, FloatingPointInstruction, 2),
  ROW(divt_uc, 123, FloatingPointInstruction, 2),
  ROW(cvtts_uc, 12c, FloatingPointInstruction, 2),
  ROW(cvttq_vc, 12f, FloatingPointInstruction, 2),
  ROW(adds_um, 140, FloatingPointInstruction, 2),
  ROW(subs_um, 141, FloatingPointInstruction, 2),
  ROW(muls_um, 142, FloatingPointInstruction, 2),
  ROW(divs_um, 143, FloatingPointInstruction, 2),
  ROW(addt_um, 160, FloatingPointInstruction, 2),
  ROW(subt_um, 161, FloatingPointInstruction, 2),
  ROW(mult_um, 162, FloatingPointInstruction, 2),
  ROW(divt_um, 163, FloatingPointInstruction, 2),
  ROW(cvtts_um, 16c, FloatingPointInstruction, 2),
  ROW(cvttq_vm, 16f, FloatingPointInstruction, 2),
  ROW(adds_u, 180, FloatingPointInstruction, 2),
  ROW(subs_u, 181, FloatingPointInstruction, 2),
  ROW(muls_u, 182, FloatingPointInstruction, 2),
  ROW(divs_u, 183, FloatingPointInstruction, 2),
  ROW(addt_u, 1a0, FloatingPointInstruction, 2),
  ROW(subt_u, 1a1, FloatingPointInstruction, 2),
  ROW(mult_u, 1a2, FloatingPointInstruction, 2),
  ROW(divt_u, 1a3, FloatingPointInstruction, 2),
  ROW(cvtts_u, 1ac, FloatingPointInstruction, 2),
  ROW(cvttq_v, 1af, FloatingPointInstruction, 2),
  ROW(adds_ud, 1c0, FloatingPointInstruction, 2),
  ROW(subs_ud, 1c1, FloatingPointInstruction, 2),
  ROW(muls_ud, 1c2, FloatingPointInstruction, 2),
  ROW(divs_ud, 1c3, FloatingPointInstruction, 2),
  ROW(addt_ud, 1e0, FloatingPointInstruction, 2),
  ROW(subt_ud, 1e1, FloatingPointInstruction, 2),
  ROW(mult_ud, 1e2, FloatingPointInstruction, 2),
  ROW(divt_ud, 1e3, FloatingPointInstruction, 2),
  ROW(cvtts_ud, 1ec, FloatingPointInstruction, 2),
  ROW(cvttq_vd, 1ef, FloatingPointInstruction, 2),
  ROW(cvtst, 2ac, FloatingPointInstruction, 2),
  ROW(adds_suc, 500, FloatingPointInstruction, 2),
  ROW(subs_suc, 501, FloatingPointInstruction, 2),
  ROW(muls_suc, 502, FloatingPointInstruction, 2),
  ROW(divs_suc, 503, FloatingPointInstruction, 2),
  ROW(addt_suc, 520, FloatingPointInstruction, 2),
  ROW(subt_suc, 521, FloatingPointInstruction, 2),
  ROW(mult_suc, 522, FloatingPointInstruction, 2),
  ROW(divt_suc, 523, FloatingPointInstruction, 2),
  ROW(cvtts_suc, 52c, FloatingPointInstruction, 2),
  ROW(cvttq_svc, 52f, FloatingPointInstruction, 2),
  ROW(adds_sum, 540, FloatingPointInstruction, 2),
  ROW(subs_sum, 541, FloatingPointInstruction, 2),
  ROW(muls_sum, 542, FloatingPointInstruction, 2),
  ROW(divs_sum, 543, FloatingPointInstruction, 2),
  ROW(addt_sum, 560, FloatingPointInstruction, 2),
  ROW(subt_sum, 561, FloatingPointInstruction, 2),
  ROW(mult_sum, 562, FloatingPointInstruction, 2),
  ROW(divt_sum, 563, FloatingPointInstruction, 2),
  ROW(cvtts_sum, 56c, FloatingPointInstruction, 2),
  ROW(cvttq_svm, 56f, FloatingPointInstruction, 2),
  ROW(adds_su, 580, FloatingPointInstruction, 2),
  ROW(subs_su, 581, FloatingPointInstruction, 2),
  ROW(muls_su, 582, FloatingPointInstruction, 2),
  ROW(divs_su, 583, FloatingPointInstruction, 2),
  ROW(addt_su, 5a0, FloatingPointInstruction, 2),
  ROW(subt_su, 5a1, FloatingPointInstruction, 2),
  ROW(mult_su, 5a2, FloatingPointInstruction, 2),
  ROW(divt_su, 5a3, FloatingPointInstruction, 2),
  ROW(cmptun_su, 5a4, FloatingPointInstruction, 2),
  ROW(cmpteq_su, 5a5, FloatingPointInstruction, 2),
  ROW(cmptlt_su, 5a6, FloatingPointInstruction, 2),
  ROW(cmptle_su, 5a7, FloatingPointInstruction, 2),
  ROW(cvtts_su, 5ac, FloatingPointInstruction, 2),
  ROW(cvttq_sv, 5af, FloatingPointInstruction, 2),
  ROW(adds_sud, 5c0, FloatingPointInstruction, 2),
  ROW(subs_sud, 5c1, FloatingPointInstruction, 2),
  ROW(muls_sud, 5c2, FloatingPointInstruction, 2),
  ROW(divs_sud, 5c3, FloatingPointInstruction, 2),
  ROW(addt_sud, 5e0, FloatingPointInstruction, 2),
  ROW(subt_sud, 5e1, FloatingPointInstruction, 2),
  ROW(mult_sud, 5e2, FloatingPointInstruction, 2),
  ROW(divt_sud, 5e3, FloatingPointInstruction, 2),
  ROW(cvtts_sud, 5ec, FloatingPointInstruction, 2),
  ROW(cvttq_svd, 5ef, FloatingPointInstruction, 2),
  ROW(cvtst_s, 6ac, FloatingPointInstruction, 2),
  ROW(adds_suic, 700, FloatingPointInstruction, 2),
  ROW(subs_suic, 701, FloatingPointInstruction, 2),
  ROW(muls_suic, 702, FloatingPointInstruction, 2),
  ROW(divs_suic, 703, FloatingPointInstruction, 2),
  ROW(addt_suic, 720, FloatingPointInstruction, 2),
  ROW(subt_suic, 721, FloatingPointInstruction, 2),
  ROW(mult_suic, 722, FloatingPointInstruction, 2),
  ROW(divt_suic, 723, FloatingPointInstruction, 2),
  ROW(cvtts_suic, 72c, FloatingPointInstruction, 2),
  ROW(cvttq_svic, 72f, FloatingPointInstruction, 2),
  ROW(cvtqs_suic, 73c, FloatingPointInstruction, 2),
  ROW(cvtqt_suic, 73e, FloatingPointInstruction, 2),
  ROW(adds_suim, 740, FloatingPointInstruction, 2),
  ROW(subs_suim, 741, FloatingPointInstruction, 2),
  ROW(muls_suim, 742, FloatingPointInstruction, 2),
  ROW(divs_suim, 743, FloatingPointInstruction, 2),
  ROW(addt_suim, 760, FloatingPointInstruction, 2),
  ROW(subt_suim, 761, FloatingPointInstruction, 2),
  ROW(mult_suim, 762, FloatingPointInstruction, 2),
  ROW(divt_suim, 763, FloatingPointInstruction, 2),
  ROW(cvtts_suim, 76c, FloatingPointInstruction, 2),
  ROW(cvttq_svim, 76f, FloatingPointInstruction, 2),
  ROW(cvtqs_suim, 77c, FloatingPointInstruction, 2),
  ROW(cvtqt_suim, 77e, FloatingPointInstruction, 2),
  ROW(adds_sui, 780, FloatingPointInstruction, 2),
  ROW(subs_sui, 781, FloatingPointInstruction, 2),
  ROW(muls_sui, 782, FloatingPointInstruction, 2),
  ROW(divs_sui, 783, FloatingPointInstruction, 2),
  ROW(addt_sui, 7a0, FloatingPointInstruction, 2),
  ROW(subt_sui, 7a1, FloatingPointInstruction, 2),
  ROW(mult_sui, 7a2, FloatingPointInstruction, 2),
  ROW(divt_sui, 7a3, FloatingPointInstruction, 2),
  ROW(cvtts_sui, 7ac, FloatingPointInstruction, 2),
  ROW(cvttq_svi, 7af, FloatingPointInstruction, 2),
  ROW(cvtqs_sui, 7bc, FloatingPointInstruction, 2),
  ROW(cvtqt_sui, 7be, FloatingPointInstruction, 2),
  ROW(adds_suid, 7c0, FloatingPointInstruction, 2),
  ROW(subs_suid, 7c1, FloatingPointInstruction, 2),
  ROW(muls_suid, 7c2, FloatingPointInstruction, 2),
  ROW(divs_suid, 7c3, FloatingPointInstruction, 2),
  ROW(addt_suid, 7e0, FloatingPointInstruction, 2),
  ROW(subt_suid, 7e1, FloatingPointInstruction, 2),
  ROW(mult_suid, 7e2, FloatingPointInstruction, 2),
  ROW(divt_suid, 7e3, FloatingPointInstruction, 2),
  ROW(cvtts_suid, 7ec, FloatingPointInstruction, 2),
  ROW(cvttq_svid, 7ef, FloatingPointInstruction, 2),
  ROW(cvtqs_suid, 7fc, FloatingPointInstruction, 2),
  ROW(cvtqt_suid, 7fe, FloatingPointInstruction, 2),
  END_OF_TABLE
};

// cvtql and its two variants differ only in their higher BitCode bits (30, 130 and 530 hex), so
// each lands in its own slot. All three share the format and the fourth column.
AlphaOp fltlTable[] = {
  ROW(cvtlq, 10, FloatingPointInstruction, 2),
  ROW(cpys, 20, FloatingPointInstruction, 2),
  ROW(cpysn, 21, FloatingPointInstruction, 2),
  ROW(cpyse, 22, FloatingPointInstruction, 2),
  ROW(mt_fpcr, 24, FloatingPointInstruction, 2),
  ROW(mf_fpcr, 25, FloatingPointInstruction, 2),
  ROW(fcmoveq, 2a, FloatingPointInstruction, 2),
  ROW(fcmovne, 2b, FloatingPointInstruction, 2),
  ROW(fcmovlt, 2c, FloatingPointInstruction, 2),
  ROW(fcmovge, 2d, FloatingPointInstruction, 2),
  ROW(fcmovle, 2e, FloatingPointInstruction, 2),
  ROW(fcmovgt, 2f, FloatingPointInstruction, 2),
  ROW(cvtql, 30, FloatingPointInstruction, 2),
  ROW(cvtql_v, 130, FloatingPointInstruction, 2),
  ROW(cvtql_sv, 530, FloatingPointInstruction, 2),
  END_OF_TABLE
};

// These rows use MemoryInstruction with fourth column 7. The values are copied as written, and
// nothing in this file reads them.
AlphaOp miscTable[] = {
  ROW(trapb, 0, MemoryInstruction, 7),
  ROW(excb, 4, MemoryInstruction, 7),
  ROW(mb, 40, MemoryInstruction, 7),
  ROW(wmb, 44, MemoryInstruction, 7),
  ROW(fetch, 80, MemoryInstruction, 7),
  ROW(fetch_m, a0, MemoryInstruction, 7),
  ROW(rpcc, c0, MemoryInstruction, 7),
  ROW(rc, e0, MemoryInstruction, 7),
  ROW(ecb, e8, MemoryInstruction, 7),
  ROW(rs, f0, MemoryInstruction, 7),
  ROW(wh64, f8, MemoryInstruction, 7),
  END_OF_TABLE
};

// Only slots 0 to 3 are named here. ConstructSubTableSlots still reserves the full size that the
// jmplink decode function reports for an all-ones word.
AlphaOp jmplinkTable[] = {
  ROW(jmp, 0, MemoryInstruction, 6),
  ROW(jsr, 1, MemoryInstruction, 6),
  ROW(ret, 2, MemoryInstruction, 6),
  ROW(jsr_coroutine, 3, MemoryInstruction, 6),
  END_OF_TABLE
};

// Rows are filed two ways: by BitCode into this major's slots, and by operation enum into
// ReverseMapping. ReverseMapping points at the row in this array itself rather than at any copy.
AlphaOp itfpTable[] = {
  ROW(itofs, 4, FloatingPointInstruction, 2),
  ROW(sqrtf_c, a, FloatingPointInstruction, 2),
  ROW(sqrts_c, b, FloatingPointInstruction, 2),
  ROW(itoff, 14, FloatingPointInstruction, 2),
  ROW(itoft, 24, FloatingPointInstruction, 2),
  ROW(sqrtg_c, 2a, FloatingPointInstruction, 2),
  ROW(sqrtt_c, 2b, FloatingPointInstruction, 2),
  ROW(sqrts_m, 4b, FloatingPointInstruction, 2),
  ROW(sqrtt_m, 6b, FloatingPointInstruction, 2),
  ROW(opsqrtf, 8a, FloatingPointInstruction, 2),
  ROW(sqrts, 8b, FloatingPointInstruction, 2),
  ROW(sqrtg, aa, FloatingPointInstruction, 2),
  ROW(sqrtt, ab, FloatingPointInstruction, 2),
  ROW(sqrts_d, cb, FloatingPointInstruction, 2),
  ROW(sqrtt_d, eb, FloatingPointInstruction, 2),
  ROW(sqrtf_uc, 10a, FloatingPointInstruction, 2),
  ROW(sqrts_uc, 10b, FloatingPointInstruction, 2),
  ROW(sqrtg_uc, 12a, FloatingPointInstruction, 2),
  ROW(sqrtt_uc, 12b, FloatingPointInstruction, 2),
  ROW(sqrts_um, 14b, FloatingPointInstruction, 2),
  ROW(sqrtt_um, 16b, FloatingPointInstruction, 2),
  ROW(sqrtf_u, 18a, FloatingPointInstruction, 2),
  ROW(sqrts_u, 18b, FloatingPointInstruction, 2),
  ROW(sqrtg_u, 1aa, FloatingPointInstruction, 2),
  ROW(sqrtt_u, 1ab, FloatingPointInstruction, 2),
  ROW(sqrts_ud, 1cb, FloatingPointInstruction, 2),
  ROW(sqrtt_ud, 1eb, FloatingPointInstruction, 2),
  ROW(sqrtf_sc, 40a, FloatingPointInstruction, 2),
  ROW(sqrtg_sc, 42a, FloatingPointInstruction, 2),
  ROW(sqrtf_s, 48a, FloatingPointInstruction, 2),
  ROW(sqrtg_s, 4aa, FloatingPointInstruction, 2),
  ROW(sqrtf_suc, 50a, FloatingPointInstruction, 2),
  ROW(sqrts_suc, 50b, FloatingPointInstruction, 2),
  ROW(sqrtg_suc, 52a, FloatingPointInstruction, 2),
  ROW(sqrtt_suc, 52b, FloatingPointInstruction, 2),
  ROW(sqrts_sum, 54b, FloatingPointInstruction, 2),
  ROW(sqrtt_sum, 56b, FloatingPointInstruction, 2),
  ROW(sqrtf_su, 58a, FloatingPointInstruction, 2),
  ROW(sqrts_su, 58b, FloatingPointInstruction, 2),
  ROW(sqrtg_su, 5aa, FloatingPointInstruction, 2),
  ROW(sqrtt_su, 5ab, FloatingPointInstruction, 2),
  ROW(sqrts_sud, 5cb, FloatingPointInstruction, 2),
  ROW(sqrtt_sud, 5eb, FloatingPointInstruction, 2),
  ROW(sqrts_suic, 70b, FloatingPointInstruction, 2),
  ROW(sqrtt_suic, 72b, FloatingPointInstruction, 2),
  ROW(sqrts_suim, 74b, FloatingPointInstruction, 2),
  ROW(sqrtt_suim, 76b, FloatingPointInstruction, 2),
  ROW(sqrts_sui, 78b, FloatingPointInstruction, 2),
  ROW(sqrtt_sui, 7ab, FloatingPointInstruction, 2),
  ROW(sqrts_suid, 7cb, FloatingPointInstruction, 2),
  ROW(sqrtt_suid, 7eb, FloatingPointInstruction, 2),
  END_OF_TABLE
};

// The compressed top-level table lists majors by BitCode, each below 64 as ConstructForwardMapping
// requires. Majors with no row here, such as 1 to 7, become zero-filled rows in the expanded
// table, with a null name and no link. LINK rows carry their sub-table pointer and decode function
// into the expanded copy, and that copy is where ConstructSubTableSlots and HighJackOpCode find
// the sub-tables.
AlphaOp compressedTopLevelTable[] = {
  ROW(call_pal, 0, PALInstruction, 7),
  ROW(lda, 8, MemoryInstruction, 1),
  ROW(ldah, 9, MemoryInstruction, 1),
  ROW(ldbu, a, MemoryInstruction, 3),
  ROW(ldq_u, b, MemoryInstruction, 3),
  ROW(ldwu, c, MemoryInstruction, 3),
  ROW(stw, d, MemoryInstruction, 4),
  ROW(stb, e, MemoryInstruction, 4),
  ROW(stq_u, f, MemoryInstruction, 4),
  LINK(inta, 10, intaTable, intaDecode),
  LINK(intl, 11, intlTable, intlDecode),
  LINK(ints, 12, intsTable, intsDecode),
  LINK(intm, 13, intmTable, intmDecode),
  LINK(itfp, 14, itfpTable, itfpDecode),
  LINK(fltv, 15, fltvTable, fltvDecode),
  LINK(flti, 16, fltiTable, fltiDecode),
  LINK(fltl, 17, fltlTable, fltlDecode),
  LINK(misc, 18, miscTable, miscDecode),
  ROW(pal19, 19, PALInstruction, 7),
  LINK(jmplink, 1a, jmplinkTable, jmplinkDecode),
  ROW(pal1b, 1b, PALInstruction, 7),
  LINK(fpti, 1c, fptiTable, fptiDecode),
  ROW(pal1d, 1d, PALInstruction, 7),
  ROW(pal1e, 1e, PALInstruction, 7),
  ROW(pal1f, 1f, PALInstruction, 7),
  ROW(ldf, 20, FloatingPointMemoryInstruction, 3),
  ROW(ldg, 21, FloatingPointMemoryInstruction, 3),
  ROW(lds, 22, FloatingPointMemoryInstruction, 3),
  ROW(ldt, 23, FloatingPointMemoryInstruction, 3),
  ROW(stf, 24, FloatingPointMemoryInstruction, 4),
  ROW(stg, 25, FloatingPointMemoryInstruction, 4),
  ROW(sts, 26, FloatingPointMemoryInstruction, 4),
  ROW(stt, 27, FloatingPointMemoryInstruction, 4),
  ROW(ldl, 28, MemoryInstruction, 3),
  ROW(ldq, 29, MemoryInstruction, 3),
  ROW(ldl_l, 2a, MemoryInstruction, 3),
  ROW(ldq_l, 2b, MemoryInstruction, 3),
  ROW(stl, 2c, MemoryInstruction, 4),
  ROW(stq, 2d, MemoryInstruction, 4),
  ROW(stl_c, 2e, MemoryInstruction, 4),
  ROW(stq_c, 2f, MemoryInstruction, 4),
  ROW(br, 30, BranchInstruction, 6),
  ROW(fbeq, 31, FloatingPointBranchInstruction, 5),
  ROW(fblt, 32, FloatingPointBranchInstruction, 5),
  ROW(fble, 33, FloatingPointBranchInstruction, 5),
  ROW(bsr, 34, BranchInstruction, 6),
  ROW(fbne, 35, FloatingPointBranchInstruction, 5),
  ROW(fbge, 36, FloatingPointBranchInstruction, 5),
  ROW(fbgt, 37, FloatingPointBranchInstruction, 5),
  ROW(blbc, 38, BranchInstruction, 5),
  ROW(beq, 39, BranchInstruction, 5),
  ROW(blt, 3a, BranchInstruction, 5),
  ROW(ble, 3b, BranchInstruction, 5),
  ROW(blbs, 3c, BranchInstruction, 5),
  ROW(bne, 3d, BranchInstruction, 5),
  ROW(bge, 3e, BranchInstruction, 5),
  ROW(bgt, 3f, BranchInstruction, 5),
  END_OF_TABLE
};

#undef ROW
#undef LINK
#undef END_OF_TABLE

// Null until InitializeAlphaDecodingEngine runs. After that it holds 64 rows indexed by the major
// opcode, each a copy of the compressed row with that BitCode or an all-zero row.
AlphaOp* TopLevelTable = nullptr;
// Indexed by an operation's enum value. Entries start null, and after start-up they point at the
// row in the static tables that carries that value. If two rows share a value, the one visited
// last wins.
AlphaOp* ReverseMapping[InstructionCodes] = {};

// Printable names indexed by register number 0 to 31; for example, index 15 is "fp", 30 is "sp"
// and 31 is "zero".
const char* AlphaRegisterNames[32] = {
    "v0", "r1",  "r2",  "r3",  "r4",  "r5",  "r6",  "err", "r8", "r9",  "r10",
    "r11", "r12", "r13", "r14", "fp",  "a0",  "a1",  "a2",  "a3", "a4",  "a5",
    "r22", "r23", "r24", "r25", "ra",  "r27", "r28", "gp",  "sp", "zero"};

// Walks a table to its sentinel and files each row under its OpCode, recursing into a linked
// sub-table right after its LINK row, so the LINK row itself is filed too. Each OpCode must be
// below the length of ReverseMapTable, which nothing here checks. The result is always true.
bool ConstructReverseMapping(AlphaOp** ReverseMapTable, AlphaOp* OpCodeTable) {
  for (AlphaOp* row = OpCodeTable; row->Name != nullptr; ++row) {
    // Stores a pointer into the table passed in, so any later change to that row is seen through
    // the reverse mapping.
    ReverseMapTable[row->OpCode] = row;
    // The walk is depth-first: a sub-table's rows are filed before the next top-level row, which
    // decides which row wins on a shared OpCode.
    if (row->TableLink != nullptr) ConstructReverseMapping(ReverseMapTable, row->TableLink);
  }
  return true;
}

// For each major opcode, this holds its sub-table's slot array, or null when the major has no
// link. A slot holding 0 is empty, and a slot holding n leads to row n minus 1 of that sub-table.
// All arrays lie inside the one block that ConstructSubTableSlots allocates.
const uint16_t* SubTableSlots[64] = {};
// Value-initialized: a null name, null pointers and zero in every other field, the operand columns
// included.
AlphaOp EmptySubTableRow = {};

// Spreads a sentinel-terminated table into an array of UncompressedSize rows indexed by BitCode,
// copying each row whole. The returned rows are copies, and they keep the same TableLink and
// DecodeLink pointers as the originals.
AlphaOp* ConstructForwardMapping(AlphaOp* compressedTable, uint32_t UncompressedSize) {
  // Zero-filled: an empty slot has a null name and the operation NoCode.
  AlphaOp* expanded = static_cast<AlphaOp*>(calloc(UncompressedSize, sizeof(AlphaOp)));
  TRELLIS_ASSERT(expanded != nullptr);
  for (AlphaOp* row = compressedTable; row->Name != nullptr; ++row) {
    // A BitCode past the array is reported and the row is left out, not written beyond the
    // allocation. Decoding then never finds that row.
    if (row->BitCode >= UncompressedSize) {
      SIM_WARN("Error in Alpha AXP opcode table for opcode %s -- exceeds mask\n", row->Name);
      continue;
    }
    AlphaOp* slot = &expanded[row->BitCode];
    // An occupied slot is recognised by its non-null name, which is why the zero fill matters; two
    // rows with one BitCode end the run.
    if (slot->Name != nullptr)
      SIM_CRASH("Warning: duplicate opcode: %s conflicts with %s\n", row->Name, slot->Name);
    *slot = *row;
  }
  // The calloc'd block goes to the caller, and InitializeAlphaDecodingEngine keeps it as
  // TopLevelTable.
  return expanded;
}

// Builds SubTableSlots in two passes over the 64 expanded top-level rows. The first pass sums the
// slot counts of every linked major. The second carves consecutive arrays out of one block in
// major order and stores position plus one for each sub-table row. A major's slot count is its
// decode function applied to an all-ones word, plus one; that result is treated as the largest
// index the function returns.
void ConstructSubTableSlots(const AlphaOp* topLevel) {
  // One zeroed block for the slots of every sub-table: only the slots that
  // name a row are written, so most of it is never touched.
  size_t total = 0;
  // Only majors whose expanded row has a TableLink count. Leaf and empty majors get no slots and
  // keep a null SubTableSlots entry.
  for (uint32_t major = 0; major < 64; ++major)
    if (topLevel[major].TableLink != nullptr) total += topLevel[major].DecodeLink(0xFFFFFFFFu) + 1;
  // A zero total still allocates one element, so calloc is never asked for zero bytes and a null
  // result can only mean failure.
  uint16_t* block = static_cast<uint16_t*>(calloc(total == 0 ? 1 : total, sizeof(uint16_t)));
  TRELLIS_ASSERT(block != nullptr);
  // Majors are visited in the same ascending order as in the first pass, so the arrays lie in the
  // block in major order.
  for (uint32_t major = 0; major < 64; ++major) {
    const AlphaOp& top = topLevel[major];
    if (top.TableLink == nullptr) continue;
    // The size is recomputed exactly as in the first pass, so the arrays carved here add up to the
    // total allocated.
    const uint32_t size = top.DecodeLink(0xFFFFFFFFu) + 1;
    uint16_t* slots = block;
    // Advancing block hands the next linked major the slots that follow these.
    block += size;
    SubTableSlots[major] = slots;
    uint32_t position = 0;
    // position is the row's offset in the sub-table and advances on every row, skipped ones
    // included, so slot minus 1 always indexes top.TableLink directly.
    for (const AlphaOp* row = top.TableLink; row->Name != nullptr; ++row, ++position) {
      // Sub-tables may not link further, and position plus one must fit the 16-bit slot.
      TRELLIS_ASSERT(row->TableLink == nullptr && position + 1 <= 0xFFFFu);
      // An out-of-range row is reported and left out, as in ConstructForwardMapping, and the slot
      // array is never written past its size.
      if (row->BitCode >= size) {
        SIM_WARN("Error in Alpha AXP opcode table for opcode %s -- exceeds mask\n", row->Name);
        continue;
      }
      uint16_t& slot = slots[row->BitCode];
      // Zero marks an empty slot, so storing position plus one keeps row 0 distinct from nothing.
      // A second row with a taken BitCode ends the run, and the message names the row already
      // there.
      if (slot != 0)
        SIM_CRASH("Warning: duplicate opcode: %s conflicts with %s\n", row->Name, top.TableLink[slot - 1].Name);
      slot = static_cast<uint16_t>(position + 1);
    }
  }
}

// Set once the tables are built, so that InitializeAlphaDecodingEngine never builds them twice.
bool AlphaProcessor::DecodingEngineIsInitialized = false;

// The order matters. ReverseMapping is filed from the static tables first, then the 64-row
// expanded table is built. Only then can the slot arrays be built, since ConstructSubTableSlots
// reads the links through TopLevelTable. Repeat calls return true at once. The result is always
// true, because every table error has already crashed, asserted or been warned about and skipped.
bool AlphaProcessor::InitializeAlphaDecodingEngine() {
  if (DecodingEngineIsInitialized) return true;
  ConstructReverseMapping(ReverseMapping, compressedTopLevelTable);
  TopLevelTable = ConstructForwardMapping(compressedTopLevelTable, 64);
  ConstructSubTableSlots(TopLevelTable);
  DecodingEngineIsInitialized = true;
  return true;
}

AlphaOp* AlphaProcessor::HighJackOpCode(uint32_t TopLevel, uint32_t NextLevel) {
  // InitializeAlphaDecodingEngine must have run first, since TopLevelTable is null before that.
  // Only the low six bits of TopLevel choose the row, so 65 picks row 1. A major with no entry
  // yields its all-zero row, with a null name, rather than null.
  AlphaOp* row = &TopLevelTable[TopLevel & 63];
  // A leaf or empty major is itself the answer, and NextLevel is ignored.
  if (row->TableLink == nullptr) return row;
  // A linked major passes SubTableRow the same masked index that picked the row, together with
  // NextLevel unchanged.
  return SubTableRow(TopLevel & 63, NextLevel);
}

}  // namespace Quill
