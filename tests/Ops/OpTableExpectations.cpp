/*
 * Builds and serves the expected table of operate opcodes: BuildGroups fills a list of OpGroup
 * ranges, and OpGroups keeps it after the first call. GroupOf and GroupsOfClass scan that list.
 * Info, EffectiveShape and PlanOperands turn a group's shape into an input count and into the
 * ports and immediate that receive a case's operands a, b and c. AnyNaNResult names the oracle
 * operations whose NaN results are compared only as NaNs.
 */
#include "tests/Ops/OpTableExpectations.h"

namespace {

// Added to a register-form range to give its literal-form range, e.g. addl at 0..1 gives _addl_I
// at 335..336.
const uint32_t kIntLiteral = 335;    // literal form of integer opcode n
// Same role for floating-point forms, e.g. addt at 101 gives its literal form at 408.
const uint32_t kFloatLiteral = 307;  // literal form of floating-point opcode n

std::vector<OpGroup> BuildGroups() {
  std::vector<OpGroup> g;
  // A register form and its literal form.
  auto pair = [&g](uint32_t first, uint32_t last, const std::string& name, Shape reg, Shape lit,
                   const char* oracle, uint32_t offset) {
    // Both forms share the oracle and leave the native reference empty; only the literal form is
    // shifted by offset and takes the "_I" suffix.
    g.push_back({first, last, "_" + name, reg, oracle, {}});
    g.push_back({first + offset, last + offset, "_" + name + "_I", lit, oracle, {}});
  };
  auto integer = [&pair](uint32_t first, uint32_t last, const std::string& name, const char* oracle) {
    pair(first, last, name, Shape::Binary, Shape::Literal, oracle, kIntLiteral);
  };

  // Integer arithmetic, compares, counts and multiplies.
  integer(0, 1, "addl", "addl");
  integer(2, 2, "s4addl", "s4addl");
  integer(3, 3, "s8addl", "s8addl");
  integer(4, 5, "addq", "addq");
  integer(6, 6, "s4addq", "s4addq");
  integer(7, 7, "s8addq", "s8addq");
  integer(8, 8, "cmpeq", "cmpeq");
  integer(9, 9, "cmple", "cmple");
  integer(10, 10, "cmplt", "cmplt");
  integer(11, 11, "cmpule", "cmpule");
  integer(12, 12, "cmpult", "cmpult");
  integer(13, 13, "ctlz", "ctlz");
  integer(14, 14, "ctpop", "ctpop");
  integer(15, 15, "cttz", "cttz");
  integer(16, 17, "mull", "mull");
  integer(18, 19, "mulq", "mulq");
  integer(20, 20, "umulh", "umulh");
  integer(21, 22, "subl", "subl");
  integer(23, 23, "s4subl", "s4subl");
  integer(24, 24, "s8subl", "s8subl");
  integer(25, 26, "subq", "subq");
  integer(27, 27, "s4subq", "s4subq");
  integer(28, 28, "s8subq", "s8subq");
  // Logical operations, conditional moves, shifts.
  integer(29, 29, "opand", "opand");
  integer(30, 30, "bis", "bis");
  integer(31, 31, "opxor", "opxor");
  integer(32, 32, "bic", "bic");
  integer(33, 33, "ornot", "ornot");
  integer(34, 34, "eqv", "eqv");
  pair(35, 35, "cmoveq", Shape::Move, Shape::MoveLiteral, "cmoveq", kIntLiteral);
  pair(36, 36, "cmovge", Shape::Move, Shape::MoveLiteral, "cmovge", kIntLiteral);
  pair(37, 37, "cmovgt", Shape::Move, Shape::MoveLiteral, "cmovgt", kIntLiteral);
  pair(38, 38, "cmovlbc", Shape::Move, Shape::MoveLiteral, "cmovlbc", kIntLiteral);
  pair(39, 39, "cmovlbs", Shape::Move, Shape::MoveLiteral, "cmovlbs", kIntLiteral);
  pair(40, 40, "cmovle", Shape::Move, Shape::MoveLiteral, "cmovle", kIntLiteral);
  pair(41, 41, "cmovlt", Shape::Move, Shape::MoveLiteral, "cmovlt", kIntLiteral);
  pair(42, 42, "cmovne", Shape::Move, Shape::MoveLiteral, "cmovne", kIntLiteral);
  integer(43, 43, "sll", "sll");
  integer(44, 44, "srl", "srl");
  integer(45, 45, "sra", "sra");
  integer(46, 46, "cmpbge", "cmpbge");
  // Byte extract, insert and mask.
  const char* bytes[] = {"extbl", "extwl", "extll", "extql", "extwh", "extlh", "extqh",
                         "insbl", "inswl", "insll", "insql", "inswh", "inslh", "insqh",
                         "mskbl", "mskwl", "mskll", "mskql", "mskwh", "msklh", "mskqh"};
  // The 21 names take opcodes 47..67 in array order, and their literal forms take 382..402.
  for (uint32_t i = 0; i < 21; ++i) integer(47 + i, 47 + i, bytes[i], bytes[i]);
  // Sign extensions, zap, architecture mask.
  pair(68, 68, "sextb", Shape::BinaryInOsprey, Shape::Literal, "sextb", kIntLiteral);
  pair(69, 69, "sextw", Shape::BinaryInOsprey, Shape::Literal, "sextw", kIntLiteral);
  integer(70, 70, "zap", "zap");
  integer(71, 71, "zapnot", "zapnot");
  // The architecture mask reports this machine's fixed extensions, not the
  // Alpha's: worked examples only.
  pair(72, 72, "amask", Shape::Unary, Shape::Literal, nullptr, kIntLiteral);

  // Floating-point operate: every qualifier variant and the S_floating forms
  // compute the binary64 operation of the T_floating form.
  auto fp = [&pair](uint32_t first, uint32_t last, const std::string& name, const char* oracle) {
    pair(first, last, name, Shape::Binary, Shape::Literal, oracle, kFloatLiteral);
  };
  // Each arithmetic group: the T form, the S form, fifteen variants of each.
  auto arithmetic = [&fp](uint32_t first, const std::string& name, const char* t, const char* s) {
    // From first = 101: addt at 101, adds at 102, T variants at 103..117, S variants at 118..132.
    // That is 32 opcodes, so the next group starts at 133. All four ranges are named "_addt",
    // whatever their oracle.
    fp(first, first, name, t);
    fp(first + 1, first + 1, name, s);
    fp(first + 2, first + 16, name, t);
    fp(first + 17, first + 31, name, s);
  };
  arithmetic(101, "addt", "addt", "adds");
  arithmetic(133, "subt", "subt", "subs");
  arithmetic(165, "mult", "mult", "muls");
  arithmetic(197, "divt", "divt", "divs");
  fp(229, 230, "cmpteq", "cmpteq");
  fp(231, 232, "cmptlt", "cmptlt");
  fp(233, 234, "cmptle", "cmptle");
  fp(235, 235, "cpys", "cpys");
  fp(236, 236, "cpysn", "cpysn");
  fp(237, 237, "cpyse", "cpyse");
  const char* moves[] = {"fcmoveq", "fcmovge", "fcmovgt", "fcmovle", "fcmovlt", "fcmovne"};
  for (uint32_t i = 0; i < 6; ++i)
    pair(238 + i, 238 + i, moves[i], Shape::Move, Shape::MoveLiteral, moves[i], kFloatLiteral);
  // The 25 square-root opcodes 244..268 put their literal forms at 551..575, which is the top of
  // the shifted block.
  pair(244, 268, "opsqrt", Shape::BinaryInOsprey, Shape::Literal, "sqrtt", kFloatLiteral);

  // Conversions: one operand. cvtql deliberately differs from the
  // architecture (bits 61..59 of its result): worked examples.
  auto conv = [&g](uint32_t first, uint32_t last, const std::string& name, const char* oracle) {
    // Conversions get no literal form, so each call adds only one group.
    g.push_back({first, last, "_" + name, Shape::Unary, oracle, {}});
  };
  conv(273, 273, "itoft", "itoft");
  conv(274, 274, "itofs", "itofs");
  conv(275, 275, "ftoit", "ftoit");
  conv(276, 276, "ftois", "ftois");
  conv(277, 284, "cvtqt", "cvtqt");
  conv(285, 292, "cvtqs", "cvtqs");
  conv(293, 308, "cvtts", "cvtts");
  // A null oracle keeps these opcodes out of the oracle comparison.
  conv(309, 311, "cvtql", nullptr);
  conv(312, 312, "cvtlq", "cvtlq");
  conv(313, 328, "cvttq", "cvttq");

  // Native integer operations: unsigned, wrapping, compares give 1 or 0.
  struct Native {
    const char* name;
    std::function<uint64_t(uint64_t, uint64_t)> f;
  };
  const Native natives[] = {
      {"Add", [](uint64_t a, uint64_t b) { return a + b; }},
      {"Sub", [](uint64_t a, uint64_t b) { return a - b; }},
      {"Mul", [](uint64_t a, uint64_t b) { return a * b; }},
      {"LT", [](uint64_t a, uint64_t b) { return uint64_t(a < b); }},
      {"GT", [](uint64_t a, uint64_t b) { return uint64_t(a > b); }},
      {"GE", [](uint64_t a, uint64_t b) { return uint64_t(a >= b); }},
      {"LE", [](uint64_t a, uint64_t b) { return uint64_t(a <= b); }},
      {"EQ", [](uint64_t a, uint64_t b) { return uint64_t(a == b); }},
      {"NE", [](uint64_t a, uint64_t b) { return uint64_t(a != b); }},
  };
  for (uint32_t i = 0; i < 9; ++i) {
    const std::string name = natives[i].name;
    // Native register forms sit at 592..600 and literal forms at 601..609, named e.g. "_Add" and
    // "_AddI". They have no oracle and are checked against the lambda instead.
    g.push_back({592 + i, 592 + i, "_" + name, Shape::Binary, nullptr, natives[i].f});
    g.push_back({601 + i, 601 + i, "_" + name + "I", Shape::Literal, nullptr, natives[i].f});
  }
  return g;
}

}  // namespace

