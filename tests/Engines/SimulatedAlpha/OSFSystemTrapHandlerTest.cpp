// The system calls, carried out on the host: results and errors, the limits
// on counts and names, the fcntl translation, the simulator's own
// descriptors and those the program leaves open at its end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engines/SimulatedAlpha/OSFSystemTrapHandler.h"
#include "Engines/SimulatedAlpha/OutputPaths.h"
#include "Util/File.h"
#include "tests/Engines/SimulatedAlpha/AlphaTestSupport.h"

using namespace AlphaTest;
using Quill::OSFSystemTrapHandler;

namespace {

constexpr uint64_t FAILED = ~uint64_t(0);

struct Outcome {
  uint64_t v0, a3;
};

Outcome Call(Machine& m, uint64_t number, uint64_t a0 = 0, uint64_t a1 = 0, uint64_t a2 = 0, uint64_t a3 = 0) {
  m.R(Quill::v0) = number;
  m.R(Quill::a0) = a0;
  m.R(Quill::a1) = a1;
  m.R(Quill::a2) = a2;
  m.R(Quill::a3) = a3;
  m.cpu.theSystemTrapHandler.HandleSystemTrap(&m.cpu, nullptr);
  return {m.R(Quill::v0), m.R(Quill::a3)};
}

void PutString(Machine& m, uint64_t at, const std::string& s) { m.cpu.CopyFromHost(at, s.c_str(), s.size() + 1); }

// A scratch directory, left again on destruction.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/alpha-syscall-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() {
    std::string command = "rm -rf " + path;
    if (system(command.c_str()) != 0) perror("rm");
  }
  std::string path;
};

TEST(OSFSystemCalls, WriteCountIsClampedBeforeTheCopy) {
  Machine m;
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  fcntl(p[0], F_SETFL, O_NONBLOCK);
  fcntl(p[1], F_SETPIPE_SZ, 1 << 16);
  std::string text(10000, 'x');
  m.cpu.CopyFromHost(DATA, text.data(), text.size());
  Outcome o = Call(m, 4, p[1], DATA, 10000);
  EXPECT_EQ(o.v0, 8192u);
  EXPECT_EQ(o.a3, 0u);
  // A negative count copies nothing and writes nothing.
  o = Call(m, 4, p[1], DATA, static_cast<uint64_t>(-5));
  EXPECT_EQ(o.v0, 0u);
  EXPECT_EQ(o.a3, 0u);
  o = Call(m, 4, p[1], DATA, 0xFFFFFFFF00000003ull);  // the low 32 bits count: 3
  EXPECT_EQ(o.v0, 3u);
  char buffer[16384];
  EXPECT_EQ(read(p[0], buffer, sizeof buffer), 8195);
  close(p[0]);
  close(p[1]);
}

TEST(OSFSystemCalls, ReadCountIsClampedToo) {
  Machine m;
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::string text(9000, 'y');
  ASSERT_EQ(write(p[1], text.data(), text.size()), 9000);
  Outcome o = Call(m, 3, p[0], DATA, static_cast<uint64_t>(-1));
  EXPECT_EQ(o.v0, 0u);
  EXPECT_EQ(o.a3, 0u);
  o = Call(m, 3, p[0], DATA, 0);
  EXPECT_EQ(o.v0, 0u);
  o = Call(m, 3, p[0], DATA, 20000);
  EXPECT_EQ(o.v0, 8192u);
  EXPECT_EQ(m.memory.ReadMemory8(DATA + 8191), 'y');
  EXPECT_EQ(m.memory.ReadMemory8(DATA + 8192), 0);
  close(p[1]);
  o = Call(m, 3, p[0], DATA, 20000);
  EXPECT_EQ(o.v0, 808u);
  o = Call(m, 3, p[0], DATA, 20000);  // end of file
  EXPECT_EQ(o.v0, 0u);
  EXPECT_EQ(o.a3, 0u);
  close(p[0]);
  o = Call(m, 3, p[0], DATA, 10);  // a closed descriptor: the host's error number
  EXPECT_EQ(o.v0, static_cast<uint64_t>(EBADF));
  EXPECT_EQ(o.a3, FAILED);
}

