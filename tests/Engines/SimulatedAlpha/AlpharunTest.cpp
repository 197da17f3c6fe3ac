// alpharun passes the program's output and exit status through.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/Engines/SimulatedAlpha/AlphaTestSupport.h"

using namespace AlphaTest;

namespace {

// Holds the exit code of alpharun, or -1 when it did not exit normally, together with the full
// text of its standard output and error.
struct RunResult {
  int status;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the ALPHARUN_PATH binary through the shell with input from /dev/null and each output stream
// sent to a file named after this process's id. The files are read back and then removed, so each
// call starts with empty files.
RunResult Alpharun(const std::string& arguments) {
  const std::string out = "/tmp/alpharun-test-out-" + std::to_string(getpid());
  const std::string err = out + ".err";
  const std::string command = std::string(ALPHARUN_PATH) + " " + arguments + " >" + out + " 2>" + err + " </dev/null";
  const int raw = system(command.c_str());
  // WEXITSTATUS is meaningful only when WIFEXITED holds; a run ended by a signal reports -1.
  RunResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}

// write(1, "hi\n", 3); exit(7)
const std::vector<uint32_t> hello = {
    Memory(0x08, 16, 31, 1),           // lda a0, 1
    Memory(0x08, 17, 31, 5),           // lda a1, 5
    OperateLiteral(0x12, 0x39, 17, 30, 17),  // sll a1, 30, a1: 0x140000000
    Memory(0x08, 18, 31, 3),           // lda a2, 3
    Memory(0x08, 0, 31, 4),            // lda v0, 4
    Pal(CALLSYS),
    Memory(0x08, 16, 31, 7),           // lda a0, 7
    Memory(0x08, 0, 31, 1),            // lda v0, 1
    Pal(CALLSYS),
};

// The hello image writes three bytes from DATA (5 << 30 is 0x140000000) to descriptor 1 and exits
// with 7. Under -q the error stream stays empty; under -s it reports the exit and counts 9
// instructions, every word of hello including both callsys.
TEST(Alpharun, PassesOutputAndExitStatusThrough) {
  TempFile exe(ElfImage(CODE, {{CODE, Bytes(hello)}, {DATA, {'h', 'i', '\n'}}}));
  RunResult r = Alpharun("-q " + exe.path);
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "hi\n");
  EXPECT_EQ(r.err, "");
  // Words after the image path go to the program and leave its exit status unchanged.
  r = Alpharun("-s " + exe.path + " extra args");
  EXPECT_EQ(r.status, 7);
  EXPECT_NE(r.err.find("Simulated app called exit"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("alpharun: 9 instructions in "), std::string::npos) << r.err;
}

TEST(Alpharun, ArgumentsOrTheLoadersDefaults) {
  // ldq a0, 0(sp); lda v0, 1; callsys: exits with argc.
  TempFile exe(ElfImage(CODE, {{CODE, Bytes({Memory(0x29, 16, 30, 0), Memory(0x08, 0, 31, 1), Pal(CALLSYS)})}}));
  // The program name plus a, b and c gives argc 4; -n drops the given list for the loader's
  // default; "--" ends alpharun's options, so "-x" reaches the program and argc is 2.
  EXPECT_EQ(Alpharun("-q " + exe.path + " a b c").status, 4);
  EXPECT_EQ(Alpharun("-q -n " + exe.path + " a b c").status, 1);  // just "arg0"
  EXPECT_EQ(Alpharun("-q -- " + exe.path + " -x").status, 2);
}

TEST(Alpharun, LimitsUsageAndLoadFailures) {
  // A br with displacement -1 targets itself, so the program never ends and only the -m limit
  // stops it.
  TempFile loop(ElfImage(CODE, {{CODE, Bytes({Branch(0x30, 31, -1)})}}));
  RunResult r = Alpharun("-q -m 1000 " + loop.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("instruction limit 1000 reached"), std::string::npos) << r.err;
  r = Alpharun("");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("usage: alpharun"), std::string::npos);
  r = Alpharun("-m x " + loop.path);
  EXPECT_EQ(r.status, 1);
  // 100 zero bytes cannot be loaded; the loader's message goes to standard output and the path to
  // standard error.
  TempFile tiny(std::vector<uint8_t>(100, 0));
  r = Alpharun(tiny.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Could not load file!\n");
  EXPECT_NE(r.err.find("Error loading " + tiny.path), std::string::npos) << r.err;
}

}  // namespace
