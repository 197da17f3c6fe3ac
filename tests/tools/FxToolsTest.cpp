// The fxas and fxdis programs, the fixture rule, and pc symbols of Alpha
// executables.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/FxText/AlphaElfSymbols.h"
#include "tools/FxText/FxAssembler.h"

namespace {

// The build and source trees: from the environment that ctest sets, or as
// configured.
std::string BinaryDir() {
  // Each of these falls back to the compiled-in default only when getenv returns null, so an empty
  // variable still wins and yields an empty directory.
  const char* d = std::getenv("TRELLIS_BINARY_DIR");
  return d ? d : FX_TEST_BINARY_DIR;
}

std::string SourceDir() {
  const char* d = std::getenv("TRELLIS_SOURCE_DIR");
  return d ? d : FX_TEST_SOURCE_DIR;
}

// A fresh directory under /tmp for one test. Write puts the test's files in it, and Execute puts
// the captured stdout and stderr files in it, so tests never see each other's files. The
// destructor removes the whole tree.
class Scratch {
 public:
  Scratch() {
    // mkdtemp rewrites the six X's in place, so the template has to be a writable char array
    // rather than a pointer to a literal.
    char tmpl[] = "/tmp/fxtools-XXXXXX";
    const char* d = mkdtemp(tmpl);
    EXPECT_NE(d, nullptr);
    dir = d ? d : "/tmp";
  }
  ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string path = dir + "/" + name;
    // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
    // before the path is handed back.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string dir;
};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Outcome {
  int status;
  std::string out, err;
};

// Runs the command through the shell with both streams redirected into the scratch directory, then
// reads them back. The status is the exit code, or -1 when the process did not exit normally. Each
// call overwrites the previous call's stdout and stderr files.
Outcome Execute(const std::string& command, const Scratch& s) {
  std::string out = s.dir + "/stdout", err = s.dir + "/stderr";
  int rc = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, Slurp(out), Slurp(err)};
}

std::string Fxas() { return BinaryDir() + "/tools/fxas"; }
std::string Fxdis() { return BinaryDir() + "/tools/fxdis"; }

// The text is already in the exact form fxdis prints, so the disassembly of its binary can be
// compared with it byte for byte.
const char* const program =
    "function add2 first=i0 native=1 main=1\n"
    "i0: src reg=16\n"
    "i1: src reg=17\n"
    "i2: Add i0, i1\n"
    "i3: sink i2\n"
    "i4: isret i2, i0\n";

TEST(FxToolsTest, AssembleThenDisassemble) {
  Scratch s;
  std::string src = s.Write("p.fxs", program);
  // With no -o, fxas writes p.fx next to p.fxs, which the disassembly below depends on.
  Outcome as = Execute(Fxas() + " " + src, s);
  ASSERT_EQ(as.status, 0) << as.err;
  EXPECT_EQ(as.err, "");
  Outcome dis = Execute(Fxdis() + " " + s.dir + "/p.fx", s);
  EXPECT_EQ(dis.status, 0) << dis.err;
  EXPECT_EQ(dis.out, program);

  // Bytes after the last record are ignored.
  s.Write("tail.fx", Slurp(s.dir + "/p.fx") + "extra bytes");
  Outcome tail = Execute(Fxdis() + " " + s.dir + "/tail.fx", s);
  EXPECT_EQ(tail.status, 0) << tail.err;
  EXPECT_EQ(tail.out, program);
}

TEST(FxToolsTest, BadTextFailsWithFileAndLine) {
  Scratch s;
  std::string src = s.Write("bad.fxs", "a: src\nb: Add a, nowhere\n");
  Outcome as = Execute(Fxas() + " -o " + s.dir + "/bad.fx " + src, s);
  EXPECT_EQ(as.status, 1);
  EXPECT_EQ(as.err, src + ":2: undefined label 'nowhere'\n");
  EXPECT_FALSE(std::ifstream(s.dir + "/bad.fx").good()) << "no output for a bad text";
}