TEST(OSFSystemCalls, SelectCountIsClampedToTheSets) {
  Machine m;
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_LT(p[1], 32);
  ASSERT_EQ(write(p[1], "z", 1), 1);
  const uint32_t readSet = (1u << p[0]) | (1u << p[1]);
  m.memory.WriteMemory32(DATA, readSet);
  Outcome o = Call(m, 93, 100000, DATA, 0, 0);
  EXPECT_EQ(o.a3, 0u);
  EXPECT_EQ(o.v0, 1u);
  EXPECT_EQ(m.memory.ReadMemory32(DATA), 1u << p[0]);
  o = Call(m, 93, static_cast<uint64_t>(-1), 0, 0, 0);
  EXPECT_EQ(o.v0, 0u);
  EXPECT_EQ(o.a3, 0u);
  close(p[0]);
  close(p[1]);
}

TEST(OSFSystemCalls, FcntlTranslatesItsCommandsAndFlags) {
  TempDir dir;
  Machine m;
  const std::string name = dir.path + "/f";
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(fd, 0);
  Outcome o = Call(m, 92, fd, 3 /* F_GETFL */, 0);
  EXPECT_EQ(o.a3, 0u);
  EXPECT_EQ(o.v0, 0x0009u);  // write only | append, in OSF/1 bits
  o = Call(m, 92, fd, 4 /* F_SETFL */, 0x0004 /* non-blocking */);
  EXPECT_EQ(o.a3, 0u);
  EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
  EXPECT_FALSE(fcntl(fd, F_GETFL) & O_APPEND);
  o = Call(m, 92, fd, 2 /* F_SETFD */, 1);
  EXPECT_EQ(o.a3, 0u);
  o = Call(m, 92, fd, 1 /* F_GETFD */, 0);
  EXPECT_EQ(o.v0, 1u);
  o = Call(m, 92, fd, 0 /* F_DUPFD */, 20);
  EXPECT_EQ(o.a3, 0u);
  EXPECT_GE(o.v0, 20u);
  close(static_cast<int>(o.v0));
  // Record locks, owners and everything else fail: their arguments would be
  // addresses of the image.
  for (uint64_t command : {5u, 6u, 7u, 8u, 9u, 100u}) {
    o = Call(m, 92, fd, command, DATA);
    EXPECT_EQ(o.a3, FAILED) << command;
    EXPECT_EQ(o.v0, static_cast<uint64_t>(EINVAL)) << command;
  }
  close(fd);
}

TEST(OSFSystemCalls, NamesMustEndWithinTheBuffer) {
  Machine m;
  // 1023 characters and the NUL reach the host, which finds nothing.
  std::string name = "/";
  while (name.size() < 1021) name += "./";
  name.resize(1022, '/');
  name += "q";
  ASSERT_EQ(name.size(), 1023u);
  PutString(m, DATA, name);
  Outcome o = Call(m, 33, DATA, F_OK);
  EXPECT_EQ(o.a3, FAILED);
  EXPECT_EQ(o.v0, static_cast<uint64_t>(ENOENT));
  // One more character leaves no room for the NUL.
  PutString(m, DATA, name + "q");
  for (uint64_t call : {33u, 45u, 10u, 12u, 8u, 67u, 15u}) {
    o = Call(m, call, DATA, 0, 0);
    EXPECT_EQ(o.a3, FAILED) << call;
    EXPECT_EQ(o.v0, static_cast<uint64_t>(ENAMETOOLONG)) << call;
  }
}

