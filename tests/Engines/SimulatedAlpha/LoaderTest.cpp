// The loader: ELF and ECOFF images, the initial stack, the default lists and
// the refusal of files that do not hold what their headers claim.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engines/SimulatedAlpha/Loader.h"
#include "tests/Engines/SimulatedAlpha/AlphaTestSupport.h"

using namespace AlphaTest;
using Quill::Loader;

namespace {

// ldq a0, 0(sp); lda v0, 1; callsys: exits with argc.
const std::vector<uint32_t> exitWithArgc = {Memory(0x29, 16, 30, 0), Memory(0x08, 0, 31, 1), Pal(CALLSYS)};

// Each test gets a fresh memory image and processor; Load goes through cpu.Initialize, which reads
// the file, places its segments and builds the initial stack.
class Loading : public ::testing::Test {
 protected:
  Sparse64BitMemorySpace memory;
  RecordingClient client;
  Quill::AlphaProcessor cpu;
  void SetUp() override { memory.Initialize(16, 16, 16, 16); }
  bool Load(const TempFile& file, const char** argv, const char** envp) {
    return cpu.Initialize(&client, &memory, file.path.c_str(), argv, envp);
  }
  // Reads bytes up to the first zero, with no bound, so the address must point at a terminated
  // string.
  std::string StringAt(uint64_t address) {
    std::string s;
    for (char c; (c = static_cast<char>(memory.ReadMemory8(address))) != 0; ++address) s += c;
    return s;
  }
  uint64_t Q(uint64_t address) { return memory.ReadMemory64(address); }
};

// At STACK_BASE the stack holds argc, the argv pointers, a null, the envp pointers and a null:
// seven quadwords here. The strings follow them, so the first one starts at base + 56. ELF leaves
// gp at 0.
TEST_F(Loading, ElfProgramRunsWithItsArguments) {
  TempFile exe(ElfImage(CODE, {{CODE, Bytes(exitWithArgc)}, {DATA, {1, 2, 3}}}));
  const char* argv[] = {"prog", "x", "yz", nullptr};
  const char* envp[] = {"A=1", nullptr};
  ASSERT_TRUE(Load(exe, argv, envp));
  EXPECT_EQ(cpu.ProgramCounter, CODE);
  EXPECT_EQ(cpu.GeneralPurposeRegisters[Quill::sp], Loader::STACK_BASE);
  EXPECT_EQ(cpu.GeneralPurposeRegisters[Quill::gp], 0u);
  EXPECT_EQ(memory.ReadMemory8(DATA + 2), 3);
  const uint64_t base = Loader::STACK_BASE;
  EXPECT_EQ(Q(base), 3u);
  EXPECT_EQ(StringAt(Q(base + 8)), "prog");
  EXPECT_EQ(StringAt(Q(base + 16)), "x");
  EXPECT_EQ(StringAt(Q(base + 24)), "yz");
  EXPECT_EQ(Q(base + 32), 0u);
  EXPECT_EQ(StringAt(Q(base + 40)), "A=1");
  EXPECT_EQ(Q(base + 48), 0u);
  EXPECT_EQ(Q(base + 8), base + 56);
  ErrCapture err;
  EXPECT_FALSE(cpu.Continue());
  // The program exits with argc, 3 for prog, x and yz.
  EXPECT_EQ(cpu.ExitStatus, 3);
}

TEST_F(Loading, InitialStackLayout) {
  const char* argv[] = {"a", "bc", nullptr};
  const char* envp[] = {"def", nullptr};
  std::vector<unsigned char> block(Loader::InitialStackSize(argv, envp));
  // The pointer part is argc 8 + two argv 16 + null 8 + one envp 8 + null 8 = 48 bytes. The
  // strings "a", "bc" and "def" with their terminators add 2 + 3 + 4 = 9, giving 57.
  EXPECT_EQ(block.size(), 57u);
  EXPECT_EQ(Loader::FormulateInitialStack(0x1000, 2, argv, envp, block.data()), 57);
  uint64_t first, env;
  memcpy(&first, &block[8], 8);
  memcpy(&env, &block[32], 8);
  EXPECT_EQ(first, 0x1000u + 48);
  // The environment string starts after "a\0" and "bc\0": 48 + 2 + 3 = 53.
  EXPECT_EQ(env, 0x1000u + 53);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[53])), "def");
}

