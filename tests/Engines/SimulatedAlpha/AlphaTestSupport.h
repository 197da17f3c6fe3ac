#pragma once
// Helpers of the Alpha engine's tests: instruction encoders, a machine made of
// a memory image and a processor with a recording client, and a capture of
// the simulator's error channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <unistd.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engines/SimulatedAlpha/AlphaProcessor.h"
#include "Trellis/Memory/Sparse64BitMemorySpace.h"
#include "Util/SimOutput.h"
#include "tests/Support/Capture.h"

namespace AlphaTest {

// Instruction words.
inline uint32_t Operate(uint32_t op, uint32_t function, uint32_t ra, uint32_t rb, uint32_t rc) {
  return (op << 26) | (ra << 21) | (rb << 16) | (function << 5) | rc;
}
inline uint32_t OperateLiteral(uint32_t op, uint32_t function, uint32_t ra, uint32_t literal, uint32_t rc) {
  return (op << 26) | (ra << 21) | ((literal & 0xff) << 13) | (1u << 12) | (function << 5) | rc;
}
inline uint32_t FloatOperate(uint32_t op, uint32_t function, uint32_t fa, uint32_t fb, uint32_t fc) {
  return (op << 26) | (fa << 21) | (fb << 16) | ((function & 0x7ff) << 5) | fc;
}
inline uint32_t Memory(uint32_t op, uint32_t ra, uint32_t rb, int32_t displacement) {
  return (op << 26) | (ra << 21) | (rb << 16) | (static_cast<uint32_t>(displacement) & 0xffff);
}
inline uint32_t Branch(uint32_t op, uint32_t ra, int32_t displacement) {
  return (op << 26) | (ra << 21) | (static_cast<uint32_t>(displacement) & 0x1fffff);
}
inline uint32_t Jump(uint32_t hint, uint32_t ra, uint32_t rb) { return (0x1au << 26) | (ra << 21) | (rb << 16) | (hint << 14); }
inline uint32_t Pal(uint32_t code) { return code & 0x3ffffff; }
constexpr uint32_t CALLSYS = 0x83;

// A client that records the hand-overs and answers as told.
class RecordingClient : public Quill::AlphaProcessorClient {
 public:
  uint64_t instructions = 0, calls = 0, limit = ~uint64_t(0);
  bool warm = false;
  bool enterDataflowOnCall = false, returnToDataflow = false;
  int startCalls = 0, endCalls = 0, fluxionModeEnabled = 0;
  std::vector<uint64_t> memoryAccesses;
  std::vector<std::string> trapEndings;
  // The FPCR that each call's hand-over saw (when fpcr is set), and whether
  // the host's inexact flag was raised then.
  const uint64_t* fpcr = nullptr;
  std::vector<uint64_t> fpcrAtCalls;
  std::vector<bool> hostInexactAtCalls;

  bool StartFunctionCall() override {
    ++startCalls;
    if (fpcr != nullptr) fpcrAtCalls.push_back(*fpcr);
    hostInexactAtCalls.push_back(std::fetestexcept(FE_INEXACT) != 0);
    return enterDataflowOnCall;
  }
  bool EndFunctionCall() override {
    ++endCalls;
    return returnToDataflow;
  }
  void EnableFluxionMode() override { ++fluxionModeEnabled; }
  void RecordAlphaModeMemoryAccess(uint64_t address) override { memoryAccesses.push_back(address); }
  Quill::AlphaModeAccounting GetAlphaModeAccounting() override { return {&instructions, &calls, &limit, &warm}; }
  void ProgramTrapped(const char* ending) override { trapEndings.push_back(ending); }
};

constexpr uint64_t CODE = 0x120000000ull;
constexpr uint64_t DATA = 0x140000000ull;

// A processor on a fresh image, with code placed at CODE.
class Machine {
 public:
  Sparse64BitMemorySpace memory;
  RecordingClient client;
  Quill::AlphaProcessor cpu;

  Machine() {
    memory.Initialize(16, 16, 16, 16);
    cpu.PrepareToLoad(&client, &memory);
    cpu.ProgramCounter = CODE;
    client.fpcr = &cpu.FloatingPointControlRegister;
  }
  uint64_t& R(int r) { return cpu.GeneralPurposeRegisters[r]; }
  uint64_t& F(int r) { return cpu.FloatingPointRegisters[r]; }

  void Code(const std::vector<uint32_t>& words, uint64_t at = CODE) {
    for (size_t i = 0; i < words.size(); ++i) memory.WriteMemory32(at + 4 * i, words[i]);
  }
  // Runs exactly n instructions (statistics mode with a limit); the result of Continue.
  bool Step(uint64_t n = 1) {
    cpu.collectStats = true;
    cpu.EndSimulation = false;
    client.limit = client.instructions + n - 1;
    return cpu.Continue();
  }
  // Places the words at CODE and runs them one by one from CODE.
  void Execute(const std::vector<uint32_t>& words) {
    Code(words);
    cpu.ProgramCounter = CODE;
    Step(words.size());
  }
};

// Everything the simulator writes on its error channel while it lives.
class ErrCapture {
 public:
  ErrCapture() : capture(testsupport::kErrChannel, testsupport::RestoreTo::Stderr) {}
  std::string Text() { return capture.Text(); }

