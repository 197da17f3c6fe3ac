// Every integer and floating-point operate opcode: the class it is built as,
// its ports and invocation sets, and its results. The Alpha-derived opcodes
// are checked against the Alpha oracle (qemu-alpha) on every oracle operand,
// their literal forms with the oracle's operand b as the immediate; the
// opcodes where the machine deliberately differs from the architecture are
// checked against worked examples (OpExamplesTest.cpp).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Trellis/Dataflow/InstructionFactory.h"
#include "Trellis/Isa/IsaTables.h"
#include "Util/Flavour.h"
#include "tests/Ops/OpTableExpectations.h"
#include "tests/Ops/OpTestSupport.h"
#include "tests/Ops/OracleData.h"

namespace {

class OpsTable : public ::testing::Test {
 protected:
  void SetUp() override { Flavour::Set(Flavour::OSPREY); }
  void TearDown() override { Flavour::Set(Flavour::OSPREY); }
};

// The opcodes that these families serve.
bool InFamilies(uint32_t op) {
  return op <= 72 || (op >= 101 && op <= 268) || (op >= 273 && op <= 328) ||
         (op >= 335 && op <= 575) || (op >= 592 && op <= 609);
}

TEST_F(OpsTable, TheRowsCoverEveryOpcodeOfTheFamiliesOnce) {
  std::map<uint32_t, int> seen;
  for (const OpGroup& g : OpGroups())
    for (uint32_t op = g.first; op <= g.last; ++op) ++seen[op];
  for (uint32_t op = 0; op <= 700; ++op) {
    if (InFamilies(op)) {
      EXPECT_EQ(seen[op], 1) << "opcode " << op;
    } else {
      EXPECT_EQ(seen.count(op), 0u) << "opcode " << op;
    }
  }
}

void CheckDeclaration(const OpGroup& g, uint32_t op, bool glider) {
  SCOPED_TRACE("opcode " + std::to_string(op) + " " + g.className + (glider ? " (glider)" : " (osprey)"));
  auto inst = BuildOp(op, 0);
  ASSERT_TRUE(inst) << "no class";
  EXPECT_EQ(ClassNameOf(*inst), g.className);
  EXPECT_STREQ(InstructionFactory::ClassName(op), g.className.c_str());
  EXPECT_EQ(inst->opcode, op);
  const ShapeInfo& s = Info(EffectiveShape(g.shape, glider));
  EXPECT_EQ(inst->inputCount, s.inputs);
  EXPECT_EQ(inst->autoInputCount, 0u);
  EXPECT_EQ(inst->outputCount, 1u);
  EXPECT_EQ(inst->autoOutputCount, 0u);
  // The instruction-set tables give the same port counts.
  EXPECT_EQ(IsaTables::Ports(op, glider, 0), s.inputs);
  EXPECT_EQ(IsaTables::Ports(op, glider, 1), 0u);
  EXPECT_EQ(IsaTables::Ports(op, glider, 2), 1u);
  EXPECT_EQ(IsaTables::Ports(op, glider, 3), 0u);
  // The factory appended one port state per port.
  EXPECT_EQ(inst->inputs.size(), s.inputs);
  EXPECT_EQ(inst->outputs.size(), 1u);
  ASSERT_EQ(inst->invocationSets.size(), 3u);
  std::vector<uint32_t> ins;
  for (unsigned p = 0; p < s.inputs; ++p) ins.push_back(p);
  EXPECT_EQ(inst->invocationSets[0].inputs, ins);
  EXPECT_EQ(inst->invocationSets[0].outputs, std::vector<uint32_t>{0});
  EXPECT_EQ(inst->invocationSets[0].dstType, Instruction::InvocationSet::Data);
  for (unsigned set = 1; set < 3; ++set) {
    EXPECT_TRUE(inst->invocationSets[set].inputs.empty());
    EXPECT_TRUE(inst->invocationSets[set].outputs.empty());
    EXPECT_EQ(inst->invocationSets[set].dstType, Instruction::InvocationSet::None);
  }
  // The native operations are the only ones that are not Alpha-derived.
  EXPECT_EQ(inst->IsA(1), op < 592);
  EXPECT_TRUE(inst->IsA(0));
  EXPECT_EQ(inst->Class(), op < 592 ? 1u : 0u);
}

TEST_F(OpsTable, EveryOpcodeDeclaresItsClassPortsAndSets) {
  for (const OpGroup& g : OpGroups())
    for (uint32_t op = g.first; op <= g.last; ++op) CheckDeclaration(g, op, false);
}

TEST_F(OpsTable, GliderDeclaresTheOneInputSignExtensionsAndSquareRoot) {
  Flavour::Set(Flavour::GLIDER);
  for (const OpGroup& g : OpGroups())
    for (uint32_t op = g.first; op <= g.last; ++op) CheckDeclaration(g, op, true);
}

TEST_F(OpsTable, SetsOneAndTwoProduceNothing) {
  for (const OpGroup& g : OpGroups()) {
    auto inst = BuildOp(g.first, 1);
    ASSERT_TRUE(inst) << g.first;
    for (unsigned set = 1; set < 3; ++set)
      EXPECT_EQ(FireOp(*inst, set, {1, 2, 3}).filledSlots, 0) << g.className << " set " << set;
  }
}

// Fires opcode op on the operands of one case and checks the one result.
// Returns false (after reporting) when the result is wrong.
bool CheckCase(const OpGroup& g, uint32_t op, bool glider, uint64_t a, uint64_t b, uint64_t c,
               uint64_t expected, bool anyNaN, const char* source) {
  const Shape shape = EffectiveShape(g.shape, glider);
  const OperandPlan plan = PlanOperands(shape, a, b, c);
  auto inst = BuildOp(op, plan.immediate);
  if (!inst) {
    ADD_FAILURE() << "no class for opcode " << op;
    return false;
  }
  const Firing f = FireOp(*inst, 0, plan.ports);
  const bool valueOk = f.value == expected || (anyNaN && IsNaNPattern(f.value) && IsNaNPattern(expected));
  if (f.resultIsData && f.tagIsIn0s && f.filledSlots == 1 && valueOk) return true;
  ADD_FAILURE() << g.className << " (opcode " << op << (glider ? ", glider" : "") << ") " << std::hex
                << "a=0x" << a << " b=0x" << b << " c=0x" << c << ": got 0x" << f.value << ", " << source
                << " gives 0x" << expected << std::dec << (f.resultIsData ? "" : " [no data token on out0]")
                << (f.tagIsIn0s ? "" : " [tag not in0's]") << " [" << f.filledSlots << " slots filled]";
  return false;
}

void CompareWithOracle(bool glider) {
  std::string error;
  const auto& cases = OracleCases(&error);
  ASSERT_EQ(error, "");
  for (const OpGroup& g : OpGroups()) {
    if (!g.oracle) continue;
    auto it = cases.find(g.oracle);
    ASSERT_NE(it, cases.end()) << "the oracle has no " << g.oracle;
    ASSERT_GT(it->second.size(), 100u) << g.oracle;
    const bool anyNaN = AnyNaNResult(g.oracle);
    for (uint32_t op = g.first; op <= g.last; ++op) {
      int failures = 0;
      for (const OracleCase& k : it->second)
        if (!CheckCase(g, op, glider, k.a, k.b, k.c, k.result, anyNaN, "the Alpha") && ++failures == 3) break;
    }
  }
}

TEST_F(OpsTable, AlphaDerivedOpcodesMatchTheAlphaOracle) { CompareWithOracle(false); }

TEST_F(OpsTable, AlphaDerivedOpcodesMatchTheAlphaOracleInGlider) {
  Flavour::Set(Flavour::GLIDER);
  CompareWithOracle(true);
}

// The native operations against their definition, on the integer oracle's
// operand pairs.
TEST_F(OpsTable, NativeOpcodesComputeTheirDefinition) {
  std::string error;
  const auto& cases = OracleCases(&error);
  ASSERT_EQ(error, "");
  const auto& pairs = cases.at("addq");
  for (const OpGroup& g : OpGroups()) {
    if (!g.reference) continue;
    for (const OracleCase& k : pairs)
      if (!CheckCase(g, g.first, false, k.a, k.b, 0, g.reference(k.a, k.b), false, "the definition")) break;
  }
}

}  // namespace