TEST(FxToolsTest, BadBinariesEndWithStatus1) {
  Scratch s;
  // The binary is built in-process, so the test can cut and patch known bytes of it.
  std::string bytes = FxAssembler::Assemble(program, "p.fxs").Encode();
  // Dropping the final byte leaves the last 4-byte field of the last record, i4, incomplete.
  s.Write("short.fx", bytes.substr(0, bytes.size() - 1));
  Outcome cut = Execute(Fxdis() + " " + s.dir + "/short.fx", s);
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("short.fx: bad Fluxion binary: the file ends in the middle of a 4-byte field (in the instruction list, instruction record 4"),
            std::string::npos)
      << cut.err;
  EXPECT_EQ(cut.out, "");

  // The same program with a producer naming port 7: the last producer entry
  // of the last record (isret's input 1, producer i0) ends the file.
  std::string port7 = bytes;
  // The final 4 bytes are the output-list count, so index size-5 is the byte just before it, which
  // the expected message shows is read as the port of isret's second producer.
  port7[port7.size() - 4 - 1] = 7;  // the entry's port, before the output-list count
  s.Write("port7.fx", port7);
  Outcome bad = Execute(Fxdis() + " " + s.dir + "/port7.fx", s);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("producer entry names port 7; ports are 0 to 3 (in the instruction list, instruction record 4, input port 1, producer 0"),
            std::string::npos)
      << bad.err;
}

TEST(FxToolsTest, UncheckedTextWritesABadBinary) {
  Scratch s;
  // unchecked lets port 7 through the assembler's port checks. mirror off keeps the assembler from
  // adding b to a's outputs at port 7. This leaves fxdis alone to reject b's input entry.
  std::string src = s.Write("p7.fxs", "unchecked\nmirror off\na: src -> b\nb: sink a.7\n");
  Outcome as = Execute(Fxas() + " " + src, s);
  ASSERT_EQ(as.status, 0) << as.err;
  Outcome dis = Execute(Fxdis() + " " + s.dir + "/p7.fx", s);
  EXPECT_EQ(dis.status, 1);
  EXPECT_NE(dis.err.find("producer entry names port 7; ports are 0 to 3 (in the instruction list, instruction record 1, "
                         "input port 0, producer 0"),
            std::string::npos)
      << dis.err;
}

TEST(FxToolsTest, FixturesAreAssembledAtBuildTime) {
  // This only exists if the build has assembled the fixture beforehand.
  std::string fx = BinaryDir() + "/fixtures/native_add.fx";
  ASSERT_TRUE(std::ifstream(fx).good()) << fx;
  Scratch s;
  Outcome dis = Execute(Fxdis() + " " + fx, s);
  EXPECT_EQ(dis.status, 0) << dis.err;
  // The fixture's text is written in the form fxdis prints.
  EXPECT_EQ(dis.out, Slurp(SourceDir() + "/tests/fixtures/native_add.fxs"));
}

// A minimal Alpha ELF executable: a symbol table with one defined symbol,
// one undefined symbol, and its string table.
std::string TinyAlphaElf() {
  // The first 64 bytes become the ELF64 header. The string table starts at 64 and runs to 79, the
  // three 24-byte symbols (null, compute, undef) fill 80 to 151, and the three 64-byte section
  // headers (null, symtab, strtab) start at 160.
  std::string f(64, '\0');
  // Writes v little-endian in width bytes, growing the string with zeros when the field runs past
  // its end.
  auto put = [&](size_t at, uint64_t v, int width) {
    if (f.size() < at + width) f.resize(at + width, '\0');
    for (int i = 0; i < width; ++i) f[at + i] = char(v >> (8 * i));
  };
  // The explicit length keeps the embedded NULs. "compute" starts at offset 1 and "undef" at
  // offset 9.
  const std::string strtab = std::string("\0compute\0undef\0", 15);
  const size_t strOff = 64, symOff = 80, shOff = 160;
  f.replace(0, 4, "\x7f" "ELF");
  f[4] = 2;  // 64-bit
  f[5] = 1;  // little-endian
  f[6] = 1;
  put(16, 2, 2);       // executable
  put(18, 0x9026, 2);  // Alpha
  put(20, 1, 4);
  // e_shoff, then e_ehsize, e_shentsize and e_shnum at 0x34, 0x3a and 0x3c.
  put(0x28, shOff, 8);
  put(0x34, 64, 2);
  put(0x3a, 64, 2);
  put(0x3c, 3, 2);
  f.resize(strOff);
  f += strtab;
  f.resize(symOff, '\0');
  // Symbol 1 holds st_name at +0, st_shndx at +6 and st_value at +8. Symbol 0 stays all zero.
  put(symOff + 24 + 0, 1, 4);                // "compute"
  put(symOff + 24 + 6, 1, 2);                // defined in section 1
  put(symOff + 24 + 8, 0x120001230ull, 8);
  // st_shndx is left 0, so the reader treats this symbol as undefined and skips it.
  put(symOff + 48 + 0, 9, 4);                // "undef", section 0
  put(symOff + 48 + 8, 0x999, 8);
  f.resize(shOff + 3 * 64, '\0');
  const size_t sym = shOff + 64, str = shOff + 128;
  // sh_type 2 (symbol table). sh_size 72 covers three 24-byte entries, and sh_link 2 points at the
  // string table's header.
  put(sym + 4, 2, 4);  // symbol table
  put(sym + 0x18, symOff, 8);
  put(sym + 0x20, 72, 8);
  put(sym + 0x28, 2, 4);
  put(sym + 0x38, 24, 8);
  put(str + 4, 3, 4);  // string table
  put(str + 0x18, strOff, 8);
  put(str + 0x20, strtab.size(), 8);
  return f;
}