TEST_F(Loading, DefaultListsAndEmptyLists) {
  TempFile exe(ElfImage(CODE, {{CODE, Bytes(exitWithArgc)}}));
  ASSERT_TRUE(Load(exe, nullptr, nullptr));
  const uint64_t base = Loader::STACK_BASE;
  // With null lists the loader uses one argument, "arg0", so envp starts at base + 24 after argc,
  // its pointer and a null, and holds two defaults before its null at base + 40.
  EXPECT_EQ(Q(base), 1u);
  EXPECT_EQ(StringAt(Q(base + 8)), "arg0");
  EXPECT_EQ(StringAt(Q(base + 24)), "TERM=vt100");
  EXPECT_EQ(StringAt(Q(base + 32)), "user=noone");
  EXPECT_EQ(Q(base + 40), 0u);

  const char* none[] = {nullptr};
  Quill::AlphaProcessor other;
  Sparse64BitMemorySpace image;
  image.Initialize(16, 16, 16, 16);
  // Lists holding only a null are taken as given rather than replaced by defaults: argc 0, then
  // the argv null at base + 8 and the envp null at base + 16.
  ASSERT_TRUE(other.Initialize(&client, &image, exe.path.c_str(), none, none));
  EXPECT_EQ(image.ReadMemory64(base), 0u);
  EXPECT_EQ(image.ReadMemory64(base + 8), 0u);
  EXPECT_EQ(image.ReadMemory64(base + 16), 0u);
}

TEST_F(Loading, AnEnvironmentOfAnySizeFits) {
  TempFile exe(ElfImage(CODE, {{CODE, Bytes(exitWithArgc)}}));
  std::vector<std::string> strings;
  // 3000 strings of about 74 bytes each make over 200 KB of environment.
  for (int i = 0; i < 3000; ++i) strings.push_back("VARIABLE" + std::to_string(i) + "=" + std::string(60, 'v'));
  std::vector<const char*> envp;
  for (const std::string& s : strings) envp.push_back(s.c_str());
  envp.push_back(nullptr);
  const char* argv[] = {"prog", nullptr};
  ASSERT_TRUE(Load(exe, argv, envp.data()));
  // Past argc (8) and the argv pointer and its null (16), the 3000th envp pointer sits at index
  // 2999.
  const uint64_t lastPointer = Loader::STACK_BASE + 8 + 16 + 8 * 2999;
  EXPECT_EQ(StringAt(Q(lastPointer)), strings.back());
  EXPECT_EQ(Q(lastPointer + 8), 0u);
}

TEST_F(Loading, EcoffSetsTheGlobalPointerAndSkipsBss) {
  const uint64_t bss = DATA + 0x1000;
  // Writing a zero first makes the page exist, so any bytes wrongly copied into it would show.
  memory.WriteMemory64(bss, 0);  // the page exists; bss must stay zero
  TempFile exe(EcoffImage(CODE, 0x140008000ull,
                          {{CODE, Bytes(exitWithArgc)}, {DATA, {9, 8, 7}}, {bss, std::vector<uint8_t>(64, 0xEE)},
                           {DATA + 0x2000, {}}},
                          {true, true, false, true}));
  const char* argv[] = {"p", "q", nullptr};
  const char* envp[] = {nullptr};
  ASSERT_TRUE(Load(exe, argv, envp));
  EXPECT_EQ(cpu.ProgramCounter, CODE);
  EXPECT_EQ(cpu.GeneralPurposeRegisters[Quill::gp], 0x140008000ull);
  EXPECT_EQ(memory.ReadMemory8(DATA + 1), 8);
  EXPECT_EQ(memory.ReadMemory64(bss), 0u);
  ErrCapture err;
  EXPECT_FALSE(cpu.Continue());
  // The exit status is argc, 2 for p and q.
  EXPECT_EQ(cpu.ExitStatus, 2);
}

TEST_F(Loading, AnyFileThatIsNotElfIsReadAsEcoff) {
  const char* argv[] = {"p", nullptr};
  {
    // No sections at all: read as ECOFF, then refused, for nothing holds its
    // entry point (it would run through empty memory without end).
    TempFile exe(std::vector<uint8_t>(2000, 0));
    StdoutCapture out;
    ErrCapture err;
    EXPECT_FALSE(Load(exe, argv, argv + 1));
    EXPECT_EQ(out.Text(), "Entry point 0 lies in no loaded section\nCould not load file!\n");
  }
  // ELF is told by its first two bytes alone.
  std::vector<uint8_t> elf = ElfImage(CODE, {{CODE, Bytes(exitWithArgc)}});
  // Byte 2 of the magic and the class byte at 4 are altered, yet the image still loads as ELF at
  // CODE.
  elf[2] = 'X';
  elf[4] = 9;
  TempFile odd(elf);
  EXPECT_TRUE(Load(odd, argv, argv + 1));
  EXPECT_EQ(cpu.ProgramCounter, CODE);
}

