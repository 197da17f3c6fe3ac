#pragma once
// What every integer and floating-point operate opcode must be: the class it
// is built as, its shape (ports and set 0), and where its expected results
// come from (an Alpha oracle operation, or a definition for the native ones).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class Shape {
  Binary,          // 2+0 / 1+0, S0: in0, in1 -> Data out0; a on in0, b on in1
  Literal,         // 1+0 / 1+0, S0: in0 -> Data out0; a on in0, b is the immediate
  Unary,           // 1+0 / 1+0, S0: in0 -> Data out0; the operand (b) on in0
  Move,            // 3+0 / 1+0, S0: in0, in1, in2 -> Data out0; a, b, old
  MoveLiteral,     // 2+0 / 1+0, S0: in0, in1 -> Data out0; a, old; b is the immediate
  BinaryInOsprey,  // Binary in osprey, Unary in glider
};

struct ShapeInfo {
  unsigned inputs;
};
const ShapeInfo& Info(Shape s);
Shape EffectiveShape(Shape s, bool glider);

// The ports and immediate through which a case's operands a, b, c (Ra, Rb,
// old destination) reach an instruction of a shape.
struct OperandPlan {
  std::vector<uint64_t> ports;
  uint64_t immediate;
};
OperandPlan PlanOperands(Shape s, uint64_t a, uint64_t b, uint64_t c);

struct OpGroup {
  uint32_t first, last;  // the opcodes built as the class
  std::string className;
  Shape shape;
  const char* oracle;    // the Alpha oracle operation they compute, or null
  std::function<uint64_t(uint64_t, uint64_t)> reference;  // the native definition, or empty
};
const std::vector<OpGroup>& OpGroups();

// The group that serves opcode op (null when none).
const OpGroup* GroupOf(uint32_t op);
// The groups whose class is the named one.
std::vector<const OpGroup*> GroupsOfClass(const std::string& className);

// True for oracle operations whose NaN results may differ in payload.
bool AnyNaNResult(const std::string& oracle);
