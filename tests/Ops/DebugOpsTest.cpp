// The debug output classes: print and print1 on the out channel, sink and
// probe on standard output whatever the channels do.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "Core/TheSimulator.h"
#include "Trellis/Isa/FxOpCode.h"
#include "Trellis/Isa/IsaTables.h"
#include "Trellis/Ops/DebugOps.h"
#include "tests/Ops/ControlTestSupport.h"
#include "tests/Ops/OpTestSupport.h"

using namespace ControlTest;

namespace {

// print takes two inputs and the other three take one. Only probe has an output. The counts are
// also checked against the OSPREY tables (glider false).
TEST(DebugOps, DeclareTheirPortsAndSet) {
  struct Row {
    uint32_t op;
    const char* cls;
    unsigned inputs, outputs;
  };
  for (const Row& r : {Row{OP_print, "_print", 2, 0}, Row{OP_print1, "_print1", 1, 0}, Row{OP_sink, "_sink", 1, 0},
                       Row{OP_probe, "_probe", 1, 1}}) {
    auto inst = Build(r.op);
    ASSERT_TRUE(inst);
    EXPECT_EQ(ClassNameOf(*inst), r.cls);
    EXPECT_EQ(inst->inputCount, r.inputs);
    EXPECT_EQ(inst->outputCount, r.outputs);
    EXPECT_EQ(inst->autoInputCount + inst->autoOutputCount, 0u);
    EXPECT_EQ(IsaTables::Ports(r.op, false, 0), r.inputs);
    EXPECT_EQ(IsaTables::Ports(r.op, false, 2), r.outputs);
    EXPECT_EQ(inst->invocationSets[0].inputs.size(), r.inputs);
    EXPECT_EQ(inst->invocationSets[0].outputs.size(), r.outputs);
    EXPECT_EQ(inst->invocationSets[0].dstType,
              r.outputs ? Instruction::InvocationSet::Data : Instruction::InvocationSet::None);
  }
}

// Token(5, 2, 0, 0) prints as <0:0:2>, so the tag is shown as asid:thread:wave. The value follows
// both as a signed decimal and in hex, so ~0 appears as -1 and 0xffffffffffffffff.
TEST(DebugOps, PrintWritesBothTokensOnTheOutChannel) {
  auto print = Build(OP_print, [](_ENCODED_INSTRUCTION& r) { r.lineno = 12; });
  Instruction::OutputSet out;
  std::string printed;
  // The out channel is captured outside and standard output inside, which shows the line goes only
  // to the channel.
  const std::string channel = CaptureOutChannel(
      [&] { printed = CaptureStdout([&] { out = Fire(*print, {{0, Token(5, 2, 0, 0)}, {1, Token(~0ull, 2, 0, 0)}}); }); });
  EXPECT_EQ(channel,
            "inst@(lineno=12) arg0=Data <0:0:2>:5 0x5, arg1=Data <0:0:2>:-1 0xffffffffffffffff\n");
  EXPECT_EQ(printed, "");
  EXPECT_EQ(FilledSlots(out), 0);
}

// The test requires that no simulator exists, and then the cycle printed is 0. A negative lineno
// is printed with its sign.
TEST(DebugOps, Print1AddsTheCurrentCycle) {
  ASSERT_EQ(Osprey::theSimulator, nullptr);
  auto print1 = Build(OP_print1, [](_ENCODED_INSTRUCTION& r) { r.lineno = -3; });
  const std::string channel = CaptureOutChannel([&] { Fire(*print1, {{0, Token(9, 1, 4, 2)}}); });
  EXPECT_EQ(channel, "inst@(lineno=-3) arg0=Data <2:4:1>:9 0x9 cycle=0\n");
}

// print and print1 are fired as well, but with the out channel silenced they add nothing. Standard
// output then holds only the sink line and the probe line, in firing order.
TEST(DebugOps, SinkAndProbeWriteOnStandardOutputEvenWithTheOutChannelSilenced) {
  auto print = Build(OP_print);
  auto print1 = Build(OP_print1);
  auto sink = Build(OP_sink, [](_ENCODED_INSTRUCTION& r) { r.regNum = 9; });
  auto probe = Build(OP_probe, [](_ENCODED_INSTRUCTION& r) { r.regNum = 4; });
  const auto t = Token(0x10, 6, 1, 0);
  Instruction::OutputSet sinkOut, probeOut;
  std::string printed;
  WithOutChannelSilenced([&] {
    printed = CaptureStdout([&] {
      Fire(*print, {{0, t}, {1, t}});
      Fire(*print1, {{0, t}});
      sinkOut = Fire(*sink, {{0, t}});
      probeOut = Fire(*probe, {{0, t}});
    });
  });
  // The sink's line names its own register, never anything of the token.
  EXPECT_EQ(printed, "(reg 9) Receives Data <0:1:6>:16 0x10\npasses Data <0:1:6>:16 0x10\n");
  EXPECT_EQ(FilledSlots(sinkOut), 0);
  ASSERT_EQ(FilledSlots(probeOut), 1);
  const TrellisDataValue* d = DataIn(probeOut, 0);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->value, 0x10u);
  EXPECT_TRUE(SameTag(d->tag, t->tag));
  // The probe's output has the same value and tag as its input but is a different token object.
  EXPECT_NE(d, t.get());
}

}  // namespace
