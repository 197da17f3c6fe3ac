// The engine's floating-point and motion-video operations against the Alpha
// oracle (the operand tables run under qemu-alpha, tests/Ops/oracle): every
// case of every floating-point operation the engine implements, the
// single-precision forms and the conversions to and from single included,
// and of every motion-video row (the min/max rows in their literal form too)
// gives what the Alpha instruction gave, in both run loops; every row of each rounding
// qualifier, under the FPCR the oracle ran with (set through mt_fpcr); and
// the FPCR's exception status bits that every row of each operation and
// qualifier leaves.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/Engines/SimulatedAlpha/AlphaTestSupport.h"
#include "tests/Ops/OracleData.h"

using namespace AlphaTest;

namespace {

constexpr uint64_t FPCR_STATUS = uint64_t(0x3f) << 52;

// Where an operation's operands and result live.
enum class Form {
  Float2,     // Fc = op(Fa, Fb)
  Float1,     // Fc = op(Fb)
  Move,       // Fc = Fb when the test on Fa holds (Fc holds c before)
  IntToFloat, // Fc = op(Ra); the operand is b
  FloatToInt, // Rc = op(Fa); the operand is b
  Int2,       // Rc = op(Ra, Rb)
  Int1,       // Rc = op(Rb); the operand is b
  IntLiteral, // Rc = op(Ra, #b): the word with literal L stands at CODE + 4 L
};

struct Encoding {
  uint32_t op, function;
  Form form;
  bool anyNaN;  // NaN results may differ in payload
};

const std::map<std::string, Encoding>& Encodings() {
  static const std::map<std::string, Encoding> table = [] {
    std::map<std::string, Encoding> rows = {
      {"addt", {0x16, 0x0a0, Form::Float2, true}},   {"subt", {0x16, 0x0a1, Form::Float2, true}},
      {"mult", {0x16, 0x0a2, Form::Float2, true}},   {"divt", {0x16, 0x0a3, Form::Float2, true}},
      {"adds", {0x16, 0x080, Form::Float2, true}},   {"subs", {0x16, 0x081, Form::Float2, true}},
      {"muls", {0x16, 0x082, Form::Float2, true}},   {"divs", {0x16, 0x083, Form::Float2, true}},
      {"cmpteq", {0x16, 0x0a5, Form::Float2, false}}, {"cmptlt", {0x16, 0x0a6, Form::Float2, false}},
      {"cmptle", {0x16, 0x0a7, Form::Float2, false}}, {"cvtts", {0x16, 0x0ac, Form::Float1, true}},
      {"cvttq", {0x16, 0x52f, Form::Float1, false}}, {"cvtqs", {0x16, 0x0bc, Form::Float1, false}},
      {"cvtqt", {0x16, 0x0be, Form::Float1, false}}, {"cvtst", {0x16, 0x2ac, Form::Float1, true}},
      {"sqrtt", {0x14, 0x0ab, Form::Float1, true}},  {"itofs", {0x14, 0x004, Form::IntToFloat, false}},
      {"itoft", {0x14, 0x024, Form::IntToFloat, false}}, {"ftoit", {0x1c, 0x070, Form::FloatToInt, false}},
      {"ftois", {0x1c, 0x078, Form::FloatToInt, false}}, {"cpys", {0x17, 0x020, Form::Float2, false}},
      {"cpysn", {0x17, 0x021, Form::Float2, false}}, {"cpyse", {0x17, 0x022, Form::Float2, false}},
      {"cvtlq", {0x17, 0x010, Form::Float1, false}}, {"fcmoveq", {0x17, 0x02a, Form::Move, false}},
      {"fcmovne", {0x17, 0x02b, Form::Move, false}}, {"fcmovlt", {0x17, 0x02c, Form::Move, false}},
      {"fcmovge", {0x17, 0x02d, Form::Move, false}}, {"fcmovle", {0x17, 0x02e, Form::Move, false}},
      {"fcmovgt", {0x17, 0x02f, Form::Move, false}},
      {"mvi:minub8", {0x1c, 0x3a, Form::Int2, false}}, {"mvi:minsb8", {0x1c, 0x38, Form::Int2, false}},
      {"mvi:minuw4", {0x1c, 0x3b, Form::Int2, false}}, {"mvi:minsw4", {0x1c, 0x39, Form::Int2, false}},
      {"mvi:maxub8", {0x1c, 0x3c, Form::Int2, false}}, {"mvi:maxsb8", {0x1c, 0x3e, Form::Int2, false}},
      {"mvi:maxuw4", {0x1c, 0x3d, Form::Int2, false}}, {"mvi:maxsw4", {0x1c, 0x3f, Form::Int2, false}},
      {"mvi:perr", {0x1c, 0x31, Form::Int2, false}},   {"mvi:pklb", {0x1c, 0x37, Form::Int1, false}},
      {"mvi:pkwb", {0x1c, 0x36, Form::Int1, false}},   {"mvi:unpkbl", {0x1c, 0x35, Form::Int1, false}},
      {"mvi:unpkbw", {0x1c, 0x34, Form::Int1, false}},
    };
    // The min/max rows in their literal form too ("mvi:minub8#").
    for (const char* op : {"minub8", "minsb8", "minuw4", "minsw4", "maxub8", "maxsb8", "maxuw4", "maxsw4"}) {
      Encoding literal = rows.at(std::string("mvi:") + op);
      literal.form = Form::IntLiteral;
      rows[std::string("mvi:") + op + "#"] = literal;
    }
    return rows;
  }();
  return table;
}

// Runs one case on the machine whose code at CODE is the operation's word, or
// (withFpcr) mt_fpcr f4 and the word, f4 holding the case's FPCR (its c).
uint64_t RunCase(Machine& m, const Encoding& e, const OracleCase& k, bool withFpcr) {
  switch (e.form) {
    case Form::Float2:
    case Form::Move:
      m.F(1) = k.a;
      m.F(2) = k.b;
      m.F(3) = k.c;
      break;
    case Form::Float1:
      m.F(2) = k.b;
      m.F(3) = 0;
      break;
    case Form::IntToFloat:
      m.R(2) = k.b;
      break;
    case Form::FloatToInt:
      m.F(2) = k.b;
      break;
    case Form::Int2:
    case Form::Int1:
    case Form::IntLiteral:
      m.R(1) = k.a;
      m.R(2) = k.b;
      m.R(3) = ~k.result;
      break;
  }
  m.F(4) = k.c;
  m.cpu.ProgramCounter = CODE + (e.form == Form::IntLiteral ? 4 * k.b : 0);
  m.Step(withFpcr ? 2 : 1);
  const bool toInt = e.form == Form::FloatToInt || e.form == Form::Int2 || e.form == Form::Int1 ||
                     e.form == Form::IntLiteral;
  return toInt ? m.R(3) : m.F(3);
}

// The rows that each qualified oracle operation ("addt/c", "cvttq/d",
// "cmptun/su") stands for: the operation's rows with that rounding and every
// trapping qualifier.
struct Qualified {
  uint32_t op, base;  // base: the function without rounding and trapping bits
  Form form;
  bool anyNaN;
  std::vector<uint32_t> traps;
};
const std::vector<uint32_t> allTraps = {0x000, 0x100, 0x500, 0x700}, fromQuadTraps = {0x000, 0x700};
const std::map<std::string, Qualified>& Families() {
  static const std::map<std::string, Qualified> families = {
      {"addt", {0x16, 0x020, Form::Float2, true, allTraps}},   {"subt", {0x16, 0x021, Form::Float2, true, allTraps}},
      {"mult", {0x16, 0x022, Form::Float2, true, allTraps}},   {"divt", {0x16, 0x023, Form::Float2, true, allTraps}},
      {"adds", {0x16, 0x000, Form::Float2, true, allTraps}},   {"subs", {0x16, 0x001, Form::Float2, true, allTraps}},
      {"muls", {0x16, 0x002, Form::Float2, true, allTraps}},   {"divs", {0x16, 0x003, Form::Float2, true, allTraps}},
      {"sqrtt", {0x14, 0x02b, Form::Float1, true, allTraps}},  {"cvtts", {0x16, 0x02c, Form::Float1, true, allTraps}},
      {"cvttq", {0x16, 0x02f, Form::Float1, false, allTraps}},
      {"cvtqt", {0x16, 0x03e, Form::Float1, false, fromQuadTraps}},
      {"cvtqs", {0x16, 0x03c, Form::Float1, false, fromQuadTraps}},
      {"sqrts", {0x14, 0x00b, Form::Float1, true, allTraps}},
  };
  return families;
}
const std::pair<const char*, uint32_t> roundings[] = {{"n", 0x080}, {"c", 0x000}, {"m", 0x040}, {"d", 0x0c0}};

const std::map<std::string, std::vector<Encoding>>& QualifiedEncodings() {
  static const std::map<std::string, std::vector<Encoding>> table = [] {
    std::map<std::string, std::vector<Encoding>> rows;
    for (const auto& [name, f] : Families())
      for (const auto& [letter, bits] : roundings)
        for (uint32_t trap : f.traps) rows[name + "/" + letter].push_back({f.op, f.base | bits | trap, f.form, f.anyNaN});
    rows["cmptun/su"] = {{0x16, 0x0a4, Form::Float2, false}, {0x16, 0x5a4, Form::Float2, false}};
    return rows;
  }();
  return table;
}

// The engine's rows whose status bits an oracle status row ("addt/suc",
// "cvttq/svi", "cvtqt/m") gives: the row itself and, where it does not
// detect inexact results, the rows of the same rounding without software
// completion, whose exceptions an Alpha machine with its traps disabled
// records as the row with /S does.
std::vector<Encoding> StatusEncodings(const std::string& row) {
  const size_t slash = row.find('/');
  const std::string op = row.substr(0, slash), q = slash == std::string::npos ? "" : row.substr(slash + 1);
  const std::map<std::string, std::vector<uint32_t>> others = {
      {"cmpteq", {0x0a5, 0x5a5}}, {"cmptlt", {0x0a6, 0x5a6}}, {"cmptle", {0x0a7, 0x5a7}},
      {"cmptun", {0x0a4, 0x5a4}}, {"cvtst", {0x2ac, 0x6ac}},  {"cvtql", {0x030, 0x130, 0x530}},
  };
  std::vector<Encoding> rows;
  if (auto it = others.find(op); it != others.end()) {
    const Form form = op.rfind("cmpt", 0) == 0 ? Form::Float2 : Form::Float1;
    for (uint32_t function : it->second) rows.push_back({op == "cvtql" ? 0x17u : 0x16u, function, form, false});
    return rows;
  }
  auto family = Families().find(op);
  if (family == Families().end()) return rows;
  const Qualified& f = family->second;
  uint32_t rounding = 0x080;
  for (const auto& [letter, bits] : roundings)
    if (!q.empty() && q.back() == letter[0]) rounding = bits;
  const bool inexact = q.find('i') != std::string::npos;
  const std::vector<uint32_t> traps = inexact                      ? std::vector<uint32_t>{0x700}
                                      : f.traps == fromQuadTraps ? std::vector<uint32_t>{0x000}
                                                                 : std::vector<uint32_t>{0x000, 0x100, 0x500};
  for (uint32_t trap : traps) rows.push_back({f.op, f.base | rounding | trap, f.form, f.anyNaN});
  return rows;
}

uint32_t Word(const Encoding& e, uint32_t literal = 0) {
  switch (e.form) {
    case Form::IntToFloat: return FloatOperate(e.op, e.function, 2, 31, 3);
    case Form::FloatToInt: return Operate(e.op, e.function, 2, 31, 3);
    case Form::Int2: return Operate(e.op, e.function, 1, 2, 3);
    case Form::Int1: return Operate(e.op, e.function, 31, 2, 3);
    case Form::IntLiteral: return OperateLiteral(e.op, e.function, 1, literal, 3);
    case Form::Float1: return FloatOperate(e.op, e.function, 31, 2, 3);
    default: return FloatOperate(e.op, e.function, 1, 2, 3);
  }
}

class AlphaOracle : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Quill::AlphaProcessor::directDispatch = !GetParam(); }
  void TearDown() override { Quill::AlphaProcessor::directDispatch = true; }
};
INSTANTIATE_TEST_SUITE_P(DirectAndThroughImplementations, AlphaOracle, ::testing::Values(true, false));