 private:
  testsupport::CapturedOutput capture;
};

// After code whose last instruction is lda r1, 99 and whose call before it
// may end the program (ranOn: what the run returned): with signal 0 the
// program went on to that instruction; otherwise it ended at the call with
// the signal, its ending handed to the application and warned.
inline void ExpectEndedAtTheCall(Machine& m, bool ranOn, int signal, const std::string& ending, ErrCapture& err) {
  EXPECT_EQ(m.cpu.TrapSignal, signal);
  if (signal == 0) {
    EXPECT_EQ(m.R(1), 99u);
    EXPECT_TRUE(m.client.trapEndings.empty());
    return;
  }
  EXPECT_FALSE(ranOn);
  EXPECT_TRUE(m.cpu.EndSimulation);
  EXPECT_EQ(m.R(1), 0u);  // the instruction after the call never ran
  ASSERT_EQ(m.client.trapEndings.size(), 1u);
  EXPECT_EQ(m.client.trapEndings[0], ending);
  const std::string text = err.Text();
  EXPECT_NE(text.find("Simulated app ended by " + ending), std::string::npos) << text;
}

}  // namespace AlphaTest

namespace AlphaTest {

// Executable images built in memory for the loader's tests.
struct Segment {
  uint64_t address;
  std::vector<uint8_t> bytes;
  uint64_t fileOffset = 0;  // 0: placed by the builder
  uint64_t sizeOverride = 0;  // non-zero: the size the header claims
};

inline void Put16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
  for (int i = 0; i < 2; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(std::vector<uint8_t>& f, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> b(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) Put32(b, 4 * i, words[i]);
  return b;
}

// A little-endian ELF64 file: program headers from offset 64, segment bytes
// from offset 2048; padded to at least minimumSize bytes.
inline std::vector<uint8_t> ElfImage(uint64_t entry, const std::vector<Segment>& segments, int headerCount = -1,
                                     size_t minimumSize = 4096) {
  std::vector<uint8_t> f(2048, 0);
  const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
  memcpy(f.data(), ident, sizeof ident);
  Put16(f, 16, 2);       // executable
  Put16(f, 18, 0x9026);  // Alpha
  Put64(f, 24, entry);
  Put64(f, 32, 64);
  Put16(f, 52, 64);
  Put16(f, 54, 56);
  Put16(f, 56, static_cast<uint16_t>(headerCount < 0 ? segments.size() : headerCount));
  for (size_t i = 0; i < segments.size() && i < 20; ++i) {
    const Segment& s = segments[i];
    const uint64_t offset = s.fileOffset != 0 ? s.fileOffset : f.size();
    const size_t h = 64 + 56 * i;
    Put32(f, h, 1);  // loadable
    Put32(f, h + 4, 7);
    Put64(f, h + 8, offset);
    Put64(f, h + 16, s.address);
    Put64(f, h + 24, s.address);
    Put64(f, h + 32, s.sizeOverride != 0 ? s.sizeOverride : s.bytes.size());
    Put64(f, h + 40, s.bytes.size());
    Put64(f, h + 48, 8);
    if (s.fileOffset == 0) f.insert(f.end(), s.bytes.begin(), s.bytes.end());
  }
  if (f.size() < minimumSize) f.resize(minimumSize, 0);
  return f;
}

// An ECOFF file with its a.out header: section headers from offset 104,
// section bytes from offset 2048. A segment with address 0 in `bss` style is
// given a file pointer of 0.
inline std::vector<uint8_t> EcoffImage(uint64_t entry, uint64_t gpValue, const std::vector<Segment>& sections,
                                       const std::vector<bool>& inFile, int headerCount = -1) {
  std::vector<uint8_t> f(2048, 0);
  Put16(f, 0, 0x0183);
  Put16(f, 2, static_cast<uint16_t>(headerCount < 0 ? sections.size() : headerCount));
  Put16(f, 20, 80);
  Put16(f, 24, 0x0107);
  Put64(f, 24 + 32, entry);
  Put64(f, 24 + 72, gpValue);
  for (size_t i = 0; i < sections.size() && i < 20; ++i) {
    const Segment& s = sections[i];
    const size_t h = 104 + 64 * i;
    memcpy(&f[h], ".sect", 5);
    Put64(f, h + 8, s.address);
    Put64(f, h + 16, s.address);
    Put64(f, h + 24, s.sizeOverride != 0 ? s.sizeOverride : s.bytes.size());
    if (inFile[i]) {
      Put64(f, h + 32, f.size());
      f.insert(f.end(), s.bytes.begin(), s.bytes.end());
    }
  }
  if (f.size() < 4096) f.resize(4096, 0);
  return f;
}

// Writes bytes to a file of its own, removed on destruction.
class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& bytes) {
    char pattern[] = "/tmp/alpha-exe-XXXXXX";
    const int fd = mkstemp(pattern);
    path = pattern;
    if (fd >= 0) {
      size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(fd);
    }
  }
  ~TempFile() { unlink(path.c_str()); }
  std::string path;
};

// Everything written on the standard output descriptor while it lives.
class StdoutCapture {
 public:
  StdoutCapture() : file(tmpfile()) {
    fflush(stdout);
    saved = dup(1);
    dup2(fileno(file), 1);
  }
  ~StdoutCapture() { Restore(); fclose(file); }
  std::string Text() {
    Restore();
    std::string s;
    rewind(file);
    int c;
    while ((c = fgetc(file)) != EOF) s += static_cast<char>(c);
    return s;
  }

 private:
  void Restore() {
    if (saved < 0) return;
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    saved = -1;
  }
  FILE* file;
  int saved = -1;
};

}  // namespace AlphaTest