TEST(FxToolsTest, FunctionPcFromAnAlphaSymbol) {
  Scratch s;
  std::string elf = s.Write("prog", TinyAlphaElf());
  AlphaElfSymbols symbols(elf);
  uint64_t v = 0;
  EXPECT_TRUE(symbols.Find("compute", &v));
  EXPECT_EQ(v, 0x120001230u);
  EXPECT_FALSE(symbols.Find("undef", &v));

  // 0x120001230 + 8 = 0x120001238, and 0x120001230 - 16 = 0x120001220.
  FxProgram p = FxAssembler::Assemble("function f pc=compute+8 localpc=compute-16\na: src\n", "t.fxs", elf);
  EXPECT_EQ(p.functions[0].pc, 0x120001238u);
  EXPECT_EQ(p.functions[0].localInvocationPC, 0x120001220u);
  // The elf directive names the executable relative to the text's folder.
  FxProgram q = FxAssembler::Assemble("elf \"prog\"\nfunction f pc=compute\na: src\n", s.dir + "/t.fxs");
  EXPECT_EQ(q.functions[0].pc, 0x120001230u);

  // A symbol that is present but has section index 0 gives the same message as an absent one.
  const std::pair<std::string, std::string> errors[] = {
      {"function f pc=undef\na: src\n", "t.fxs:1: symbol 'undef' is not in the Alpha executable"},
      {"function f pc=nosuch+4\na: src\n", "t.fxs:1: symbol 'nosuch' is not in the Alpha executable"},
  };
  for (const auto& [text, message] : errors) {
    try {
      FxAssembler::Assemble(text, "t.fxs", elf);
      ADD_FAILURE() << text;
    } catch (const FxError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  // 100 bytes pass the 64-byte size check but fail the magic check.
  std::string notElf = s.Write("notelf", std::string(100, 'x'));
  try {
    FxAssembler::Assemble("function f pc=main\na: src\n", "t.fxs", notElf);
    ADD_FAILURE();
  } catch (const FxError& e) {
    EXPECT_NE(std::string(e.what()).find("not an ELF file"), std::string::npos) << e.what();
  }
}

TEST(FxToolsTest, SymbolsOfACompiledAlphaProgram) {
  // A real executable from the cross compiler: the symbol's value is what nm shows.
  Scratch s;
  s.Write("p.c", "long compute(long x) { return x * 3; }\nvoid _start(void) { for (;;) compute(1); }\n");
  Outcome cc = Execute("alpha-linux-gnu-gcc -O2 -static -nostdlib -ffreestanding -fno-builtin -o " + s.dir + "/p " +
                       s.dir + "/p.c",
                   s);
  // The test stops here when the cross compiler is not installed.
  ASSERT_EQ(cc.status, 0) << "alpha-linux-gnu-gcc is needed: " << cc.err;
  Outcome nm = Execute("alpha-linux-gnu-nm " + s.dir + "/p", s);
  ASSERT_EQ(nm.status, 0) << nm.err;
  // An nm line reads "<hex value> T compute". The value is taken from the start of that line, and
  // stoull stops at the space before the T.
  size_t at = nm.out.find(" T compute\n");
  ASSERT_NE(at, std::string::npos) << nm.out;
  size_t start = nm.out.rfind('\n', at);
  uint64_t want = std::stoull(nm.out.substr(start == std::string::npos ? 0 : start + 1, at), nullptr, 16);
  FxProgram p = FxAssembler::Assemble("function f pc=compute+8\na: src\n", "t.fxs", s.dir + "/p");
  EXPECT_EQ(p.functions[0].pc, want + 8);
}

}  // namespace