// Every case of one oracle operation on one of its rows; the first five that
// differ are reported.
void ExpectTheAlphasResults(const std::string& name, const Encoding& e, const std::vector<OracleCase>& list,
                            bool withFpcr) {
  Machine m;
  if (withFpcr) {
    m.Code({FloatOperate(0x17, 0x024, 4, 4, 4), Word(e)});  // mt_fpcr f4
  } else if (e.form == Form::IntLiteral) {
    std::vector<uint32_t> words;
    for (uint32_t literal = 0; literal < 256; ++literal) words.push_back(Word(e, literal));
    m.Code(words);
  } else {
    m.Code({Word(e)});
  }
  int failures = 0;
  for (const OracleCase& k : list) {
    ASSERT_TRUE(e.form != Form::IntLiteral || k.b < 256) << name << ": a literal above 255";
    const uint64_t got = RunCase(m, e, k, withFpcr);
    if (got == k.result || (e.anyNaN && IsNaNPattern(got) && IsNaNPattern(k.result))) continue;
    ADD_FAILURE() << name << std::hex << " (function 0x" << e.function << ") a=0x" << k.a << " b=0x" << k.b
                  << " c=0x" << k.c << ": got 0x" << got << ", the Alpha gives 0x" << k.result;
    if (++failures == 5) break;
  }
  if (withFpcr) {
    EXPECT_EQ(m.cpu.FloatingPointControlRegister & ~FPCR_STATUS, list.back().c & ~FPCR_STATUS)
        << name << ": an operation sets only the FPCR's status bits";
  }
}