// Every call that takes a descriptor fails on one of the simulator's with
// EBADF, as on one never opened, and leaves it open and untouched: the
// files that a File opened or was handed, until it closes them.
TEST(OSFSystemCalls, TheSimulatorsDescriptorsAreOutOfReach) {
  TempDir dir;
  Machine m;
  File own(false);
  ASSERT_EQ(own.Open(dir.path + "/own", File::WRITE_FLAGS), File::SUCCESS);
  const int fd = own.GetFD();
  ASSERT_GT(fd, 2);
  ASSERT_LT(fd, 32);
  PutString(m, DATA, "abc");
  m.memory.WriteMemory32(DATA + 64, 1u << fd);  // a select set
  const struct {
    const char* call;
    uint64_t number, a0, a1, a2, a3;
  } calls[] = {
      {"read", 3, uint64_t(fd), DATA + 128, 3, 0},   {"write", 4, uint64_t(fd), DATA, 3, 0},
      {"close", 6, uint64_t(fd), 0, 0, 0},          {"lseek", 19, uint64_t(fd), 0, 0, 0},
      {"dup", 41, uint64_t(fd), 0, 0, 0},           {"ioctl", 54, uint64_t(fd), 0, 0, 0},
      {"dup2 from", 90, uint64_t(fd), 40, 0, 0},    {"dup2 onto", 90, 1, uint64_t(fd), 0, 0},
      {"fstat", 91, uint64_t(fd), DATA + 256, 0, 0}, {"F_DUPFD", 92, uint64_t(fd), 0, 20, 0},
      {"F_SETFL", 92, uint64_t(fd), 4, 4, 0},        {"F_GETFD", 92, uint64_t(fd), 1, 0, 0},
      {"select", 93, 32, DATA + 64, 0, 0},           {"fsync", 95, uint64_t(fd), 0, 0, 0},
  };
  for (const auto& c : calls) {
    const Outcome o = Call(m, c.number, c.a0, c.a1, c.a2, c.a3);
    EXPECT_EQ(o.a3, FAILED) << c.call;
    EXPECT_EQ(o.v0, static_cast<uint64_t>(EBADF)) << c.call;
  }
  EXPECT_NE(fcntl(fd, F_GETFD), -1);  // still open
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(fcntl(40, F_GETFD), -1);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 0);

  // Closed, the number is the host's again: the program's open takes it and
  // reaches its own file through it.
  ASSERT_EQ(own.Close(), File::SUCCESS);
  PutString(m, DATA + 512, dir.path + "/mine");
  Outcome o = Call(m, 45, DATA + 512, 0x0201 /* write only, create */, 0644);
  ASSERT_EQ(o.a3, 0u);
  ASSERT_EQ(o.v0, static_cast<uint64_t>(fd));
  EXPECT_EQ(Call(m, 4, fd, DATA, 3).v0, 3u);
  EXPECT_EQ(Call(m, 6, fd).a3, 0u);

  // One closed behind its File's back is the program's once the host hands
  // it out (here by dup), or when the program names it for dup2.
  File behind(false);
  ASSERT_EQ(behind.Open("/dev/null", O_WRONLY), File::SUCCESS);
  ASSERT_EQ(close(behind.GetFD()), 0);
  o = Call(m, 41, 1);
  ASSERT_EQ(o.v0, static_cast<uint64_t>(behind.GetFD()));
  EXPECT_EQ(Call(m, 92, o.v0, 1 /* F_GETFD */).a3, 0u);
  EXPECT_EQ(Call(m, 6, o.v0).a3, 0u);
  File behindToo(false);
  ASSERT_EQ(behindToo.Open("/dev/null", O_WRONLY), File::SUCCESS);
  ASSERT_EQ(close(behindToo.GetFD()), 0);
  o = Call(m, 90, 1, behindToo.GetFD());
  EXPECT_EQ(o.a3, 0u);
  EXPECT_EQ(o.v0, static_cast<uint64_t>(behindToo.GetFD()));
  close(behindToo.GetFD());

  // A stream handed to a channel is the simulator's too.
  FILE* trace = tmpfile();
  SimOutput::SetTrace(trace);
  EXPECT_EQ(Call(m, 6, fileno(trace)).a3, FAILED);
  EXPECT_EQ(Call(m, 19, fileno(trace), 0, 0).v0, static_cast<uint64_t>(EBADF));
  ASSERT_EQ(SimOutput::trace.Close(), File::SUCCESS);
  SimOutput::SetTrace(stderr);

  // dup2 onto standard error fails; closing the standard streams succeeds and keeps them open.
  const int spare = dup(1);
  o = Call(m, 90, spare, 2);
  EXPECT_EQ(o.a3, FAILED);
  EXPECT_EQ(o.v0, static_cast<uint64_t>(EBADF));
  o = Call(m, 90, spare, 40);
  EXPECT_EQ(o.a3, 0u);
  EXPECT_EQ(o.v0, 40u);
  close(40);
  close(spare);
  o = Call(m, 6, 1);
  EXPECT_EQ(o.v0, 0u);
  EXPECT_EQ(o.a3, 0u);
  EXPECT_NE(fcntl(1, F_GETFD), -1);
}

