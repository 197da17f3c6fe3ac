/*
 * Checks the Fluxion binary reader against files built byte by byte: a small program whose every
 * field is read back, the size of one instruction record and where reading stops, big-endian
 * scalars, and a set of malformed files that must end the process with status 1 and a located
 * message. Bytes and Instruction write the big-endian layout the reader expects. FileOf turns
 * those bytes into a rewound temporary file. Read installs the stderr failure handler before
 * parsing, so a bad file prints and exits. The last test clears that handler to show the crash
 * path instead.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Trellis/Isa/FluxionReadFailure.h"
#include "Trellis/Isa/InstructionFormat.h"
#include "tests/Support/ProgramRelease.h"

namespace {

// A Fluxion binary built by hand, field by field, big-endian.
class Bytes {
 public:
  // Appends v as four bytes, most significant first.
  Bytes& U32(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(char(v >> s));
    return *this;
  }
  // High word first, so 64-bit values are big-endian as well.
  Bytes& U64(uint64_t v) { return U32(uint32_t(v >> 32)).U32(uint32_t(v)); }
  Bytes& Raw(const std::string& s) {
    b += s;
    return *this;
  }
  std::string b;
};

// One instruction record: opcode, id, pc, immediate, the sixteen 32-bit
// fields (value base+k), the link, latency, then the given port lists.
void Instruction(Bytes& f, uint32_t opcode, int32_t id, const std::vector<std::vector<std::pair<int32_t, uint32_t>>>& ins,
                 const std::vector<std::vector<std::pair<int32_t, uint32_t>>>& outs, int32_t base = 100) {
  // pc and immediate derive from id, e.g. id 1 gives pc 0x120001001 and immediate ~0-1. The fixed
  // part of a record is 4+4+8+8+16·4+6·4 = 112 bytes.
  f.U32(opcode).U32(uint32_t(id)).U64(0x120001000ull + id).U64(~0ull - id);
  for (int k = 0; k < 16; ++k) f.U32(uint32_t(base + k));
  // Link words epochOrderPrev -1, epochOrder 7, epochOrderNext 8, orbitSize 3 and
  // lastStoreSequenceNumber -2, then the latency type, as ReadsEveryField checks them.
  f.U32(uint32_t(-1)).U32(7).U32(8).U32(3).U32(uint32_t(-2)).U32(LATENCY_BRANCHES);
  // Inputs, then outputs: each starts with a list count, and each list with an entry count
  // followed by (instruction, port) pairs.
  for (const auto* lists : {&ins, &outs}) {
    f.U32(uint32_t(lists->size()));
    for (const auto& l : *lists) {
      f.U32(uint32_t(l.size()));
      for (const auto& [inst, port] : l) f.U32(uint32_t(inst)).U32(port);
    }
  }
}

// version 3; relocations {2}; one shared arc; one external label; one
// function; instructions: 0 src -> 1.0, 1 sink <- 0.0.
std::string SmallProgram() {
  Bytes f;
  // Sections in file order: version, relocation table, shared-arc table, extern-label table,
  // function table, then the instruction count and records.
  f.U32(3);
  f.U32(1).U32(2);
  f.U32(1).U32(3).Raw("arc").U32(1).U32(1).U32(0).U32(0);  // consumers {1.0}, no producers
  // One extern label with an empty name, one immediate use and one arc use whose producer 0.0 is
  // written before its consumer 1.1.
  f.U32(1).U32(0).U32(1).U32(0).U32(1).U32(1).U32(0).U32(0).U32(1).U32(1).U32(1);
  // The name is four bytes with a zero byte inside; its length word, not a terminator, ends it.
  f.U32(1).U32(0).U64(0x120000500ull).U32(0).U64(0x120000600ull).U32(1).U32(1).U32(4).Raw(std::string("ma\0n", 4));
  f.U32(2);
  // Record 0 sends its output port 0 to instruction 1; record 1 lists the same arc from its input
  // side and carries fields 200 to 215.
  Instruction(f, 644, 0, {}, {{{1, 0}}});
  Instruction(f, 619, 1, {{{0, 0}}}, {}, 200);
  return f.b;
}

FILE* FileOf(const std::string& bytes) {
  FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // The write leaves the position at the end, so the file is rewound for the reader to start at
  // byte 0.
  std::rewind(f);
  return f;
}

EncodedProgram Read(const std::string& bytes, const char* path = nullptr) {
  // With this handler a read failure prints to stderr and exits with status 1, which the death
  // tests below rely on when they run Read in a child process.
  SetFluxionReadFailureHandler(FluxionFailToStderr);
  FILE* f = path != nullptr ? std::fopen(path, "rb") : FileOf(bytes);
  EXPECT_NE(f, nullptr);
  EncodedProgram p;
  // The name given here begins every failure message, as the BadFiles patterns show.
  readEncodedProgramType(f, &p, "test.fx");
  std::fclose(f);
  return p;
}

TEST(InstructionFormatTest, ReadsEveryField) {
  EncodedProgram p = Read(SmallProgram());
  testsupport::ProgramRelease release(&p);
  EXPECT_EQ(p.version, 3u);
  ASSERT_EQ(p.immRelocations.length, 1u);
  EXPECT_EQ(p.immRelocations.items[0], 2);
  ASSERT_EQ(p.sharedArcs.length, 1u);
  const EncodedSharedArcTableEntry& arc = p.sharedArcs.items[0];
  EXPECT_EQ(std::string(reinterpret_cast<char*>(arc.name.items), arc.name.length), "arc");
  ASSERT_EQ(arc.consumers.length, 1u);
  EXPECT_EQ(arc.consumers.items[0].inst, 1);
  EXPECT_EQ(arc.producers.length, 0u);
  // An empty list reads back with length 0 and a null items pointer.
  EXPECT_EQ(arc.producers.items, nullptr);
  ASSERT_EQ(p.externLabels.length, 1u);
  const EncodedExternLabelTableEntry& x = p.externLabels.items[0];
  EXPECT_EQ(x.label.length, 0u);
  EXPECT_EQ(x.label.items, nullptr);
  ASSERT_EQ(x.immediateUses.length, 1u);
  ASSERT_EQ(x.arcUses.length, 1u);
  ASSERT_EQ(x.arcUses.items[0].producers.length, 1u);  // producers come first in an arc use
  EXPECT_EQ(x.arcUses.items[0].producers.items[0].inst, 0);
  ASSERT_EQ(x.arcUses.items[0].consumers.length, 1u);
  EXPECT_EQ(x.arcUses.items[0].consumers.items[0].inst, 1);
  // Consumer port 1 reads back as INPUT_B, while port 0 in an instruction's input list reads back
  // as OUTPUT_A, so the same port number maps to a kind by the side of the arc it names.
  EXPECT_EQ(x.arcUses.items[0].consumers.items[0].type, INPUT_B);

  ASSERT_EQ(p.functions.length, 1u);
  const EncodedFunction& fn = p.functions.items[0];
  EXPECT_EQ(fn.firstInstruction, 0);
  EXPECT_EQ(fn.pc, 0x120000500ull);
  EXPECT_EQ(fn.localInvocationPC, 0x120000600ull);
  EXPECT_EQ(fn.isNativeEntry, 1);
  EXPECT_EQ(fn.isMain, 1);
  ASSERT_EQ(fn.name.length, 4u);  // kept as stored, zero byte and all
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fn.name.items), 4), std::string("ma\0n", 4));

  ASSERT_EQ(p.instructions.length, 2u);
  const EncodedInstruction& sink = p.instructions.items[1];
  EXPECT_EQ(sink.opcode, 619u);
  EXPECT_EQ(sink.id, 1);
  EXPECT_EQ(sink.pc, 0x120001001ull);
  EXPECT_EQ(sink.immediate, ~0ull - 1);
  const int32_t fields[] = {sink.extraInstructions, sink.regNum, sink.threadAdvanceAmount, sink.stubID,
                            sink.isForLocalStub, sink.isZeroStore, sink.inAisZero, sink.inBisZero,
                            sink.outAisZero, sink.reportValue, sink.isPinned, sink.pinRow,
                            sink.pinColumn, sink.isForFunctionCall, sink.waveAdvanceAmount, sink.lineno};
  // The sixteen fields come back in the order written: base 200 gives 200+k for field k.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(fields[k], 200 + k) << "field " << k;
  EXPECT_EQ(sink.link.epochOrderPrev, -1);
  EXPECT_EQ(sink.link.epochOrder, 7);
  EXPECT_EQ(sink.link.epochOrderNext, 8);
  EXPECT_EQ(sink.link.orbitSize, 3u);
  EXPECT_EQ(sink.link.lastStoreSequenceNumber, -2);
  EXPECT_EQ(sink.latencyType, LATENCY_BRANCHES);
  ASSERT_EQ(sink.inputs.length, 1u);
  ASSERT_EQ(sink.inputs.items[0].length, 1u);
  EXPECT_EQ(sink.inputs.items[0].items[0].inst, 0);
  EXPECT_EQ(sink.inputs.items[0].items[0].type, OUTPUT_A);
  EXPECT_EQ(sink.outputs.length, 0u);
  EXPECT_EQ(sink.outputs.items, nullptr);
  const EncodedInstruction& src = p.instructions.items[0];
  EXPECT_EQ(src.inputs.length, 0u);
  ASSERT_EQ(src.outputs.length, 1u);
  EXPECT_EQ(src.outputs.items[0].items[0].inst, 1);
}

TEST(InstructionFormatTest, RecordSizesAndTrailingBytes) {
  // A record is 112 bytes, 4 per port-list count, 4 per list count and 8 per entry.
  Bytes empty;
  empty.U32(0).U32(0).U32(0).U32(0).U32(0);
  Bytes one = empty;
  one.U32(1);
  Instruction(one, 592, 0, {{{0, 0}, {0, 0}}, {}}, {{}});
  // The header is five zero words plus the record count, which the -4 removes; the rest,
  // 112+4+(4+16)+4+4+4 = 148 bytes, is one record with two input lists, the first holding two
  // entries, and one empty output list.
  EXPECT_EQ(one.b.size() - empty.b.size() - 4, 112u + 4 + 4 + (4 + 16) + 4 + 4);

  // Bytes after the last record are ignored, and not read.
  FILE* f = FileOf(one.b + "trailing garbage");
  SetFluxionReadFailureHandler(FluxionFailToStderr);
  EncodedProgram p;
  // No file name is passed here, unlike in Read.
  readEncodedProgramType(f, &p);
  testsupport::ProgramRelease release(&p);
  // The position after reading equals the length of the valid data, so nothing past the last
  // record was read.
  EXPECT_EQ(std::ftell(f), long(one.b.size()));
  std::fclose(f);
  ASSERT_EQ(p.instructions.length, 1u);
  EXPECT_EQ(p.instructions.items[0].inputs.items[0].length, 2u);
  EXPECT_EQ(p.instructions.items[0].inputs.items[1].length, 0u);
  EXPECT_EQ(p.instructions.items[0].inputs.items[1].items, nullptr);
}

TEST(InstructionFormatTest, ScalarsAreBigEndian) {
  // Eight bytes for the PC, then four all-ones bytes read as a signed 32-bit value.
  FILE* f = FileOf(std::string("\x00\x00\x00\x01\x00\x00\x00\x02\xff\xff\xff\xff", 12));
  PC pc;
  int32_t l;
  readPCType(f, &pc);
  readLongType(f, &l);
  std::fclose(f);
  EXPECT_EQ(pc, (1ull << 32) | 2);
  EXPECT_EQ(l, -1);
}

struct BadFile {
  const char* what;
  std::string bytes;
  const char* message;  // regular expression the message must match
  const char* path = nullptr;  // read this file instead of the bytes
};

// Each case ends the read at a known place; the patterns require the section, record and entry
// where reading failed.
std::vector<BadFile> BadFiles() {
  const std::string good = SmallProgram();
  std::vector<BadFile> cases;
  // Dropping the final byte puts the early end inside the last record, number 1.
  cases.push_back({"cut short by one byte", good.substr(0, good.size() - 1),
                   "test.fx: bad Fluxion binary: the file ends .*instruction record 1"});
  cases.push_back({"empty file", "", "the file ends .*in the version word"});
  // A directory opens, but reading it fails: the system's reason, not an early end.
  cases.push_back({"a directory", "", "^test.fx: cannot read: Is a directory \\(in the version word, at byte 0\\)\n$",
                   "/"});
  {
    Bytes f;
    // Five zero words for version, relocations, shared arcs, extern labels and functions, then two
    // records; valid ports are 0 to 3.
    f.U32(0).U32(0).U32(0).U32(0).U32(0).U32(2);
    Instruction(f, 644, 0, {}, {{{1, 0}}});
    Instruction(f, 619, 1, {{{0, 7}}}, {});
    cases.push_back({"producer port 7", f.b, "producer entry names port 7; ports are 0 to 3 .in the instruction list, instruction record 1, input port 0, producer 0"});
  }
  {
    Bytes f;
    f.U32(0).U32(0).U32(0).U32(0).U32(0).U32(1);
    Instruction(f, 644, 0, {}, {{{1, 4}}});
    cases.push_back({"consumer port 4", f.b, "consumer entry names port 4.*instruction record 0, output port 0, consumer 0"});
  }
  {
    Bytes f;
    // One shared arc with an empty name whose single consumer names instruction 0, port 9; reading
    // stops at that entry.
    f.U32(0).U32(0).U32(1).U32(0).U32(1).U32(0).U32(9).U32(0).U32(0).U32(0);
    cases.push_back({"shared-arc consumer port 9", f.b, "port 9.*in the shared-arc table, shared arc 0, consumer 0"});
  }
  {
    Bytes f;
    f.U32(0).U32(0).U32(0).U32(0).U32(0).U32(2);
    Instruction(f, 644, 0, {}, {{}});
    Instruction(f, 644, 5, {}, {{}});
    // An id must equal the record's index, so record 1 carrying id 5 is rejected.
    cases.push_back({"id not its position", f.b, "id is 5; an instruction's id must be its position, 1 .in the instruction list, instruction record 1"});
  }
  {
    Bytes f;
    // The count is checked against the bytes left, zero here, before any record is read.
    f.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0x7fffffff);
    cases.push_back({"count past the end", f.b, "instruction record count 2147483647 cannot fit in the 0 bytes left"});
  }
  {
    Bytes f;
    f.U32(0).U32(0xffffffff);
    cases.push_back({"relocation count past the end", f.b, "count 4294967295 cannot fit.*in the relocation table"});
  }
  {
    Bytes f;
    f.U32(0).U32(0).U32(0).U32(0).U32(0).U32(1);
    // Five input lists exceed the limit of four port lists per instruction.
    Instruction(f, 592, 0, {{}, {}, {}, {}, {}}, {});
    cases.push_back({"five input port lists", f.b, "5 input port lists; an instruction has at most 4"});
  }
  return cases;
}

TEST(InstructionFormatTest, BadFilesEndWithAMessageAndStatus1) {
  for (const BadFile& c : BadFiles()) {
    SCOPED_TRACE(c.what);
    // Each case runs in a child process that must exit with status 1 and write stderr matching the
    // pattern.
    EXPECT_EXIT(Read(c.bytes, c.path), ::testing::ExitedWithCode(1), c.message);
  }
}

TEST(InstructionFormatTest, ABadFileInTheSimulatorIsACrash) {
  // Without a tool's handler, a bad file ends the run through the crash path.
  SetFluxionReadFailureHandler(nullptr);
  // Two bytes are too few for the four-byte version word; the empty pattern accepts any output, so
  // only the abnormal end is checked.
  EXPECT_DEATH(
      {
        FILE* f = FileOf(std::string("\0\0", 2));
        EncodedProgram p;
        readEncodedProgramType(f, &p);
      },
      "");
}

}  // namespace