// An empty message means only the general failure line is printed.
struct Refusal {
  const char* name;
  std::vector<uint8_t> image;
  const char* message;  // on the standard output, before "Could not load file!"
};

TEST_F(Loading, BadFilesAreRefusedWithAMessage) {
  std::vector<Segment> many;
  // 21 is one above the limit of 20; the builders write only 20 headers but put 21 in the count
  // field.
  for (int i = 0; i < 21; ++i) many.push_back({CODE + 0x100 * i, Bytes(exitWithArgc)});
  std::vector<Segment> manySections = many;
  std::vector<uint8_t> shortElf = ElfImage(CODE, {{CODE, Bytes(exitWithArgc)}});
  // 1383 is one below the smallest file accepted, so even a well-formed ELF header is refused with
  // no specific message.
  shortElf.resize(1383);  // the ELF path itself would need only 1184 bytes
  const Refusal refusals[] = {
      {"one byte short", std::vector<uint8_t>(1383, 0), ""},
      {"short ELF", shortElf, ""},
      {"21 program headers", ElfImage(CODE, many), "Too many program headers: 21 (at most 20)\n"},
      {"21 sections", EcoffImage(CODE, 0, manySections, std::vector<bool>(21, true)),
       "Too many section headers: 21 (at most 20)\n"},
      {"segment past the end", ElfImage(CODE, {{CODE, Bytes(exitWithArgc), 4000}}, -1, 4004),
       "error loading section of file\n"},
      {"size beyond 32 bits", ElfImage(CODE, {{CODE, Bytes(exitWithArgc), 0, 0x100000004ull}}),
       "error loading section of file\n"},
      {"section larger than the file", EcoffImage(CODE, 0, {{CODE, Bytes(exitWithArgc), 0, 1u << 30}}, {true}),
       "error loading section of file\n"},
  };
  // Each refusal prints its own line and then the general one on standard output, and names the
  // path on the error channel.
  for (const Refusal& r : refusals) {
    TempFile exe(r.image);
    const char* argv[] = {"p", nullptr};
    ErrCapture err;
    StdoutCapture out;
    EXPECT_FALSE(Load(exe, argv, argv + 1)) << r.name;
    EXPECT_EQ(out.Text(), std::string(r.message) + "Could not load file!\n") << r.name;
    EXPECT_NE(err.Text().find("]:  Error loading " + exe.path + "\n"), std::string::npos) << r.name;
  }
  {
    StdoutCapture out;
    ErrCapture err;
    // A file that cannot be opened gets only its own line, with no general failure line after it.
    EXPECT_FALSE(cpu.Initialize(&client, &memory, "/no/such/executable", nullptr, nullptr));
    EXPECT_EQ(out.Text(), "Error reading input file: /no/such/executable\n");
  }
}

TEST_F(Loading, HeaderDumps) {
  Quill::LinuxAlphaBinaryExecFile file;
  std::vector<uint8_t> elf = ElfImage(CODE, {{CODE, Bytes(exitWithArgc)}});
  // The dump reads the header struct copied from the start of the ELF image.
  memcpy(&file, elf.data(), sizeof file);
  StdoutCapture out;
  EXPECT_TRUE(Loader::DumpHeader(&file));
  const std::string text = out.Text();
  // Padding prints the type (2) and machine (0x9026) fields at offsets 16 and 18 read as one
  // little-endian word, 0x90260002.
  EXPECT_NE(text.find("** Dump ExecFile Header\n-->LinuxAlphaBinaryFileHeader\nFileHeader->MagicNumber = \x7f"
                      "ELF\x02\x01\x01\nFileHeader->Padding = 90260002\nFileHeader->InitialPC = 120000000\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("-->LinuxAlphaBinaryProgramHeader 0\nProgramHeader->Type = 1\n"), std::string::npos);
  // Size c is hexadecimal 12: three instructions of four bytes.
  EXPECT_NE(text.find("ProgramHeader->Size = c\n"), std::string::npos);
}

}  // namespace