// Standard input and output are the program's: a dup2 onto them is the
// host's, so the program's reads and writes of 0 and 1 then reach the file,
// and what the standard output's buffer held went out before the call, to
// where it was written.
TEST(OSFSystemCalls, Dup2OntoStandardInputAndOutputIsTheHosts) {
  TempDir dir;
  Machine m;
  const std::string name = dir.path + "/d2.txt";
  const int file = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GT(file, 2);
  ASSERT_EQ(write(file, "in", 2), 2);
  ASSERT_EQ(lseek(file, 0, SEEK_SET), 0);
  const int savedIn = dup(0), savedOut = dup(1);
  fputs("(buffered before the dup2)", stdout);  // no newline: pending even on a terminal
  ASSERT_NE(__fpending(stdout), 0u);
  const Outcome in = Call(m, 90, file, 0), out = Call(m, 90, file, 1);
  const size_t pending = __fpending(stdout);
  const Outcome read = Call(m, 3, 0, DATA + 64, 2);  // the file's offset, shared, moves past "in"
  PutString(m, DATA, "out");
  const Outcome wrote = Call(m, 4, 1, DATA, 3);
  dup2(savedIn, 0);
  dup2(savedOut, 1);
  close(savedIn);
  close(savedOut);
  fputs("\n", stdout);
  EXPECT_EQ(in.a3, 0u);
  EXPECT_EQ(in.v0, 0u);
  EXPECT_EQ(out.a3, 0u);
  EXPECT_EQ(out.v0, 1u);
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(wrote.v0, 3u);
  EXPECT_EQ(read.v0, 2u);
  EXPECT_EQ(m.memory.ReadMemory16(DATA + 64), 0x6e69u);  // "in"
  close(file);
  char text[64] = {};
  const int back = open(name.c_str(), O_RDONLY);
  ASSERT_GE(back, 0);
  EXPECT_EQ(::read(back, text, sizeof text - 1), 5);
  close(back);
  EXPECT_STREQ(text, "inout");
}

TEST(OSFSystemCalls, PipeDupAndFiles) {
  TempDir dir;
  Machine m;
  Outcome o = Call(m, 42, DATA);
  EXPECT_EQ(o.v0, 0u);
  EXPECT_EQ(o.a3, 0u);
  const int readEnd = static_cast<int32_t>(m.memory.ReadMemory32(DATA));
  const int writeEnd = static_cast<int32_t>(m.memory.ReadMemory32(DATA + 4));
  EXPECT_EQ(m.R(Quill::a2), static_cast<uint64_t>(writeEnd));
  PutString(m, DATA + 64, "ping");
  EXPECT_EQ(Call(m, 4, writeEnd, DATA + 64, 4).v0, 4u);
  o = Call(m, 41, readEnd);
  const int copy = static_cast<int>(o.v0);
  EXPECT_EQ(Call(m, 3, copy, DATA + 128, 100).v0, 4u);
  EXPECT_EQ(m.memory.ReadMemory32(DATA + 128), 0x676e6970u);
  for (int fd : {readEnd, writeEnd, copy}) EXPECT_EQ(Call(m, 6, fd).a3, 0u);

  // open with create, truncate and write only (0x0601), then lseek, fsync, unlink.
  const std::string name = dir.path + "/out";
  PutString(m, DATA, name);
  o = Call(m, 45, DATA, 0x0601, 0644);
  ASSERT_EQ(o.a3, 0u);
  const int fd = static_cast<int>(o.v0);
  EXPECT_EQ(Call(m, 4, fd, DATA + 64, 4).v0, 4u);
  EXPECT_EQ(Call(m, 19, fd, 1, 0).v0, 1u);
  EXPECT_EQ(Call(m, 95, fd).a3, 0u);
  EXPECT_EQ(Call(m, 6, fd).a3, 0u);
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 4);
  EXPECT_EQ(Call(m, 10, DATA).a3, 0u);
  EXPECT_NE(stat(name.c_str(), &st), 0);

  unsigned native = 0;
  uint64_t alpha = 0x0601 | 0x100000;
  EXPECT_TRUE(OSFSystemTrapHandler::TranslateFlagsAlphaToNative(&native, &alpha, Quill::OSF_OpenFlags));
  EXPECT_EQ(native, 0x0241u);
  EXPECT_FALSE(OSFSystemTrapHandler::TranslateFlagsAlphaToNative(&native, nullptr, Quill::OSF_OpenFlags));
  EXPECT_EQ(native, 0u);
}

