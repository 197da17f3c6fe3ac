// The value computations against the Alpha oracle: every Alpha-derived
// integer operation and every floating-point operation (single precision
// included), compare and conversion that the oracle runs gives, on each of its operands, what the
// Alpha instruction gave under qemu-alpha.
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "Trellis/Ops/FloatSemantics.h"
#include "Trellis/Ops/IntegerSemantics.h"
#include "tests/Ops/OpTableExpectations.h"
#include "tests/Ops/OracleData.h"

namespace {

namespace I = IntegerSemantics;
namespace F = FloatSemantics;
using Fn = std::function<uint64_t(uint64_t, uint64_t, uint64_t)>;

// Adapts a binary computation to the oracle's (a, b, c) shape, ignoring c.
Fn Two(uint64_t (*f)(uint64_t, uint64_t)) {
  return [f](uint64_t a, uint64_t b, uint64_t) { return f(a, b); };
}
// Single-operand computations read the oracle's b operand; a and c are ignored.
Fn One(uint64_t (*f)(uint64_t)) {
  return [f](uint64_t, uint64_t b, uint64_t) { return f(b); };
}
// A conditional move tests a and yields b when the condition holds, otherwise c, the destination's
// old value.
Fn Move(bool (*cond)(uint64_t)) {
  return [cond](uint64_t a, uint64_t b, uint64_t old) { return cond(a) ? b : old; };
}

// The table is built once. Each key must equal an oracle operation name exactly, because both
// tests look rows up by name.
const std::map<std::string, Fn>& Semantics() {
  static const std::map<std::string, Fn> table = {
      {"addl", Two(I::Addl)}, {"s4addl", Two(I::S4addl)}, {"s8addl", Two(I::S8addl)},
      {"addq", Two(I::Addq)}, {"s4addq", Two(I::S4addq)}, {"s8addq", Two(I::S8addq)},
      {"subl", Two(I::Subl)}, {"s4subl", Two(I::S4subl)}, {"s8subl", Two(I::S8subl)},
      {"subq", Two(I::Subq)}, {"s4subq", Two(I::S4subq)}, {"s8subq", Two(I::S8subq)},
      {"cmpeq", Two(I::Cmpeq)}, {"cmple", Two(I::Cmple)}, {"cmplt", Two(I::Cmplt)},
      {"cmpule", Two(I::Cmpule)}, {"cmpult", Two(I::Cmpult)},
      {"ctlz", Two(I::Ctlz)}, {"ctpop", Two(I::Ctpop)}, {"cttz", Two(I::Cttz)},
      {"mull", Two(I::Mull)}, {"mulq", Two(I::Mulq)}, {"umulh", Two(I::Umulh)},
      {"opand", Two(I::And)}, {"bis", Two(I::Bis)}, {"opxor", Two(I::Xor)},
      {"bic", Two(I::Bic)}, {"ornot", Two(I::Ornot)}, {"eqv", Two(I::Eqv)},
      {"sll", Two(I::Sll)}, {"srl", Two(I::Srl)}, {"sra", Two(I::Sra)},
      {"cmpbge", Two(I::Cmpbge)}, {"sextb", Two(I::Sextb)}, {"sextw", Two(I::Sextw)},
      {"zap", Two(I::Zap)}, {"zapnot", Two(I::Zapnot)},
      {"extbl", Two(I::Extbl)}, {"extwl", Two(I::Extwl)}, {"extll", Two(I::Extll)},
      {"extql", Two(I::Extql)}, {"extwh", Two(I::Extwh)}, {"extlh", Two(I::Extlh)},
      {"extqh", Two(I::Extqh)}, {"insbl", Two(I::Insbl)}, {"inswl", Two(I::Inswl)},
      {"insll", Two(I::Insll)}, {"insql", Two(I::Insql)}, {"inswh", Two(I::Inswh)},
      {"inslh", Two(I::Inslh)}, {"insqh", Two(I::Insqh)}, {"mskbl", Two(I::Mskbl)},
      {"mskwl", Two(I::Mskwl)}, {"mskll", Two(I::Mskll)}, {"mskql", Two(I::Mskql)},
      {"mskwh", Two(I::Mskwh)}, {"msklh", Two(I::Msklh)}, {"mskqh", Two(I::Mskqh)},
      {"cmoveq", Move(I::CondEq)}, {"cmovge", Move(I::CondGe)}, {"cmovgt", Move(I::CondGt)},
      {"cmovlbc", Move(I::CondLbc)}, {"cmovlbs", Move(I::CondLbs)}, {"cmovle", Move(I::CondLe)},
      {"cmovlt", Move(I::CondLt)}, {"cmovne", Move(I::CondNe)},
      {"addt", Two(F::Addt)}, {"subt", Two(F::Subt)}, {"mult", Two(F::Mult)}, {"divt", Two(F::Divt)},
      {"cmpteq", Two(F::Cmpteq)}, {"cmptlt", Two(F::Cmptlt)}, {"cmptle", Two(F::Cmptle)},
      {"cpys", Two(F::Cpys)}, {"cpysn", Two(F::Cpysn)}, {"cpyse", Two(F::Cpyse)},
      {"fcmoveq", Move(F::CondEq)}, {"fcmovge", Move(F::CondGe)}, {"fcmovgt", Move(F::CondGt)},
      {"fcmovle", Move(F::CondLe)}, {"fcmovlt", Move(F::CondLt)}, {"fcmovne", Move(F::CondNe)},
      {"sqrtt", Two(F::Sqrt)},
      {"itoft", One(F::Itoft)}, {"itofs", One(F::Itofs)}, {"ftoit", One(F::Ftoit)},
      {"ftois", One(F::Ftois)}, {"cvtqt", One(F::Cvtqt)}, {"cvttq", One(F::Cvttq)},
      {"cvtlq", One(F::Cvtlq)},
      {"adds", Two(F::Adds)}, {"subs", Two(F::Subs)}, {"muls", Two(F::Muls)}, {"divs", Two(F::Divs)},
      {"cvtts", One(F::Cvtts)}, {"cvtqs", One(F::Cvtqs)}, {"cvtst", One(F::Cvtst)},
  };
  return table;
}

// The arithmetic whose NaN results may differ in payload between hosts.
bool AnyNaNMatches(const std::string& name) { return AnyNaNResult(name); }

// The qualified rows ("addt/c", "cmptun/su"), the FPCR's status rows
// ("fpcr:cvtqt") and the motion-video rows ("mvi:minub8") are the Alpha
// engine's: the dataflow operations build their qualifier variants as the
// plain ones, have no unordered compare, no FPCR and no motion-video
// operations.
bool AlphaEngineRow(const std::string& name) {
  // rfind(prefix, 0) == 0 is a prefix test: "addt/c", "fpcr:cvtqt" and "mvi:minub8" are engine
  // rows, "addt" is not.
  return name.find('/') != std::string::npos || name.rfind("fpcr:", 0) == 0 || name.rfind("mvi:", 0) == 0;
}

// Checks coverage both ways: every oracle row is an engine row or has a computation, and every
// computation has oracle rows. A failed oracle run stops the test at the error assertion.
TEST(OpsSemanticsOracle, EveryOracleOperationHasItsComputation) {
  std::string error;
  const auto& cases = OracleCases(&error);
  ASSERT_EQ(error, "");
  for (const auto& [name, list] : cases) EXPECT_TRUE(AlphaEngineRow(name) || Semantics().count(name)) << name;
  for (const auto& [name, fn] : Semantics()) EXPECT_FALSE(cases.count(name) == 0) << name;
}

// Rows without a computation, the engine rows, are skipped here; the previous test accounts for
// them.
TEST(OpsSemanticsOracle, ComputationsMatchTheAlphaInstructions) {
  std::string error;
  const auto& cases = OracleCases(&error);
  ASSERT_EQ(error, "");
  for (const auto& [name, list] : cases) {
    auto it = Semantics().find(name);
    if (it == Semantics().end()) continue;
    int failures = 0;
    for (const OracleCase& c : list) {
      // Operands go in the oracle's order a, b, c, and Two, One and Move each pick the ones they
      // need.
      const uint64_t got = it->second(c.a, c.b, c.c);
      if (got == c.result) continue;
      // A NaN mismatch is forgiven only for operations that AnyNaNResult accepts, and only when
      // both results are NaN patterns.
      if (AnyNaNMatches(name) && IsNaNPattern(got) && IsNaNPattern(c.result)) continue;
      ADD_FAILURE() << name << std::hex << " a=0x" << c.a << " b=0x" << c.b << " c=0x" << c.c
                    << ": got 0x" << got << ", the Alpha gives 0x" << c.result;
      // At most five failures are reported per operation; the rest of that operation's cases are
      // skipped.
      if (++failures == 5) break;
    }
  }
}

}  // namespace
