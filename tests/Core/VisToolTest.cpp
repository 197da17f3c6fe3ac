/*
 * Tests the trace tool end to end. A fixture points a simulation domain's output option at a
 * temporary file, writes events through one VisTool, and reads the result back either as raw bytes
 * or through a second VisTool made under its own domain. Each record is a 20-byte big-endian
 * header (type, cycle, thread, payload length) followed by its payload, and the parameterized
 * cases pin those bytes for each event class. Hand-built files then drive the reader through
 * cut-off records, refused lengths and grids whose size disagrees with their length. The Print
 * channel is redirected around calls that announce themselves, so their text can be compared or
 * thrown away.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Domain.h"
#include "Core/VisTool.h"
#include "CoreTestSupport.h"
#include "Util/SimOutput.h"

using namespace coretest;

namespace {

typedef std::vector<unsigned char> Bytes;

// Builds a byte vector from int literals, keeping only the low byte of each, so expected records
// can be written as short lists.
Bytes B(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<unsigned char>(x));
  return b;
}

// Returns the file's whole current contents as bytes, for comparison with an expected record.
Bytes FileBytes(const TempPath& p) {
  std::string s = p.Contents();
  return Bytes(s.begin(), s.end());
}

// What the Print channel receives while f runs.
std::string CapturePrint(const std::function<void()>& f) {
  // The current channel is saved first so it can be restored after f, whatever f printed.
  const File saved = SimOutput::out;
  FILE* tmp = tmpfile();
  SimOutput::SetPrint(tmp);
  f();
  // The flush must come before the rewind; otherwise text still buffered for the temporary file
  // would be missing from what is read back.
  fflush(tmp);
  SimOutput::SetPrint(saved);
  rewind(tmp);
  std::string s;
  int c;
  while ((c = fgetc(tmp)) != EOF) s += static_cast<char>(c);
  fclose(tmp);
  return s;
}

// The writer's domain gets the trace file name as an option, so the VisTool built on it writes to
// that file. A separate domain owns every reader.
class TraceRig : public ::testing::Test {
 protected:
  // Members are built in declaration order, so path must be declared before sim, or its name would
  // be read before it exists.
  TraceRig() : sim(Options({{"-sim/vis/outFilename", path.path}}), "sim"), vis(&sim) {}
  // The assertion ends only this helper, not the calling test.
  void Write(const VisToolEvent::ConstRef& e) { ASSERT_EQ(vis.WriteEvent(e), File::SUCCESS); }
  // The whole file so far.
  Bytes Written() { return FileBytes(path); }
  // Each call makes a fresh reader under readerRoot, which opens the file from its start. This
  // lets a test rewrite the file with Raw and read it again. The reader's opening message is
  // captured and dropped.
  VisTool& Reader() {
    reader = MakeChild<VisTool>(&readerRoot);
    reader->SetInFilename(path.path);
    CapturePrint([&] { reader->InitializeForRead(); });
    return *reader;
  }

  TempPath path;
  Domain sim;
  VisTool vis;
  Domain readerRoot{Options(), "reader"};
  VisTool* reader = nullptr;
};

TEST_F(TraceRig, OpensTheNamedFileAndSaysSo) {
  // The tool announces the file it opened (with two spaces before the name) and starts writing.
  EXPECT_EQ(CapturePrint([&] { vis.InitializeForWrite(); }), "Opened tracefile  " + path.path + "\n");
  EXPECT_TRUE(vis.DoesWrites());
  // The tool's output option is the last one added to the domain's global list, and it prints as
  // name, a space, then its value.
  EXPECT_EQ(sim.GlobalOptionList().back()->ToString(), "-sim/vis/outFilename " + path.path);
}

// Without the option, opening prints nothing, writes nothing, and WriteEvent still reports
// success.
TEST(VisTool, WithoutAFileNameNothingIsWritten) {
  Domain sim(Options(), "sim");
  VisTool vis(&sim);
  EXPECT_EQ(CapturePrint([&] { vis.InitializeForWrite(); }), "");
  EXPECT_FALSE(vis.DoesWrites());
  EXPECT_EQ(vis.WriteEvent(VisToolEvent::ConstRef(new CycleEvent(5))), File::SUCCESS);
}

TEST(VisTool, ATraceFileThatCannotBeOpenedEndsTheRun) {
  Domain sim(Options({{"-sim/vis/outFilename", "/nonexistent-dir/trace.vis"}}), "sim");
  VisTool vis(&sim);
  // A trace file that cannot be opened ends the process, and the message names the path.
  EXPECT_DEATH(vis.InitializeForWrite(), "can't open trace file /nonexistent-dir/trace.vis");
}

TEST_F(TraceRig, ACycleEventIsTwentyEightBytes) {
  vis.InitializeForWrite();
  Write(VisToolEvent::ConstRef(new CycleEvent(100000)));
  // 28 bytes: the 20-byte header, whose type word is 13, then an 8-byte payload that carries the
  // cycle again.
  EXPECT_EQ(Written(), B({0x00, 0x00, 0x00, 0x0d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x86, 0xa0, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x86, 0xa0}));
}

// One expected record: a name for the case, a maker that builds a fresh event, and the header
// fields and payload bytes the event must produce.
struct PayloadCase {
  const char* what;
  std::function<VisToolEvent*()> make;
  uint32_t type;
  uint64_t cycle;
  uint32_t thread;
  Bytes payload;
};

// gtest prints a failing parameter through this, so the case's name appears instead of a dump of
// its bytes.
void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.what; }

class Payloads : public TraceRig, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(Payloads, RecordsAreBigEndianByteForByte) {
  const PayloadCase& c = GetParam();
  vis.InitializeForWrite();
  Write(VisToolEvent::ConstRef(c.make()));
  Bytes all = Written();
  // The file holds exactly one record: a 20-byte header plus the payload.
  ASSERT_EQ(all.size(), 20 + c.payload.size());
  // These types keep their bytes most significant first. Copying the file's bytes into them and
  // converting back yields the host values.
  be_uint32 type, tid, len;
  be_uint64 cyc;
  std::memcpy(type.Bytes(), &all[0], 4);
  std::memcpy(cyc.Bytes(), &all[4], 8);
  std::memcpy(tid.Bytes(), &all[12], 4);
  std::memcpy(len.Bytes(), &all[16], 4);
  EXPECT_EQ(static_cast<uint32_t>(type), c.type);
  EXPECT_EQ(static_cast<uint64_t>(cyc), c.cycle);
  EXPECT_EQ(static_cast<uint32_t>(tid), c.thread);
  EXPECT_EQ(static_cast<uint32_t>(len), c.payload.size());
  EXPECT_EQ(Bytes(all.begin() + 20, all.end()), c.payload);
}

// A 2-column, 3-row activity grid at cycle 77 whose cell (col, row) is 0x10*row+col. Cell (1, 2)
// is then overwritten with 0xff so that an out-of-place cell would show. In the "grid" case the
// payload gives 3 and 2 before the cells, which follow row by row: 0x00 0x01, 0x10 0x11, 0x20
// 0xff.
VisToolEvent* Grid() {
  PEActivityEvent* e = new PEActivityEvent(2, 3, 77);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t col = 0; col < 2; ++col) e->At(col, r) = static_cast<uint8_t>(0x10 * r + col);
  e->At(1, 2) = 0xff;
  return e;
}

INSTANTIATE_TEST_SUITE_P(
    Events, Payloads,
    ::testing::Values(
        PayloadCase{"high cycle", [] { return new CycleEvent(8388608); }, 13, 8388608, 0,
                    B({0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00})},
        PayloadCase{"ipc", [] { return new IPCEvent(1.5f, 9, 2); }, 12, 9, 2, B({0x3f, 0xc0, 0x00, 0x00})},
        PayloadCase{"float", [] { return new FloatEvent(-2.0f, 1, 0); }, 3, 1, 0, B({0xc0, 0x00, 0x00, 0x00})},
        PayloadCase{"grid", Grid, 7, 77, 0,
                    B({0, 0, 0, 3, 0, 0, 0, 2, 0x00, 0x01, 0x10, 0x11, 0x20, 0xff})},
        PayloadCase{"geometry",
                    [] { return new TrellisGeometryEvent(Location(8, 4), Location(2, 1), Location(3, 5)); }, 16, 0,
                    0, B({0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 5})},
        PayloadCase{"fire", [] { return new PEFire(12, 4, Location(3, 5)); }, 10, 12, 4,
                    B({0, 0, 0, 3, 0, 0, 0, 5})},
        PayloadCase{"send", [] { return new MessageSend(3, 1, Location(1, 2), Location(0x01020304, 0xfffffffe)); },
                    11, 3, 1, B({0, 0, 0, 1, 0, 0, 0, 2, 1, 2, 3, 4, 0xff, 0xff, 0xff, 0xfe})},
        PayloadCase{"count", [] { return new InstructionCountEvent(0x80000001u, 6); }, 9, 6, 0,
                    B({0, 0, 0, 0, 0x80, 0, 0, 1})},
        PayloadCase{"negative", [] { return new IntegerEvent(-2, 6, 0); }, 2, 6, 0,
                    B({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe})},
        PayloadCase{"empty grid", [] { return new ByteArrayEvent(0, 0, 1, 1); }, 4, 1, 1,
                    B({0, 0, 0, 0, 0, 0, 0, 0})}),
    [](const ::testing::TestParamInfo<PayloadCase>& i) {
      // gtest accepts only letters, digits and underscores in parameter names, so spaces in `what`
      // become underscores.
      std::string n = i.param.what;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// Six events of different classes are written, then read back in the same order with their fields
// and texts. After the last record the reader reports END_OF_FILE and leaves the reference null.
TEST_F(TraceRig, WhatIsWrittenReadsBack) {
  vis.InitializeForWrite();
  Write(VisToolEvent::ConstRef(new TrellisGeometryEvent(Location(8, 4), Location(2, 1), Location(3, 5))));
  Write(VisToolEvent::ConstRef(Grid()));
  Write(VisToolEvent::ConstRef(new MessageSend(3, 1, Location(1, 2), Location(6, 7))));
  Write(VisToolEvent::ConstRef(new L1HitRateEvent(0.25f, 4, 9)));
  Write(VisToolEvent::ConstRef(new NetworkSwitchTransmission(5, 2, Location(4, 4))));
  Write(VisToolEvent::ConstRef(new CycleEvent(123456789012ull)));
  VisTool& r = Reader();
  VisToolEvent::Ref e;
  ASSERT_EQ(r.ReadEvent(e), File::SUCCESS);
  ASSERT_EQ(e->Class(), 16u);
  const auto& g = static_cast<const TrellisGeometryEvent&>(*e);
  EXPECT_EQ(g.gridSize, Location(8, 4));
  EXPECT_EQ(g.domainSize, Location(3, 5));
  EXPECT_EQ(e->ToString(), " TrellisGeometryEvent gridSize=(    8,     4); clusterSize=(    2,     1); "
                           "domainSize=(    3,     5)\n");
  ASSERT_EQ(r.ReadEvent(e), File::SUCCESS);
  ASSERT_EQ(e->Class(), 7u);
  // Class 7 also counts as a byte array event.
  EXPECT_TRUE(e->IsA(VisToolEvent::BYTE_ARRAY_EVENT));
  const auto& grid = static_cast<const PEActivityEvent&>(*e);
  EXPECT_EQ(grid.columns, 2u);
  EXPECT_EQ(grid.rows, 3u);
  EXPECT_EQ(grid.At(1, 2), 0xff);
  EXPECT_EQ(grid.cyc, 77u);
  EXPECT_EQ(e->ToString(), "PEActivityEvent \n\t0x00 0x01 \n\t0x10 0x11 \n\t0x20 0xff \n");
  ASSERT_EQ(r.ReadEvent(e), File::SUCCESS);
  EXPECT_EQ(e->ToString(), " MessageSend (    1,     2) -> (    6,     7)\n");
  EXPECT_EQ(e->thread, 1u);
  ASSERT_EQ(r.ReadEvent(e), File::SUCCESS);
  // An L1HitRateEvent reads back as a FloatEvent with its value and thread.
  EXPECT_EQ(static_cast<const FloatEvent&>(*e).value, 0.25f);
  EXPECT_EQ(e->ToString(), "FloatEvent 0.250000");
  EXPECT_EQ(e->thread, 9u);
  ASSERT_EQ(r.ReadEvent(e), File::SUCCESS);
  EXPECT_EQ(e->ToString(), "NetworkSwitchTransmission (    4,     4)");
  ASSERT_EQ(r.ReadEvent(e), File::SUCCESS);
  // The cycle event reads back printing as an IntegerEvent whose value is the cycle in hex:
  // 123456789012 is 0x1cbe991a14.
  EXPECT_EQ(e->ToString(), "IntegerEvent 0x1cbe991a14");
  EXPECT_EQ(e->cyc, 123456789012ull);
  EXPECT_EQ(r.ReadEvent(e), File::END_OF_FILE);
  EXPECT_TRUE(e.isNull());
}

// Texts and class tests for event classes not otherwise printed. An empty byte array and the base
// event print as the empty string, and an IPCEvent prints as a FloatEvent.
TEST(VisToolEvents, TextsOfTheRemainingClasses) {
  EXPECT_EQ(PEFire(1, 0, Location(3, 5)).ToString(), " PEFire (    3,     5)");
  EXPECT_EQ(LocationEvent(1, 0, Location(12345, 0)).ToString(), " LocationEvent (12345,     0)");
  EXPECT_EQ(NetworkSwitchActivityEvent(1, 1, 0).ToString(), "NeworkSwitchActivityEvent \n\t0x00 \n");
  EXPECT_EQ(DomainActivityEvent(2, 1, 0).ToString(), "DomainActivityEvent \n\t0x00 0x00 \n");
  EXPECT_EQ(ByteArrayEvent(0, 0, 0, 0).ToString(), "");
  EXPECT_EQ(VisToolEvent(0, 0).ToString(), "");
  EXPECT_EQ(IPCEvent(1.5f, 0, 0).ToString(), "FloatEvent 1.500000");
  PEFire fire(1, 0, Location());
  EXPECT_EQ(fire.Class(), 10u);
  EXPECT_TRUE(fire.IsA(VisToolEvent::LOCATION_EVENT));
  EXPECT_TRUE(fire.IsA(VisToolEvent::VIS_TOOL_EVENT));
  EXPECT_FALSE(fire.IsA(VisToolEvent::INTEGER_EVENT));
}

// After SkipTo(100) over events at cycles 50, 100 and 150, the next read returns the event at 150.
// The skip therefore consumes the event at the cycle itself.
TEST_F(TraceRig, SkipToLeavesTheReaderAfterTheFirstEventAtTheCycle) {
  vis.InitializeForWrite();
  for (Cycle c : {50u, 100u, 150u}) Write(VisToolEvent::ConstRef(new CycleEvent(c)));
  VisTool& r = Reader();
  r.SkipTo(100);
  VisToolEvent::Ref e;
  ASSERT_EQ(r.ReadEvent(e), File::SUCCESS);
  EXPECT_EQ(e->cyc, 150u);
}

// Writes raw bytes as the trace file.
void Raw(const TempPath& p, const Bytes& b) {
  // trunc makes each call replace the whole file, so one test can build several files in turn.
  std::ofstream out(p.path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A 20-byte header with the type in its lowest type byte, cycle 9, thread 0, and the length
// written most significant byte first. For example, Header(13, 8) ends in the bytes 0 0 0 8.
Bytes Header(uint32_t type, uint32_t length) {
  Bytes b = B({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0});
  b[3] = static_cast<unsigned char>(type);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(length >> (24 - 8 * i)));
  return b;
}

// a is taken by value so it can be extended and returned without touching the caller's vector.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(TraceRig, ACutOffRecordReadsAsTheEndOfTheFile) {
  // The header promises 8 payload bytes but only 5 follow. The read reports END_OF_FILE and clears
  // e even though it held an event.
  Raw(path, Concat(Header(13, 8), B({0, 0, 0, 0, 0})));
  VisToolEvent::Ref e(new CycleEvent(1));
  EXPECT_EQ(Reader().ReadEvent(e), File::END_OF_FILE);
  EXPECT_TRUE(e.isNull());
  // A file of 6 bytes, shorter than one header, also reads as END_OF_FILE.
  Raw(path, B({0, 0, 0, 13, 0, 0}));
  EXPECT_EQ(Reader().ReadEvent(e), File::END_OF_FILE);
}

// A stated payload longer than any event's is refused before anything is
// allocated or read; so is a length that does not fit the record's class.
TEST_F(TraceRig, TheReaderRefusesPayloadsThatFitNoEvent) {
  struct Case {
    uint32_t type;
    uint32_t length;
  };
  // These are lengths too large for any event, one above the byte array limit, lengths that do not
  // match their class, and an unknown class 42.
  for (Case c : {Case{13, 0xfffffff0u}, Case{7, 0xfffffff0u}, Case{7, BinaryEvent::MAX_DATA_LENGTH + 1},
                 Case{13, 9}, Case{12, 8}, Case{16, 16}, Case{7, 4}, Case{3, 4}, Case{42, 8}}) {
    // A payload is written only for lengths up to 64. Each file then ends with a valid cycle
    // record at cycle 9, which shows whether the reader stays in step after a refusal.
    Bytes body(c.length <= 64 ? c.length : 0, 0);
    Raw(path, Concat(Concat(Header(c.type, c.length), body), Concat(Header(13, 8), B({0, 0, 0, 0, 0, 0, 0, 9}))));
    VisTool& r = Reader();
    VisToolEvent::Ref e;
    EXPECT_EQ(r.ReadEvent(e), File::ERROR) << c.type << " " << c.length;
    EXPECT_TRUE(e.isNull());
    if (c.length <= 64) {  // the refused payload is skipped
      ASSERT_EQ(r.ReadEvent(e), File::SUCCESS) << c.type << " " << c.length;
      EXPECT_EQ(e->cyc, 9u);
    }
  }
}

TEST_F(TraceRig, AGridWhoseSizeDisagreesWithItsLengthIsRefused) {
  // The payload gives 2 and 3, which is 6 cells, but carries only 4 cell bytes after them, so the
  // read fails and leaves e null.
  Raw(path, Concat(Header(5, 12), B({0, 0, 0, 2, 0, 0, 0, 3, 1, 2, 3, 4})));
  VisToolEvent::Ref e;
  EXPECT_EQ(Reader().ReadEvent(e), File::ERROR);
  EXPECT_TRUE(e.isNull());
}

TEST(BinaryEvent, CrossEndianValuesRoundTrip) {
  // Signed values are stored as two's complement, most significant byte first: -5 begins with 0xff
  // and ends with 0xfb, and INT32_MIN begins with 0x80.
  be_int64 a(-5);
  EXPECT_EQ(static_cast<int64_t>(a), -5);
  EXPECT_EQ(a.Bytes()[0], 0xff);
  EXPECT_EQ(a.Bytes()[7], 0xfb);
  be_int32 b(INT32_MIN);
  EXPECT_EQ(static_cast<int32_t>(b), INT32_MIN);
  EXPECT_EQ(b.Bytes()[0], 0x80);
  be_uint64 c(0x0102030405060708ull);
  EXPECT_EQ(c.Bytes()[0], 0x01);
  EXPECT_EQ(static_cast<uint64_t>(c), 0x0102030405060708ull);
}

}  // namespace