// The program's end closes what its calls were handed and it left open, as
// its process's end does: every call that hands out a descriptor counts,
// and a number handed to it again is its own again. Until then each stays
// open; the standard three, one it inherited, one that it closed and the
// host then handed to someone else, and one that a File of the simulator
// took after it was closed behind the program's back stay open after.
TEST(OSFSystemCalls, TheProgramsDescriptorsAreClosedAtItsEnd) {
  TempDir dir;
  Machine m;
  const int inherited = open("/dev/null", O_RDONLY);
  ASSERT_GT(inherited, 2);
  ASSERT_LT(inherited, 40);
  PutString(m, DATA, dir.path + "/made");
  const struct {
    const char* call;
    uint64_t number, a0, a1, a2;
  } calls[] = {
      {"open", 45, DATA, 0x0201 /* write only, create */, 0644},
      {"creat", 8, DATA, 0644, 0},
      {"dup", 41, uint64_t(inherited), 0, 0},
      {"dup2", 90, uint64_t(inherited), 40, 0},
      {"F_DUPFD", 92, uint64_t(inherited), 0 /* F_DUPFD */, 50},
  };
  std::vector<int> programs;
  for (const auto& c : calls) {
    const Outcome o = Call(m, c.number, c.a0, c.a1, c.a2);
    ASSERT_EQ(o.a3, 0u) << c.call;
    programs.push_back(static_cast<int>(o.v0));
  }
  ASSERT_EQ(Call(m, 42, DATA + 512).a3, 0u);  // pipe: both ends
  programs.push_back(static_cast<int32_t>(m.memory.ReadMemory32(DATA + 512)));
  programs.push_back(static_cast<int32_t>(m.memory.ReadMemory32(DATA + 516)));
  // Closed by the program, the number is handed to someone else.
  const int given = static_cast<int>(Call(m, 45, DATA, 0, 0).v0);
  ASSERT_EQ(Call(m, 6, given).a3, 0u);
  const int other = open("/dev/null", O_RDONLY);
  ASSERT_EQ(other, given);
  // Closed behind the program's back, the number goes to a File.
  const int lost = static_cast<int>(Call(m, 45, DATA, 0, 0).v0);
  ASSERT_EQ(close(lost), 0);
  File own(false);
  ASSERT_EQ(own.Open("/dev/null", O_WRONLY), File::SUCCESS);
  ASSERT_EQ(own.GetFD(), lost);
  // Closed by the program and handed to it again.
  const int again = static_cast<int>(Call(m, 45, DATA, 0, 0).v0);
  ASSERT_EQ(Call(m, 6, again).a3, 0u);
  ASSERT_EQ(Call(m, 45, DATA, 0, 0).v0, static_cast<uint64_t>(again));
  programs.push_back(again);
  // Onto itself, dup2 hands nothing new; closing a standard stream keeps it.
  EXPECT_EQ(Call(m, 90, inherited, inherited).v0, static_cast<uint64_t>(inherited));
  EXPECT_EQ(Call(m, 6, 1).a3, 0u);

  for (int fd : programs) EXPECT_NE(fcntl(fd, F_GETFD), -1) << fd << " closed while the program runs";
  m.cpu.theSystemTrapHandler.CloseProgramDescriptors();
  for (int fd : programs) EXPECT_EQ(fcntl(fd, F_GETFD), -1) << fd << " left open at the program's end";
  for (int fd : {0, 1, 2, inherited, other, lost}) EXPECT_NE(fcntl(fd, F_GETFD), -1) << fd << " closed";
  EXPECT_TRUE(File::IsHeld(lost));
  // What was closed is forgotten: a number the host hands out again is not
  // closed by a second end.
  const int reused = open("/dev/null", O_RDONLY);
  ASSERT_EQ(reused, *std::min_element(programs.begin(), programs.end()));
  m.cpu.theSystemTrapHandler.CloseProgramDescriptors();
  EXPECT_NE(fcntl(reused, F_GETFD), -1);
  for (int fd : {inherited, other, reused}) close(fd);
  ASSERT_EQ(own.Close(), File::SUCCESS);
}