// Every case of one oracle status row on one of the engine's rows: mt_fpcr f4
// (the FPCR before, no status bit set), the operation, mf_fpcr f5. Both the
// FPCR that mf_fpcr reads within the run and the one the run leaves must be
// the Alpha's after the operation; the first five that differ are reported.
void ExpectTheAlphasStatus(const std::string& name, const Encoding& e, const std::vector<OracleCase>& list) {
  Machine m;
  m.Code({FloatOperate(0x17, 0x024, 4, 4, 4), Word(e), FloatOperate(0x17, 0x025, 5, 5, 5)});
  int failures = 0;
  for (const OracleCase& k : list) {
    m.F(1) = k.a;
    m.F(2) = k.b;
    m.F(3) = 0;
    m.F(4) = k.c;
    m.F(5) = 0;
    m.cpu.ProgramCounter = CODE;
    m.Step(3);
    const uint64_t left = m.cpu.FloatingPointControlRegister, read = m.F(5);
    if (left == k.result && read == k.result) continue;
    ADD_FAILURE() << name << std::hex << " (function 0x" << e.function << ") a=0x" << k.a << " b=0x" << k.b
                  << " FPCR before 0x" << k.c << ": FPCR after 0x" << left << " (mf_fpcr 0x" << read
                  << "), the Alpha's 0x" << k.result;
    if (++failures == 5) break;
  }
}

