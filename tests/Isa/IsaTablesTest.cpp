/*
 * Checks the opcode tables in both flavours: the name and number maps, the printable name array
 * with its two marker rows and null end, each opcode's class-id list, the factory class and port
 * counts, the name-sorted row order and name lookup. Fill switches the process-wide flavour before
 * filling, so the tables and FxOpCodeName follow whichever flavour was filled last. The fixture's
 * TearDown sets osprey back after each test. Several tests derive numbers by fixed offsets, such
 * as a literal _I form sitting 335 or 307 above its base.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Trellis/Isa/IsaTables.h"
#include "Util/Flavour.h"

namespace {

// The tables as Instruction holds them, filled for one flavour.
struct Tables {
  // Name to number and back, class ids per opcode number, and a printable name per class id.
  std::map<std::string, FxOpCode> nameToOpcode;
  std::map<FxOpCode, std::string> opcodeToName;
  std::vector<std::vector<uint32_t>> classes;
  std::vector<std::string> classNames;
};

Tables Fill(Flavour::Kind kind) {
  // Flavour::Set changes global state; both the fill and FxOpCodeName follow it.
  Flavour::Set(kind);
  Tables t;
  IsaTables::Fill(t.nameToOpcode, t.opcodeToName, t.classes, t.classNames);
  return t;
}

class IsaTablesTest : public ::testing::Test {
 protected:
  // Restores osprey so a glider fill does not carry into the next test.
  void TearDown() override { Fill(Flavour::OSPREY); }
};

// Class ids in table order, ALPHA 1 to UNUSED 38.
enum : uint32_t {
  ALPHA = 1, FLUXION, MEMORY, INTEGER, FLOAT, DEBUG, STEERING, MISC, CONTROL, TAG, THREAD_COORDINATE, THREADS,
  STORE, LOAD, MEMORY_NOOP, ORDERED, TOKEN, UNORDERED, ORDERED_LOAD, ORDERED_STORE, UNORDERED_LOAD,
  UNORDERED_STORE, TOKEN_LOAD, TOKEN_STORE, CONDITIONAL_BRANCH, UNCONDITIONAL_JUMP, PHI, RHO, INDIRECT_RECEIVE,
  INDIRECT_SEND, RHO_FOLDED, CONDITIONAL_MOVE, PAL, CANONICAL_WAVE_ADVANCE, WAVE_ADVANCE, FAN_OUT, CONSTANT, UNUSED
};

TEST_F(IsaTablesTest, OspreySizesAndMarkers) {
  Tables t = Fill(Flavour::OSPREY);
  // Osprey names opcodes 0 to 644: 645 entries each way.
  EXPECT_EQ(t.nameToOpcode.size(), 645u);
  EXPECT_EQ(t.opcodeToName.size(), 645u);
  // The class and name arrays have two more rows, 645 alpha_op and 646 function_call, with empty
  // class lists and no map entries; the name array ends in a null at 647.
  EXPECT_EQ(t.classes.size(), 647u);
  EXPECT_EQ(t.classNames.size(), 647u);
  EXPECT_EQ(FxOpCodeCount(), 647u);
  EXPECT_STREQ(FxOpCodeName[645], "alpha_op");
  EXPECT_STREQ(FxOpCodeName[646], "function_call");
  EXPECT_EQ(FxOpCodeName[647], nullptr);
  for (const char* absent : {"alpha_op", "function_call", "cmptlt_su", "ldbu_TOK", "stt_TOK"})
    EXPECT_EQ(t.nameToOpcode.count(absent), 0u) << absent;
  for (uint32_t n : {645u, 646u, 647u}) EXPECT_EQ(t.opcodeToName.count(FxOpCode(n)), 0u) << n;
  EXPECT_TRUE(t.classes[645].empty());
  EXPECT_TRUE(t.classes[646].empty());
}

TEST_F(IsaTablesTest, NamesAndNumbers) {
  Tables t = Fill(Flavour::OSPREY);
  // Spot checks along the numbering: name map, number map and printable array must agree at each
  // point.
  const std::pair<const char*, uint32_t> spots[] = {
      {"addl", 0},      {"ldbu", 73},     {"lda", 85},        {"jmp", 87},      {"beq", 92},
      {"call_pal", 100}, {"addt", 101},   {"addt_c", 103},    {"addt_m", 117},  {"cmplt_su", 232},
      {"opsqrt", 244},  {"lds", 269},     {"itoft", 273},     {"cvttq_svid", 328}, {"fbne", 334},
      {"addl_I", 335},  {"amask_I", 407}, {"addt_I", 408},    {"cmplt_su_I", 539}, {"sqrtf_sc_I", 575},
      {"ldbu_U", 576},  {"stt_U", 591},   {"Add", 592},       {"NEI", 609},     {"mnop", 610},
      {"print", 617},   {"rho", 620},     {"probe", 627},     {"stub_receive", 637}, {"tc", 643},
      {"src", 644},
  };
  for (const auto& [name, number] : spots) {
    ASSERT_EQ(t.nameToOpcode.count(name), 1u) << name;
    EXPECT_EQ(uint32_t(t.nameToOpcode[name]), number) << name;
    EXPECT_EQ(t.opcodeToName[FxOpCode(number)], name);
    EXPECT_STREQ(FxOpCodeName[number], name);
  }
  // The enumerators, the printable names and the maps agree everywhere.
  struct Row {
    uint32_t enumerator;
    uint32_t number;
    const char* name;
  };
  // Expanded from the same definition file as the enumerators, so each enumerator must equal its
  // listed number.
  static const Row rows[] = {
#define FX_OPCODE(number, name, className) {uint32_t(OP_##name), uint32_t(number), #name},
#include "Trellis/Isa/FxOpCodes.def"
#undef FX_OPCODE
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.enumerator, r.number) << r.name;
    EXPECT_STREQ(FxOpCodeName[r.enumerator], r.name);
    EXPECT_EQ(t.opcodeToName[FxOpCode(r.enumerator)], std::string(r.name));
    EXPECT_EQ(uint32_t(t.nameToOpcode[r.name]), r.enumerator) << r.name;
  }
}

TEST_F(IsaTablesTest, LiteralAndUnorderedFormsFollowTheirBase) {
  Tables t = Fill(Flavour::OSPREY);
  // Copies the list with each ordered id swapped for the given one, positions kept.
  auto replaced = [](std::vector<uint32_t> l, uint32_t a, uint32_t b, uint32_t c) {
    for (uint32_t& id : l) id = id == ORDERED ? a : id == ORDERED_LOAD ? b : id == ORDERED_STORE ? c : id;
    return l;
  };
  // Opcodes 0 to 72 have _I forms 335 above (addl 0 to addl_I 335), and 101 to 268 have them 307
  // above (addt 101 to addt_I 408); the loop skips 73 to 100. A literal form has its base's class
  // list.
  for (uint32_t n = 0; n <= 268; ++n) {
    if (n > 72 && n < 101) continue;
    uint32_t lit = n <= 72 ? n + 335 : n + 307;
    EXPECT_EQ(t.opcodeToName[FxOpCode(lit)], t.opcodeToName[FxOpCode(n)] + "_I");
    EXPECT_EQ(t.classes[lit], t.classes[n]) << lit;
  }
  // Ordered loads and stores 73 to 84 have _U forms 503 above (ldbu 73 to ldbu_U 576), and 269 to
  // 272 have them 319 above (lds 269 to 588).
  for (uint32_t n : {73u, 74u, 75u, 76u, 77u, 78u, 79u, 80u, 81u, 82u, 83u, 84u, 269u, 270u, 271u, 272u}) {
    uint32_t u = n <= 84 ? n + 503 : n + 319;
    EXPECT_EQ(t.opcodeToName[FxOpCode(u)], t.opcodeToName[FxOpCode(n)] + "_U");
    EXPECT_EQ(t.classes[u], replaced(t.classes[n], UNORDERED, UNORDERED_LOAD, UNORDERED_STORE)) << u;
  }
}

TEST_F(IsaTablesTest, ClassListsAndNames) {
  Tables t = Fill(Flavour::OSPREY);
  typedef std::vector<uint32_t> L;
  // Lists compare element by element, so the order of ids matters as well as the set.
  const std::pair<uint32_t, L> lists[] = {
      {OP_addl, {ALPHA, INTEGER}},
      {OP_addl_v, {ALPHA, INTEGER}},
      {OP_cmoveq_I, {ALPHA, INTEGER, CONDITIONAL_MOVE}},
      {OP_ldq, {ALPHA, INTEGER, LOAD, MEMORY, ORDERED, ORDERED_LOAD}},
      {OP_ldq_U, {ALPHA, INTEGER, LOAD, MEMORY, UNORDERED, UNORDERED_LOAD}},
      {OP_ldl_l_U, {ALPHA, INTEGER, LOAD, MEMORY, UNORDERED, UNORDERED_LOAD}},
      {OP_stt, {ALPHA, FLOAT, STORE, MEMORY, ORDERED, ORDERED_STORE}},
      {OP_lda, {ALPHA, INTEGER, CONSTANT}},
      {OP_ret, {ALPHA, INTEGER, CONTROL, UNCONDITIONAL_JUMP}},
      {OP_bne, {ALPHA, INTEGER, CONTROL, CONDITIONAL_BRANCH}},
      {OP_call_pal, {ALPHA, INTEGER, PAL}},
      {OP_cmptle_su, {ALPHA, FLOAT}},
      {OP_adds_c_I, {ALPHA, FLOAT}},
      {OP_fcmovne_I, {ALPHA, FLOAT, CONDITIONAL_MOVE}},
      {OP_fbge, {ALPHA, FLOAT, CONTROL, CONDITIONAL_BRANCH}},
      {OP_mnop_ping, {FLUXION, MEMORY, MEMORY_NOOP, ORDERED}},
      {OP_thread_create, {FLUXION, MEMORY, UNORDERED, THREADS}},
      {OP_thread_destroy, {FLUXION, MEMORY, ORDERED, THREADS}},
      {OP_sink, {FLUXION, DEBUG, UNUSED}},
      {OP_rho, {FLUXION, RHO, STEERING}},
      {OP_phi, {FLUXION, PHI, STEERING}},
      {OP_hack_inst, {FLUXION, MISC}},
      {OP_cwa, {FLUXION, WAVE_ADVANCE, CANONICAL_WAVE_ADVANCE, MEMORY, TAG}},
      {OP_cnst, {FLUXION, INTEGER, CONSTANT}},
      {OP_isret, {FLUXION, STEERING, INDIRECT_SEND}},
      {OP_fanout, {FLUXION, FAN_OUT, MISC}},
      {OP_func_start, {FLUXION, INDIRECT_RECEIVE}},
      {OP_tc, {FLUXION, THREAD_COORDINATE}},
      {OP_src, {FLUXION, MISC, UNUSED}},
  };
  for (const auto& [op, list] : lists) EXPECT_EQ(t.classes[op], list) << FxOpCodeName[op];
  // Opcodes from itoft to cvttq_svid, 273 to 328, all share one list.
  for (uint32_t n = OP_itoft; n <= OP_cvttq_svid; ++n)
    EXPECT_EQ(t.classes[n], (L{ALPHA, FLOAT, CONDITIONAL_MOVE})) << FxOpCodeName[n];
  // Each opcode 0 to 644 has at least one class, all ids lie in 1 to 38, and osprey uses no token
  // id and no RHO_FOLDED.
  for (uint32_t n = 0; n <= 644; ++n) {
    EXPECT_FALSE(t.classes[n].empty()) << n;
    for (uint32_t id : t.classes[n]) {
      EXPECT_TRUE(id >= 1 && id <= 38) << n;
      EXPECT_TRUE(id != TOKEN && id != TOKEN_LOAD && id != TOKEN_STORE && id != RHO_FOLDED) << n;
    }
  }
  // Ids 0 and 39 lie outside the enum and hold empty names.
  EXPECT_EQ(t.classNames[0], "");
  EXPECT_EQ(t.classNames[1], "ALPHA");
  EXPECT_EQ(t.classNames[17], "TOKEN");
  EXPECT_EQ(t.classNames[23], "TOKEN_LOAD");
  EXPECT_EQ(t.classNames[24], "TOKEN_STORE");
  EXPECT_EQ(t.classNames[32], "CONDITIONAL_MOVE");
  EXPECT_EQ(t.classNames[38], "UNUSED");
  EXPECT_EQ(t.classNames[39], "");
}

TEST_F(IsaTablesTest, GliderAddsTheTokenRows) {
  Tables osprey = Fill(Flavour::OSPREY);
  Tables glider = Fill(Flavour::GLIDER);
  // Glider adds 16 token opcodes at 645 to 660, so the maps hold 661 entries, the markers move to
  // 661 and 662, and the null end moves to 663.
  EXPECT_EQ(glider.nameToOpcode.size(), 661u);
  EXPECT_EQ(glider.opcodeToName.size(), 661u);
  EXPECT_EQ(glider.classes.size(), 663u);
  EXPECT_EQ(FxOpCodeCount(), 663u);
  EXPECT_EQ(FxLastOpCode(), 660u);
  EXPECT_STREQ(FxOpCodeName[661], "alpha_op");
  EXPECT_STREQ(FxOpCodeName[662], "function_call");
  EXPECT_EQ(FxOpCodeName[663], nullptr);
  EXPECT_TRUE(glider.classes[661].empty());
  EXPECT_TRUE(glider.classes[662].empty());
  EXPECT_EQ(glider.opcodeToName.count(FxOpCode(661)), 0u);

  typedef std::vector<uint32_t> L;
  // Token forms list TOKEN and TOKEN_LOAD or TOKEN_STORE where the ordered forms list ORDERED and
  // ORDERED_LOAD or ORDERED_STORE.
  const L intLoad{ALPHA, INTEGER, LOAD, MEMORY, TOKEN, TOKEN_LOAD}, intStore{ALPHA, INTEGER, STORE, MEMORY, TOKEN, TOKEN_STORE};
  const L fpLoad{ALPHA, FLOAT, LOAD, MEMORY, TOKEN, TOKEN_LOAD}, fpStore{ALPHA, FLOAT, STORE, MEMORY, TOKEN, TOKEN_STORE};
  const std::tuple<const char*, uint32_t, L> rows[] = {
      {"ldbu_TOK", 645, intLoad},  {"ldwu_TOK", 646, intLoad}, {"ldl_TOK", 647, intLoad},
      {"ldl_l_TOK", 648, intLoad}, {"ldq_TOK", 649, intLoad},  {"ldq_l_TOK", 650, intLoad},
      {"ldq_u_TOK", 651, intLoad}, {"stb_TOK", 652, intStore}, {"stw_TOK", 653, intStore},
      {"stl_TOK", 654, intStore},  {"stq_TOK", 655, intStore}, {"stq_u_TOK", 656, intStore},
      {"lds_TOK", 657, fpLoad},    {"ldt_TOK", 658, fpLoad},   {"sts_TOK", 659, fpStore},
      {"stt_TOK", 660, fpStore},
  };
  for (const auto& [name, number, list] : rows) {
    EXPECT_EQ(uint32_t(glider.nameToOpcode[name]), number) << name;
    EXPECT_EQ(glider.opcodeToName[FxOpCode(number)], name);
    EXPECT_STREQ(FxOpCodeName[number], name);
    EXPECT_EQ(glider.classes[number], list) << name;
    // Each token opcode parallels the unordered opcode 69 below it.
    std::string twin = name;
    // Swapping the four-character _TOK suffix for _U gives the twin: ldbu_TOK 645 pairs with
    // ldbu_U 576 = 645-69.
    twin.replace(twin.size() - 4, 4, "_U");
    EXPECT_EQ(uint32_t(glider.nameToOpcode[twin]), number - 69) << name;
  }
  // Rows 0..644 are the same in both programs, down to the order of the ids.
  for (uint32_t n = 0; n <= 644; ++n) {
    EXPECT_EQ(glider.opcodeToName[FxOpCode(n)], osprey.opcodeToName[FxOpCode(n)]);
    EXPECT_EQ(glider.classes[n], osprey.classes[n]) << n;
  }
  // Class names are compared up to osprey's 647 entries.
  for (uint32_t id = 0; id < 647; ++id) EXPECT_EQ(glider.classNames[id], osprey.classNames[id]);

  // Switching back restores osprey's markers.
  Fill(Flavour::OSPREY);
  EXPECT_STREQ(FxOpCodeName[645], "alpha_op");
  EXPECT_EQ(FxOpCodeName[647], nullptr);
  // FxOpCodeName is rewritten on each fill, so glider's marker slot 661 is null again under
  // osprey.
  EXPECT_EQ(FxOpCodeName[661], nullptr);
}

TEST_F(IsaTablesTest, FactoryClassesAndPorts) {
  // The class each opcode is built as, and its ports (explicit+automatic in /
  // explicit+automatic out).
  std::map<uint32_t, std::string> classOf;
  // Expands both definition files, osprey's opcodes then the token opcodes, into number and
  // factory-class pairs: 645+16 = 661.
  static const std::pair<uint32_t, const char*> generated[] = {
#define FX_OPCODE(number, name, className) {number, #className},
#include "Trellis/Isa/FxOpCodes.def"
#include "Trellis/Isa/FxTokenOpCodes.def"
#undef FX_OPCODE
  };
  for (const auto& [number, className] : generated) classOf[number] = className;
  EXPECT_EQ(classOf.size(), 661u);
  const std::pair<uint32_t, const char*> classes[] = {
      {OP_addl_v, "_addl"},         {OP_cmplt_su, "_cmptlt"},    {OP_cmptle_su_I, "_cmptle_I"},
      {OP_adds_suim_I, "_addt_I"},  {OP_sqrtf_s_I, "_opsqrt_I"}, {OP_ldq_l_U, "_ldq_U"},
      {OP_hack_inst, "_nop"},       {OP_jsr_coroutine, "_jmp"},  {OP_cvtql_sv, "_cvtql"},
      {OP_AddI, "_AddI"},           {OP_src, "_src"},            {OP_ldl_l_TOK, "_ldl_TOK"},
  };
  // Several opcodes are built by another opcode's class, e.g. addl_v by _addl and jsr_coroutine by
  // _jmp.
  for (const auto& [op, cls] : classes) EXPECT_EQ(classOf[op], cls) << FxOpCodeName[op];

  struct P {
    uint32_t op;
    bool glider;
    uint32_t in, autoIn, out, autoOut;
  };
  // The last Ports argument picks the count: 0 explicit inputs, 1 automatic inputs, 2 explicit
  // outputs, 3 automatic outputs. Some counts depend on the flavour: sextb and sqrtt_c take 2
  // explicit inputs in osprey but 1 in glider, and stq_TOK takes one more explicit input than
  // stq_U.
  const P ports[] = {
      {OP_Add, false, 2, 0, 1, 0},  {OP_addl_I, false, 1, 0, 1, 0}, {OP_cmoveq, false, 3, 0, 1, 0},
      {OP_ldq, false, 1, 1, 1, 1},  {OP_stq, false, 2, 0, 0, 2},    {OP_stq_U, false, 2, 1, 1, 1},
      {OP_jsr, false, 1, 0, 2, 0},  {OP_src, false, 0, 0, 1, 0},    {OP_ir, false, 0, 1, 1, 0},
      {OP_sink, false, 1, 0, 0, 0}, {OP_isret, false, 2, 0, 0, 1},  {OP_cas, false, 3, 1, 1, 1},
      {OP_sextb, false, 2, 0, 1, 0}, {OP_sextb, true, 1, 0, 1, 0},  {OP_sqrtt_c, true, 1, 0, 1, 0},
      {OP_sqrtt_c, false, 2, 0, 1, 0}, {OP_ldq_TOK, true, 2, 1, 1, 1}, {OP_stq_TOK, true, 3, 1, 1, 1},
  };
  for (const P& p : ports) {
    EXPECT_EQ(IsaTables::Ports(p.op, p.glider, 0), p.in) << FxOpCodeName[p.op];
    EXPECT_EQ(IsaTables::Ports(p.op, p.glider, 1), p.autoIn) << FxOpCodeName[p.op];
    EXPECT_EQ(IsaTables::Ports(p.op, p.glider, 2), p.out) << FxOpCodeName[p.op];
    EXPECT_EQ(IsaTables::Ports(p.op, p.glider, 3), p.autoOut) << FxOpCodeName[p.op];
  }
}

// The order the name map is built in: every row once, by name as strcmp
// orders names, equal names by number; the map it gives in each flavour is
// the one made by assigning every name of the flavour in number order.
TEST_F(IsaTablesTest, RowsByNameOrdersEveryRowOnce) {
  // The order must be a permutation of 0 to RowCount-1: each index in range and seen once.
  const uint16_t* order = IsaTables::RowsByName();
  std::vector<bool> seen(IsaTables::RowCount, false);
  for (uint32_t k = 0; k < IsaTables::RowCount; ++k) {
    ASSERT_LT(order[k], IsaTables::RowCount) << k;
    EXPECT_FALSE(seen[order[k]]) << order[k];
    seen[order[k]] = true;
    if (k == 0) continue;
    const int c = std::strcmp(IsaTables::Row(order[k - 1]).name, IsaTables::Row(order[k]).name);
    // Equal names may occur; they must sort by row number.
    EXPECT_TRUE(c < 0 || (c == 0 && order[k - 1] < order[k])) << k;
  }
  for (Flavour::Kind kind : {Flavour::OSPREY, Flavour::GLIDER}) {
    Tables t = Fill(kind);
    std::map<std::string, FxOpCode> assigned;
    // Later rows overwrite earlier ones, so a repeated name maps to its highest number up to
    // FxLastOpCode; the filled map must match this.
    for (uint32_t n = 0; n <= FxLastOpCode(); ++n) assigned[IsaTables::Row(n).name] = FxOpCode(n);
    EXPECT_EQ(t.nameToOpcode, assigned);
  }
}

TEST_F(IsaTablesTest, LookupCoversBothPrograms) {
  // Lookup matches case exactly, returns -1 for unknown names and for marker names, and finds
  // glider token rows although this test fills no flavour.
  EXPECT_EQ(IsaTables::Lookup("addl"), 0);
  EXPECT_EQ(IsaTables::Lookup("stt_TOK"), 660);
  EXPECT_EQ(IsaTables::Lookup("ADDL"), -1);
  EXPECT_EQ(IsaTables::Lookup("alpha_op"), -1);
}

}  // namespace