TEST(OSFSystemCalls, StatusCallsDescribeTheNullDevice) {
  Machine m;
  PutString(m, DATA, "/no/such/file");
  Outcome o = Call(m, 67, DATA, DATA + 256);
  EXPECT_EQ(o.a3, 0u);
  Quill::OSF_stat s;
  m.cpu.CopyToHost(&s, DATA + 256, sizeof s);
  EXPECT_TRUE(S_ISCHR(s.st_mode));
  EXPECT_EQ(s.st_size, 0);
  EXPECT_EQ(s.st_gen, 0u);
  // fstat of a descriptor that is not open succeeds too; with address 0 it writes nothing.
  EXPECT_EQ(Call(m, 91, 999, DATA + 512).a3, 0u);
  m.cpu.CopyToHost(&s, DATA + 512, sizeof s);
  EXPECT_TRUE(S_ISCHR(s.st_mode));
  EXPECT_EQ(Call(m, 91, 999, 0).a3, 0u);
  EXPECT_EQ(m.memory.ReadMemory64(8), 0u);
  // stat with address 0 writes the record at 0.
  EXPECT_EQ(Call(m, 68, DATA, 0).a3, 0u);
  EXPECT_TRUE(S_ISCHR(m.memory.ReadMemory32(8)));
}

// fstat needs no descriptor of its own: with the host's table full it
// answers for an open descriptor, with the record that stat gives of the
// null device.
TEST(OSFSystemCalls, FstatAnswersWithTheHostsTableFull) {
  Machine m;
  const int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  PutString(m, DATA, "/dev/null");
  ASSERT_EQ(Call(m, 67, DATA, DATA + 256).a3, 0u);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::vector<int> fillers;
  Outcome o{};
  {
    struct rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 64);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    for (int f; fillers.size() < 64 && (f = open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(f);
    const int refusal = errno;
    o = Call(m, 91, fd, DATA + 512);
    for (int f : fillers) close(f);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(refusal, EMFILE);
  }
  EXPECT_EQ(o.a3, 0u);
  EXPECT_EQ(o.v0, 0u);
  Quill::OSF_stat byName, byDescriptor;
  m.cpu.CopyToHost(&byName, DATA + 256, sizeof byName);
  m.cpu.CopyToHost(&byDescriptor, DATA + 512, sizeof byDescriptor);
  EXPECT_TRUE(S_ISCHR(byDescriptor.st_mode));
  EXPECT_EQ(byDescriptor.st_dev, byName.st_dev);
  EXPECT_EQ(byDescriptor.st_ino, byName.st_ino);
  EXPECT_EQ(byDescriptor.st_mode, byName.st_mode);
  EXPECT_EQ(byDescriptor.st_rdev, byName.st_rdev);
  close(fd);
}

TEST(OSFSystemCalls, FixedAnswersAndUnknownCalls) {
  Machine m;
  EXPECT_EQ(Call(m, 64).v0, 8192u);
  Outcome o = Call(m, 17, 0x140123456ull);
  EXPECT_EQ(o.v0, 0x140123456ull);
  EXPECT_EQ(o.a3, 0u);
  EXPECT_EQ(Call(m, 69, 100).v0, 0u);
  EXPECT_EQ(Call(m, 54, 1, 2, 3).v0, 0u);
  EXPECT_EQ(Call(m, 24).v0, static_cast<uint64_t>(getpid()));
  EXPECT_EQ(Call(m, 47).v0, static_cast<uint64_t>(getgid()));
  for (uint64_t number : {2ull, 66ull, 116ull, 500ull, (1ull << 32) | 4, 5ull}) {
    o = Call(m, number, 1, DATA, 1);
    EXPECT_EQ(o.v0, 1u) << number;
    EXPECT_EQ(o.a3, FAILED) << number;
  }
  // The private call turns on statistics and dataflow mode and leaves v0 and a3.
  o = Call(m, 115, 0, 0, 0, 77);
  EXPECT_EQ(o.v0, 115u);
  EXPECT_EQ(o.a3, 77u);
  EXPECT_TRUE(m.cpu.collectStats);
  EXPECT_EQ(m.client.fluxionModeEnabled, 1);
}

// The software floating-point control word (trap enables 1-6, mapping bits
// 12-13, status bits 17-22) as qemu-alpha keeps it: getsysinfo reads what
// setsysinfo set, its status bits the FPCR's; setsysinfo gives the FPCR the
// status bits, the trap-disable bits of the traps the word does not enable
// and DMZ's denormals-to-zero bit, and keeps its dynamic rounding mode; the
// raise-exception operation ORs status bits in. The other getsysinfo and
// setsysinfo operations fail.
TEST(OSFSystemCalls, TheSoftwareFloatingPointControlWord) {
  struct Case {
    const char* what;
    uint64_t operation;  // setsysinfo's: 14 set the word, 1001 raise
    uint64_t word;
    uint64_t fpcr, read;  // the FPCR and getsysinfo's word after the call
  } cases[] = {
      {"a status bit", 14, 0x40000, 0x682e800000000000ull, 0x40000},
      {"every status bit", 14, 0x7e0000, 0x6bfe800000000000ull, 0x7e0000},
      {"nothing", 14, 0, 0x680e800000000000ull, 0},
      {"every IEEE trap enabled", 14, 0x3e, 0x0800800000000000ull, 0x3e},
      {"and the denormal trap", 14, 0x7e, 0x0800000000000000ull, 0x7e},
      {"denormals mapped to zero", 14, 0x1000, 0x680f800000000000ull, 0x1000},
      {"underflows mapped to zero", 14, 0x2000, 0x680e800000000000ull, 0x2000},
      {"every bit", 14, ~uint64_t(0), 0x0bf1000000000000ull, 0x7e307e},
      {"nothing again", 14, 0, 0x680e800000000000ull, 0},
      {"raise inexact", 1001, 0x200000, 0x690e800000000000ull, 0x200000},
      {"raise every bit", 1001, ~uint64_t(0), 0x6bfe800000000000ull, 0x7e0000},
      {"a status bit and an enable", 14, 0x40004, 0x682a800000000000ull, 0x40004},
      {"raise the invalid operation", 1001, 0x20000, 0x683a800000000000ull, 0x60004},
  };
  Machine m;
  ErrCapture err;
  uint64_t word = ~uint64_t(0);
  m.cpu.CopyFromHost(DATA, &word, sizeof word);
  Outcome o = Call(m, 256, 45, DATA, 8);  // getsysinfo(GSI_IEEE_FP_CONTROL)
  EXPECT_EQ(o.a3, 0u);
  m.cpu.CopyToHost(&word, DATA, sizeof word);
  EXPECT_EQ(word, 0u);
  for (const Case& c : cases) {
    m.cpu.CopyFromHost(DATA + 8, &c.word, sizeof c.word);
    o = Call(m, 257, c.operation, DATA + 8, 8);
    EXPECT_EQ(o.a3, 0u) << c.what;
    EXPECT_EQ(o.v0, 0u) << c.what;
    EXPECT_EQ(m.cpu.FloatingPointControlRegister, c.fpcr) << c.what;
    EXPECT_EQ(Call(m, 256, 45, DATA, 8).a3, 0u);
    m.cpu.CopyToHost(&word, DATA, sizeof word);
    EXPECT_EQ(word, c.read) << c.what;
  }
  EXPECT_EQ(m.cpu.TrapSignal, 0);  // no trap was enabled for what was raised
  // The status bits read are the FPCR's as they stand: set by an operation
  // (or mt_fpcr), cleared by mt_fpcr.
  m.cpu.FloatingPointControlRegister = Quill::AlphaProcessor::StartingFloatingPointControl | (1ull << 56);
  EXPECT_EQ(Call(m, 256, 45, DATA, 8).a3, 0u);
  m.cpu.CopyToHost(&word, DATA, sizeof word);
  EXPECT_EQ(word, 0x200004u);
  // The control word leaves the dynamic rounding mode alone.
  m.cpu.FloatingPointControlRegister = 0x0c00000000000000ull;
  word = 0;
  m.cpu.CopyFromHost(DATA + 8, &word, sizeof word);
  Call(m, 257, 14, DATA + 8, 8);
  EXPECT_EQ(m.cpu.FloatingPointControlRegister, 0x6c0e800000000000ull);
  for (uint64_t operation : {44ull, 46ull, 0ull}) {
    EXPECT_EQ(Call(m, 256, operation, DATA, 8).a3, FAILED) << operation;
    EXPECT_EQ(Call(m, 257, operation, DATA, 8).a3, FAILED) << operation;
  }
  EXPECT_EQ(Call(m, 257, 1000, DATA, 8).a3, FAILED);
  EXPECT_EQ(err.Text(), "");
}

// Raising an exception whose trap the control word enables ends the program
// with SIGFPE at the system call, as the operating system does, once its
// status bit is in; a bit that was already set is not signalled again.
TEST(OSFSystemCalls, RaisingAnEnabledExceptionEndsTheProgramWithSigfpe) {
  struct Case {
    const char* what;
    uint64_t control, raised;
    int signal;
    const char* ending;
  } cases[] = {
      {"division by zero, enabled", 0x4, 0x40000, SIGFPE,
       "SIGFPE: callsys setsysinfo raise-exception 0x40000 at pc 0x12000001c"},
      {"inexact, enabled with others", 0x3e, 0x200000, SIGFPE,
       "SIGFPE: callsys setsysinfo raise-exception 0x200000 at pc 0x12000001c"},
      {"division by zero, another enabled", 0x2, 0x40000, 0, ""},
      {"division by zero, already set", 0x40004, 0x40000, 0, ""},
      {"a new and an old one, the new enabled", 0x40002, 0x60000, SIGFPE,
       "SIGFPE: callsys setsysinfo raise-exception 0x60000 at pc 0x12000001c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    ErrCapture err;
    m.memory.WriteMemory64(DATA, c.control);
    m.memory.WriteMemory64(DATA + 8, c.raised);
    // setsysinfo(SSI_IEEE_FP_CONTROL, DATA); setsysinfo(SSI_IEEE_RAISE_EXCEPTION, DATA + 8); lda r1, 99
    m.R(9) = DATA;
    m.Code({Memory(0x08, 0, 31, 257), Memory(0x08, 16, 31, 14), Memory(0x08, 17, 9, 0), Pal(CALLSYS),
            Memory(0x08, 0, 31, 257), Memory(0x08, 16, 31, 1001), Memory(0x08, 17, 9, 8), Pal(CALLSYS),
            Memory(0x08, 1, 31, 99)});
    const bool goesOn = m.Step(9);
    EXPECT_EQ(m.cpu.FloatingPointControlRegister >> 35 & 0x7e0000, (c.control | c.raised) & 0x7e0000);
    ExpectEndedAtTheCall(m, goesOn, c.signal, c.ending, err);
  }
}

TEST(OSFSystemCalls, ExitEndsTheAlphaRun) {
  Machine m;
  ErrCapture err;
  m.R(Quill::v0) = 1;
  m.R(Quill::a0) = 3;
  m.Code({Pal(CALLSYS), Memory(0x08, 1, 31, 1)});
  EXPECT_FALSE(m.cpu.Continue());
  EXPECT_TRUE(m.cpu.EndSimulation);
  EXPECT_EQ(m.cpu.ExitStatus, 3);
  EXPECT_EQ(m.cpu.ProgramCounter, CODE + 4);
  EXPECT_EQ(m.R(1), 0u);
  EXPECT_NE(err.Text().find("]:  Simulated app called exit\n"), std::string::npos) << err.Text();
  EXPECT_FALSE(m.cpu.Continue());
}

TEST(OSFSystemCalls, ChdirDoesNotMoveOutputPaths) {
  TempDir dir;
  Machine m;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::string expected = Quill::OutputPaths::StartDirectory() + "/stats.txt";
  PutString(m, DATA, dir.path);
  ASSERT_EQ(Call(m, 12, DATA).a3, 0u);
  EXPECT_EQ(Quill::OutputPaths::MakeAbsolute("stats.txt"), expected);
  EXPECT_EQ(Quill::OutputPaths::MakeAbsolute("/x/y"), "/x/y");
  EXPECT_EQ(Quill::OutputPaths::MakeAbsolute(""), "");
  ASSERT_EQ(chdir(here), 0);
}

}  // namespace