TEST_P(AlphaOracle, FloatingPointAndMotionVideoOperationsMatchTheAlpha) {
  std::string error;
  const auto& cases = OracleCases(&error);
  ASSERT_EQ(error, "");
  for (const auto& [name, e] : Encodings()) {
    auto it = cases.find(name);
    ASSERT_NE(it, cases.end()) << "the oracle has no " << name;
    ASSERT_GT(it->second.size(), e.form == Form::IntLiteral ? 20u * 5 : 100u) << name;
    ExpectTheAlphasResults(name, e, it->second, false);
  }
}

// The qualified rows run after mt_fpcr f4 with the FPCR of the case (its c).
TEST_P(AlphaOracle, EveryRoundingQualifierRowMatchesTheAlpha) {
  std::string error;
  const auto& cases = OracleCases(&error);
  ASSERT_EQ(error, "");
  for (const auto& [name, encodings] : QualifiedEncodings()) {
    auto it = cases.find(name);
    ASSERT_NE(it, cases.end()) << "the oracle has no " << name;
    ASSERT_GT(it->second.size(), 200u) << name;
    for (const Encoding& e : encodings) ExpectTheAlphasResults(name, e, it->second, true);
  }
}

// The status rows ("fpcr:addt/sui") run every qualifier row of each
// operation from clear status bits.
TEST_P(AlphaOracle, EveryQualifierRowSetsTheAlphasStatusBits) {
  std::string error;
  const auto& cases = OracleCases(&error);
  ASSERT_EQ(error, "");
  int rows = 0;
  for (const auto& [name, list] : cases) {
    if (name.rfind("fpcr:", 0) != 0) continue;
    ++rows;
    const std::vector<Encoding> encodings = StatusEncodings(name.substr(5));
    ASSERT_FALSE(encodings.empty()) << "no engine row for " << name;
    ASSERT_GT(list.size(), 20u) << name;
    for (const Encoding& e : encodings) ExpectTheAlphasStatus(name, e, list);
  }
  EXPECT_EQ(rows, 118) << "status rows in the oracle";
}

}  // namespace