const ShapeInfo& Info(Shape s) {
  // Input port counts per shape: two, one, three, and two for a conditional move whose b is the
  // immediate.
  static const ShapeInfo binary{2}, one{1}, move{3}, moveLiteral{2};
  switch (s) {
    case Shape::Binary:
    case Shape::BinaryInOsprey:
      return binary;
    case Shape::Literal:
    case Shape::Unary:
      return one;
    case Shape::Move:
      return move;
    case Shape::MoveLiteral:
      return moveLiteral;
  }
  // Reached only for a value outside the enumerators, which falls back to one input.
  return one;
}

Shape EffectiveShape(Shape s, bool glider) {
  // Resolves the flavour-dependent shape: one input in glider, two in osprey.
  if (s == Shape::BinaryInOsprey) return glider ? Shape::Unary : Shape::Binary;
  return s;
}

OperandPlan PlanOperands(Shape s, uint64_t a, uint64_t b, uint64_t c) {
  // Resolves with glider false, so BinaryInOsprey is planned as Binary; callers pass an already
  // resolved shape. Example: MoveLiteral with a=1, b=2, c=3 gives ports {1, 3} and immediate 2.
  switch (EffectiveShape(s, false)) {
    case Shape::Binary:
      return {{a, b}, 0};
    case Shape::Literal:
      return {{a}, b};
    case Shape::Unary:
      return {{b}, 0};
    case Shape::Move:
      return {{a, b, c}, 0};
    case Shape::MoveLiteral:
      return {{a, c}, b};
    case Shape::BinaryInOsprey:
      break;
  }
  return {{a, b}, 0};
}

const std::vector<OpGroup>& OpGroups() {
  // Built on the first call and kept for the program's lifetime, so pointers handed out by GroupOf
  // and GroupsOfClass stay valid.
  static const std::vector<OpGroup> groups = BuildGroups();
  return groups;
}

const OpGroup* GroupOf(uint32_t op) {
  // Returns the first group whose inclusive range holds op; a linear scan over all groups.
  for (const OpGroup& g : OpGroups())
    if (op >= g.first && op <= g.last) return &g;
  return nullptr;
}

std::vector<const OpGroup*> GroupsOfClass(const std::string& className) {
  std::vector<const OpGroup*> result;
  // Several groups can share a name, e.g. the four "_addt" register ranges and the four "_addt_I"
  // literal ranges.
  for (const OpGroup& g : OpGroups())
    if (g.className == className) result.push_back(&g);
  return result;
}

bool AnyNaNResult(const std::string& oracle) {
  // Any oracle name not in this list returns false, so its NaN results must match bit for bit.
  for (const char* name : {"addt", "subt", "mult", "divt", "sqrtt", "adds", "subs", "muls", "divs", "cvtts", "cvtst"})
    if (oracle == name) return true;
  return false;
}
