/*
 * Tests the text assembler for the dataflow binary format by assembling text, encoding it and
 * reading the bytes back with the simulators' own reader, then checking record fields, port lists
 * and the errors raised for bad text. Port lists are mirrored by default: an edge written on one
 * side also appears in the other side's list, and derived entries follow the written ones. The
 * "unchecked" mode writes records that break the range rules, and "mirror off" keeps the lists
 * exactly as written. Disassembly is checked to give back the exact text, or text that reassembles
 * to the same encoding.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Trellis/Isa/FluxionReadFailure.h"
#include "Trellis/Isa/InstructionFormat.h"
#include "tools/FxText/FxAssembler.h"
#include "tools/FxText/FxDisassembler.h"
#include "tests/Support/ProgramRelease.h"

namespace {

// Assembles text and reads the binary back with the simulators' reader.
EncodedProgram AssembleAndRead(const std::string& text) {
  // The bytes go through a temporary file so that the reader sees them just as it would see a file
  // on disk. The returned program holds memory from the reader, so each test hands it to a
  // ProgramRelease.
  std::string bytes = FxAssembler::Assemble(text, "t.fxs").Encode();
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  // With FluxionFailToStderr as the handler, a read failure prints its reason to standard error
  // instead of failing silently.
  SetFluxionReadFailureHandler(FluxionFailToStderr);
  EncodedProgram p;
  readEncodedProgramType(f, &p, "t.fx");
  // If the reader stops before the end, the encoding holds more bytes than the reader takes, which
  // a field-by-field comparison alone would not catch.
  EXPECT_EQ(std::fgetc(f), EOF) << "the reader left bytes unread";
  std::fclose(f);
  return p;
}

// Flattens a port's list into (instruction, port) pairs, so that EXPECT_EQ compares a whole list
// at once and prints both lists when they differ. The overload below does the same for consumer
// lists.
std::vector<std::pair<int32_t, uint32_t>> List(const _EncodedProducerList& l) {
  std::vector<std::pair<int32_t, uint32_t>> r;
  for (uint32_t i = 0; i < l.length; ++i) r.push_back({l.items[i].inst, l.items[i].type});
  return r;
}
std::vector<std::pair<int32_t, uint32_t>> List(const _EncodedConsumerList& l) {
  std::vector<std::pair<int32_t, uint32_t>> r;
  for (uint32_t i = 0; i < l.length; ++i) r.push_back({l.items[i].inst, l.items[i].type});
  return r;
}
typedef std::vector<std::pair<int32_t, uint32_t>> Ends;

// The native-entry program of the tools' documentation, in the form fxdis prints.
const char* const nativeAdd =
    "function add2 first=i0 native=1 main=1\n"
    "i0: src reg=16\n"
    "i1: src reg=17\n"
    "i2: Add i0, i1\n"
    "i3: sink i2\n"
    "i4: isret i2, i0\n";

TEST(FxAssemblerTest, NativeEntryProgramReadsBackAsWritten) {
  EncodedProgram p = AssembleAndRead(nativeAdd);
  testsupport::ProgramRelease release(&p);
  // No "version" line gives version 0.
  EXPECT_EQ(p.version, 0u);
  EXPECT_EQ(p.immRelocations.length, 0u);
  EXPECT_EQ(p.sharedArcs.length, 0u);
  EXPECT_EQ(p.externLabels.length, 0u);
  ASSERT_EQ(p.functions.length, 1u);
  const EncodedFunction& f = p.functions.items[0];
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.name.items), f.name.length), "add2");
  EXPECT_EQ(f.firstInstruction, 0);
  EXPECT_EQ(f.pc, 0u);
  EXPECT_EQ(f.stubID, 0);
  EXPECT_EQ(f.isNativeEntry, 1);
  EXPECT_EQ(f.isMain, 1);
  ASSERT_EQ(p.instructions.length, 5u);
  const EncodedInstruction* in = p.instructions.items;
  const uint32_t opcodes[] = {OP_src, OP_src, OP_Add, OP_sink, OP_isret};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(in[k].opcode, opcodes[k]);
    EXPECT_EQ(in[k].id, k);
    EXPECT_EQ(in[k].lineno, k + 2) << "line defaults to the source line";
    EXPECT_EQ(in[k].immediate, 0u);
  }
  EXPECT_EQ(in[0].regNum, 16);
  EXPECT_EQ(in[1].regNum, 17);
  // Port lists: the class's counts, consumers derived from the producers.
  EXPECT_EQ(in[0].inputs.length, 0u);
  ASSERT_EQ(in[0].outputs.length, 1u);
  // These entries are derived rather than written: i0 feeds input 0 of i2 ("Add i0, i1") and input
  // 1 of i4 ("isret i2, i0"). They are listed in instruction order.
  EXPECT_EQ(List(in[0].outputs.items[0]), (Ends{{2, 0}, {4, 1}}));
  EXPECT_EQ(List(in[1].outputs.items[0]), (Ends{{2, 1}}));
  ASSERT_EQ(in[2].inputs.length, 2u);
  EXPECT_EQ(List(in[2].inputs.items[0]), (Ends{{0, 0}}));
  EXPECT_EQ(List(in[2].inputs.items[1]), (Ends{{1, 0}}));
  ASSERT_EQ(in[2].outputs.length, 1u);
  // i2 feeds the only input of i3 and the first input of i4, giving {3,0} and {4,0}.
  EXPECT_EQ(List(in[2].outputs.items[0]), (Ends{{3, 0}, {4, 0}}));
  EXPECT_EQ(in[3].outputs.length, 0u);
  ASSERT_EQ(in[4].inputs.length, 2u);
  EXPECT_EQ(in[4].outputs.length, 0u);

  // fxdis prints the same text.
  EXPECT_EQ(FxDisassembler::Disassemble(FxProgram::FromEncoded(p)), nativeAdd);
}

TEST(FxAssemblerTest, EveryRecordFieldIsSettable) {
  EncodedProgram p = AssembleAndRead(
      "version 7\n"
      "function \"f\\x00g\" first=b pc=0x120000010 stub=3 localpc=0x120000020 native=0 main=2\n"
      "a: src\n"
      "b: ldq a imm=-8 reg=33 pc=0x120001230 extra=4 tadv=-1 wadv=2 stub=3 localstub=1 zerostore=1 azero=1 "
      "bzero=1 outazero=1 report=1 pinned=1 pinrow=5 pincol=6 fcall=1 link=-1,4,-2,3 laststore=9 latency=64 line=77\n");
  testsupport::ProgramRelease release(&p);
  EXPECT_EQ(p.version, 7u);
  const EncodedFunction& f = p.functions.items[0];
  // The name holds a NUL byte, so it is compared with its length of 3 instead of as a C string.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.name.items), f.name.length), std::string("f\0g", 3));
  // first=b is resolved to b's instruction index, 1.
  EXPECT_EQ(f.firstInstruction, 1);
  EXPECT_EQ(f.pc, 0x120000010u);
  EXPECT_EQ(f.stubID, 3);
  EXPECT_EQ(f.localInvocationPC, 0x120000020u);
  EXPECT_EQ(f.isMain, 2);
  const EncodedInstruction& b = p.instructions.items[1];
  EXPECT_EQ(b.opcode, uint32_t(OP_ldq));
  // imm=-8 is stored as the 64-bit two's complement of 8.
  EXPECT_EQ(b.immediate, uint64_t(-8));
  EXPECT_EQ(b.regNum, 33);
  EXPECT_EQ(b.pc, 0x120001230u);
  EXPECT_EQ(b.extraInstructions, 4);
  EXPECT_EQ(b.threadAdvanceAmount, -1);
  EXPECT_EQ(b.waveAdvanceAmount, 2);
  EXPECT_EQ(b.stubID, 3);
  EXPECT_EQ(b.isForLocalStub, 1);
  EXPECT_EQ(b.isZeroStore, 1);
  EXPECT_EQ(b.inAisZero, 1);
  EXPECT_EQ(b.inBisZero, 1);
  EXPECT_EQ(b.outAisZero, 1);
  EXPECT_EQ(b.reportValue, 1);
  EXPECT_EQ(b.isPinned, 1);
  EXPECT_EQ(b.pinRow, 5);
  EXPECT_EQ(b.pinColumn, 6);
  EXPECT_EQ(b.isForFunctionCall, 1);
  // The four numbers of link= fill, in order, epochOrderPrev, epochOrder, epochOrderNext and
  // orbitSize.
  EXPECT_EQ(b.link.epochOrderPrev, -1);
  EXPECT_EQ(b.link.epochOrder, 4);
  EXPECT_EQ(b.link.epochOrderNext, -2);
  EXPECT_EQ(b.link.orbitSize, 3u);
  EXPECT_EQ(b.link.lastStoreSequenceNumber, 9);
  // The number given as latency=64 reads back as this enum constant.
  EXPECT_EQ(b.latencyType, LATENCY_ALPHA_OPS);
  EXPECT_EQ(b.lineno, 77);
  EXPECT_EQ(b.inputs.length, 1u);   // ldq: one explicit input ...
  EXPECT_EQ(b.outputs.length, 1u);  // ... and one explicit output
}

TEST(FxAssemblerTest, ListsMirrorEachOther) {
  // Written on both sides, an edge is one entry; written on the output side
  // only, it still reaches the consumer's producer list.
  EncodedProgram p = AssembleAndRead(
      "a: src -> c.1\n"
      "b: src -> d\n"
      "c: Add b, a\n"
      "d: sink\n"
      "e: stq c, in1=b ins=2\n");
  testsupport::ProgramRelease release(&p);
  const EncodedInstruction* in = p.instructions.items;
  // "a: src -> c.1" and c's own second input "a" name the same edge, and it is listed only once.
  EXPECT_EQ(List(in[0].outputs.items[0]), (Ends{{2, 1}}));
  // "-> d" is the entry written on this side. The derived entries then follow in instruction
  // order: c's input 0 ("Add b, a") and e's input 1 (in1=b).
  EXPECT_EQ(List(in[1].outputs.items[0]), (Ends{{3, 0}, {2, 0}, {4, 1}}));  // written first, then derived
  EXPECT_EQ(List(in[2].inputs.items[1]), (Ends{{0, 0}}));
  EXPECT_EQ(List(in[3].inputs.items[0]), (Ends{{1, 0}}));
  // c's only consumer is e, through e's first input ("stq c").
  EXPECT_EQ(List(in[2].outputs.items[0]), (Ends{{4, 0}}));
  EXPECT_EQ(in[4].outputs.length, 0u);  // a store has no explicit output

  // With mirroring off, the lists are exactly what is written.
  EncodedProgram q = AssembleAndRead("mirror off\na: src -> b\nb: sink\n");
  testsupport::ProgramRelease release_q(&q);
  EXPECT_EQ(List(q.instructions.items[0].outputs.items[0]), (Ends{{1, 0}}));
  // With mirroring off, b's producer list stays empty, although a lists b as a consumer.
  EXPECT_EQ(q.instructions.items[1].inputs.items[0].length, 0u);
}

TEST(FxAssemblerTest, ErrorsNameFileAndLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"a: src\nb: ad a\n", "t.fxs:2: unknown opcode 'ad'"},
      {"a: src\nb: sink nothere\n", "t.fxs:2: undefined label 'nothere'"},
      {"a: src\nb: Add a, a, a\n", "t.fxs:2: input port 2 out of range for Add (2 inputs)"},
      {"a: src\nb: sink a.7\n", "t.fxs:2: port 7 out of range: ports are 0-3"},
      {"a: src\nb: sink a.1\n", "t.fxs:2: output 1 of instruction 0 out of range: src has 1 output"},
      {"a: src -> b.3\nb: sink\n", "t.fxs:1: input 3 of instruction 1 out of range: sink has 1 input"},
      {"a: src\nb: sink a in4=a\n", "t.fxs:2: port 4 out of range: ports are 0-3"},
      {"a: src\na: src\n", "t.fxs:2: label 'a' defined twice (first on line 1)"},
      {"a: src\nfunction f\n", "t.fxs:2: function 'f' has no instruction after it; give first="},
      {"function f pc=main\na: src\n", "t.fxs:1: pc 'main' needs an Alpha executable"},
      {"a: src reg=5000000000\n", "t.fxs:1: value 5000000000 of reg is out of range"},
      {"a: src bogus=1\n", "t.fxs:1: unknown instruction field 'bogus'"},
      {"\n\na: sink @7\n", "t.fxs:3: no instruction @7 for a producer (the program has 1)"},
      {"function \"f\n", "t.fxs:1: unterminated string"},
      {"a: src ->\n", "t.fxs:1: expected an instruction label or @number at the end of the line"},
  };
  // Each case must throw FxError; only the start of the message is compared, so the assembler may
  // add text after it.
  for (const auto& [text, message] : cases) {
    try {
      FxAssembler::Assemble(text, "t.fxs");
      ADD_FAILURE() << "no error for: " << text;
    } catch (const FxError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, std::string(message).size()), message) << text;
    }
  }
}

TEST(FxAssemblerTest, UncheckedWritesDeliberatelyBadRecords) {
  // Unchecked text accepts an opcode number with no name, an instruction reference of -3, and a
  // consumer @9 in a two-instruction program.
  EncodedProgram p = AssembleAndRead("unchecked\na: 700 @-3 -> @9.2\nb: Add a, a, a\n");
  testsupport::ProgramRelease release(&p);
  const EncodedInstruction* in = p.instructions.items;
  EXPECT_EQ(in[0].opcode, 700u);
  EXPECT_EQ(List(in[0].inputs.items[0]), (Ends{{-3, 0}}));
  // The written {9,2} comes first. It is followed by the three entries mirrored from b's three
  // inputs, which all name a, on ports 0, 1 and 2.
  EXPECT_EQ(List(in[0].outputs.items[0]), (Ends{{9, 2}, {1, 0}, {1, 1}, {1, 2}}));
  // Add takes two inputs, but in unchecked mode all three written inputs are kept.
  EXPECT_EQ(in[1].inputs.length, 3u);
}

// Texts that must come back from fxdis exactly as written.
TEST(FxAssemblerTest, DisassemblyIsTheTextItCameFrom) {
  // Each text is assembled and disassembled without encoding, so these cases check only that the
  // text form reproduces itself.
  const char* const texts[] = {
      nativeAdd,
      // Tables, quoted names, pcs and pinned fields.
      "version 2\n"
      "reloc i1 i0\n"
      "arc shared cons i1.1 prod i0\n"
      "arc \"x y\" cons prod\n"
      "extern \"lab\\x01\" imm i1 use i0 -> i1.1 use ->\n"
      "function main first=i1 pc=0x120001000 stub=4 localpc=0x120001008 main=1\n"
      "function \"\" first=i0\n"
      "i0: src\n"
      "i1: rho i0, i0 imm=-4 reg=2 pinned=1 pinrow=2 pincol=3 link=1,2,3,4 laststore=-1 latency=3\n"
      "i2: nop i1.1 tadv=-2 wadv=1 line=40\n",
      // A consumer order other than the derived one is written on the output side.
      "i0: src -> i2|i1\n"
      "i1: sink i0\n"
      "i2: sink i0\n",
      // Glider's classes for a program with a token-ordered operation.
      "i0: src\n"
      "i1: ldq_TOK i0, i0\n"
      "i2: sextb i1\n",
      // Port counts other than the class's.
      "i0: src ins=1\n"
      "i1: sink i0 outs=2\n",
  };
  for (const char* text : texts) {
    FxProgram p = FxAssembler::Assemble(text, "t.fxs");
    EXPECT_EQ(FxDisassembler::Disassemble(p), text);
  }
}

TEST(FxAssemblerTest, ListsThatDoNotMirrorRoundTripLiterally) {
  // "unchecked" allows opcode 999 and a.2, an output that src does not have.
  FxProgram p = FxAssembler::Assemble("unchecked\na: src\nb: sink a\nc: 999 a.2\n", "t.fxs");
  p.instructions[0].outputs[0].clear();                     // a consumer list that lost its entries
  p.instructions[1].inputs[0].push_back({0, 0});             // a producer listed twice
  p.instructions[1].outputs.push_back({{2, 0}, {2, 0}});     // outputs the class does not have
  // An id that differs from the instruction's index also has to survive the round trip.
  p.instructions[2].id = 9;
  std::string text = FxDisassembler::Disassemble(p);
  // Once the lists no longer mirror each other, the disassembler must switch mirroring off in its
  // text. Otherwise reassembling would add the derived entries back.
  EXPECT_NE(text.find("mirror off"), std::string::npos) << text;
  // The damaged lists cannot be reproduced exactly as text, so the check compares encodings: the
  // reassembled program must encode to the same bytes as the altered one.
  EXPECT_EQ(FxAssembler::Assemble(text, "fxdis").Encode(), p.Encode()) << text;
}

}  // namespace
