/*
 * Tests File, which wraps a descriptor and a stdio stream for opening, reading, writing, seeking
 * and temporary files, and how it reports failures. A File built with true treats a failure as
 * fatal: it prints the file's name, or the standard stream's, with the system error and exits with
 * status 1. Tests check that inside EXPECT_EXIT children, after resetting Regression so no verdict
 * line follows. Built with false, calls return File::ERROR or END_OF_FILE and Errno() gives the
 * cause. Several tests fork, fill pipes, write to /dev/full, set a file-size limit or run a timer
 * so that the kernel returns short or refused writes.
 */
#include "Util/File.h"
#include "Util/Regression.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Util/FileOstream.h"

namespace {

class FileTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/trellis-filetest-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  // Returns the full path so the test can open the file it just wrote.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  std::string dir;
};

// Without crash mode, a missing file gives ERROR with ENOENT and leaves the File closed.
TEST_F(FileTest, MissingFileWithoutCrashModeReportsENOENT) {
  File f(false);
  EXPECT_EQ(f.Open(dir + "/nothing", File::READ_FLAGS), File::ERROR);
  EXPECT_EQ(f.Errno(), ENOENT);
  EXPECT_FALSE(f.IsOpen());
}

// The ^ and $ anchors require the message to be the whole of standard error.
TEST_F(FileTest, MissingFileInCrashModeEndsTheRun) {
  std::string path = dir + "/nothing";
  EXPECT_EXIT(
      {
        Regression::ResetForTesting();  // no handlers yet
        File f(true);
        f.Open(path, File::READ_FLAGS);
      },
      testing::ExitedWithCode(1), "^" + path + ": No such file or directory\n$");
  // Once the handlers are in place the abort reaches them: the verdict
  // follows, naming the file and the error too.
  EXPECT_EXIT(
      {
        Regression::Initialize();
        File f(true);
        f.Open(path, File::READ_FLAGS);
      },
      testing::ExitedWithCode(1),
      "^" + path + ": No such file or directory\nRegression FAILED: " + path + ": No such file or directory\nSIGABRT\n");
}

// Every failing output names its file (or standard stream) and the system's error.
TEST_F(FileTest, FailuresNameTheFileAndTheError) {
  mkdir((dir + "/adir").c_str(), 0777);
  struct Case {
    std::string name;
    std::function<void()> fail;
    std::string expected;
  };
  const std::string adir = dir + "/adir";
  // Writes to /dev/full fail for lack of space, both raw and as stdio text flushed at Close. A
  // directory can't be opened for writing, and a stdout flush onto a read-only descriptor fails
  // with a bad descriptor, reported as "standard output".
  const std::vector<Case> cases = {
      {"a write to a full device",
       [] {
         File f(true);
         f.Open("/dev/full", File::WRITE_FLAGS);
         f.Write(std::string("lost"));
       },
       "/dev/full: No space left on device"},
      {"stdio text flushed at close",
       [] {
         File f(true);
         f.Open("/dev/full", File::WRITE_FLAGS);
         f.Print("lost\n");
         f.Close();
       },
       "/dev/full: No space left on device"},
      {"a directory opened for writing",
       [adir] {
         File f(true);
         f.Open(adir, File::WRITE_FLAGS);
       },
       adir + ": Is a directory"},
      {"standard output flushed onto a read-only descriptor",
       [] {
         // dup2 makes the read-only descriptor standard output, which matters only inside the
         // child that runs the case.
         dup2(open("/dev/null", O_RDONLY), 1);
         fputs("lost\n", stdout);
         File::Stdout.Flush();
       },
       "standard output: Bad file descriptor"},
  };
  // Each case runs in its own child with Regression reset, so the one error line must be the
  // child's entire standard error.
  for (const Case& c : cases)
    EXPECT_EXIT(
        {
          Regression::ResetForTesting();
          c.fail();
        },
        testing::ExitedWithCode(1), "^" + c.expected + "\n$")
        << c.name;
}

// Opening with O_WRONLY leaves the descriptor write-only while the stream still prints; a
// read-write file can be written, rewound and read back.
TEST_F(FileTest, StreamModeFollowsTheDescriptor) {
  File w(true);
  ASSERT_EQ(w.Open("/dev/null", O_WRONLY), File::SUCCESS);
  EXPECT_EQ(fcntl(w.GetFD(), F_GETFL) & O_ACCMODE, O_WRONLY);
  EXPECT_EQ(w.Print("x"), 1);
  w.Close();
  File rw(true);
  ASSERT_EQ(rw.Open(dir + "/rw", File::READ_WRITE_FLAGS), File::SUCCESS);
  EXPECT_EQ(rw.Write(std::string("abc")), File::SUCCESS);
  EXPECT_EQ(rw.Rewind(), File::SUCCESS);
  char buf[3];
  EXPECT_EQ(rw.Read(buf, 3), File::SUCCESS);
  EXPECT_EQ(std::string(buf, 3), "abc");
  rw.Close();
}

// A delimited read keeps the delimiter in the line, and when no delimiter follows it returns
// END_OF_FILE with the rest. On an empty file the line is emptied, not left stale.
TEST_F(FileTest, DelimitedReadsAndShortReads) {
  std::string path = Write("lines", "one\ntwo\nlast");
  File f(false);
  ASSERT_EQ(f.Open(path, File::READ_FLAGS), File::SUCCESS);
  std::string line;
  EXPECT_EQ(f.Read(line, '\n'), File::SUCCESS);
  EXPECT_EQ(line, "one\n");
  EXPECT_EQ(f.Read(line, '\n'), File::SUCCESS);
  EXPECT_EQ(line, "two\n");
  EXPECT_EQ(f.Read(line, '\n'), File::END_OF_FILE);
  EXPECT_EQ(line, "last");
  f.Close();

  File e(false);
  ASSERT_EQ(e.Open(Write("empty", ""), File::READ_FLAGS), File::SUCCESS);
  line = "stale";
  EXPECT_EQ(e.Read(line, '\n'), File::END_OF_FILE);
  EXPECT_EQ(line, "");
  e.Close();

  File s(false);
  ASSERT_EQ(s.Open(Write("ten", "0123456789"), File::READ_FLAGS), File::SUCCESS);
  int32_t words[4];
  size_t got = 99;
  // Ten bytes hold two whole 4-byte items, so got is 2 and the last two bytes are not counted.
  EXPECT_EQ(s.ReadN(words, 4, 4, &got), File::END_OF_FILE);
  EXPECT_EQ(got, 2u);
  s.Close();
}

// Neither File's destructor nor FileOstream's closes the descriptor, checked with fcntl F_GETFD.
// Close may be called twice, returns SUCCESS both times, and clears the stream.
TEST_F(FileTest, CloseTwiceAndDestructionClosesNothing) {
  int fd;
  {
    File f(false);
    ASSERT_EQ(f.Open(dir + "/x", File::WRITE_FLAGS), File::SUCCESS);
    fd = f.GetFD();
    FileOstream os(f);
    os << "kept";
  }
  EXPECT_NE(fcntl(fd, F_GETFD), -1) << "descriptor closed by a destructor";
  close(fd);
  File g(false);
  ASSERT_EQ(g.Open(dir + "/x", File::READ_FLAGS), File::SUCCESS);
  EXPECT_EQ(g.Close(), File::SUCCESS);
  EXPECT_FALSE(g.IsOpen());
  EXPECT_EQ(g.GetFILE(), nullptr);
  EXPECT_EQ(g.Close(), File::SUCCESS);
}

// A blocking write that a signal interrupts part-way returns short; every
// byte must still arrive.
namespace {
// Does nothing, so that SIGALRM interrupts the write instead of ending the process.
void Tick(int) {}
}

// The reader child sleeps 1 ms after each read, so the pipe fills and the 1 MiB write blocks while
// the timer keeps interrupting it. Write must carry on through the short writes until written
// equals size, and the child exits 0 only if it counted every byte.
TEST_F(FileTest, WritesLoopUntilEveryByteIsWritten) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const size_t size = 1 << 20;
  pid_t reader = fork();
  if (reader == 0) {
    close(fds[1]);
    size_t total = 0;
    static char buf[65536];
    ssize_t r;
    while ((r = read(fds[0], buf, sizeof buf)) > 0) {
      total += r;
      usleep(1000);
    }
    // _exit leaves the forked child without running the parent's exit handlers or the test
    // framework's teardown.
    _exit(total == size ? 0 : 1);
  }
  close(fds[0]);
  // A timer without SA_RESTART interrupts the writer while the pipe is full.
  struct sigaction sa = {};
  sa.sa_handler = Tick;
  sigemptyset(&sa.sa_mask);
  // Without SA_RESTART, a blocked write that the signal interrupts returns early instead of
  // resuming.
  sa.sa_flags = 0;
  struct sigaction old;
  sigaction(SIGALRM, &sa, &old);
  // Both the first tick and the interval are 300 microseconds.
  struct itimerval tv = {{0, 300}, {0, 300}}, off = {};
  setitimer(ITIMER_REAL, &tv, nullptr);
  File w(fds[1], "w", false);
  std::string big(size, 'z');
  size_t written = 0;
  File::FileStatus s = w.Write(big.data(), big.size(), &written);
  // The timer is stopped and the old handler restored before checking, so no alarm reaches later
  // code.
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_EQ(s, File::SUCCESS);
  EXPECT_EQ(written, size);
  w.Close();
  int status = 0;
  waitpid(reader, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader got fewer bytes";
}

// Past the file-size limit the host takes part of a write, then refuses.
TEST_F(FileTest, WriteBeyondTheFileSizeLimitIsAnError) {
  std::string path = dir + "/limited";
  pid_t child = fork();
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the child.
    signal(SIGXFSZ, SIG_IGN);
    // With a 1000-byte limit, the 3000-byte write gets 1000 bytes in and the next attempt is
    // refused, which Write must report as ERROR with EFBIG. The child's exit code carries the
    // verdict, and 10 means the open failed.
    struct rlimit rl = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &rl);
    File f(false);
    if (f.Open(path, File::WRITE_FLAGS) != File::SUCCESS) _exit(10);
    std::string text(3000, 'x');
    size_t written = 0;
    File::FileStatus s = f.Write(text.data(), text.size(), &written);
    _exit(s == File::ERROR && f.Errno() == EFBIG ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a refused write was not reported as ERROR/EFBIG";
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The file holds exactly the 1000 bytes that the limit let through.
  EXPECT_EQ(st.st_size, 1000);
}

// With the read end closed and SIGPIPE ignored, the write fails with EPIPE and must come back as
// ERROR; SIGPIPE is set back to its default afterwards.
TEST_F(FileTest, RefusedWriteIsAnError) {
  signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  File w(fds[1], "w", false);
  EXPECT_EQ(w.Write(std::string("lost")), File::ERROR);
  EXPECT_EQ(w.Errno(), EPIPE);
  w.Close();
  signal(SIGPIPE, SIG_DFL);
}

// Two temporary files from one prefix get distinct names made of the prefix, the pid and "-", with
// no group or other permission bits. DestroyTmpFile removes the file, so stat on its name then
// fails.
TEST_F(FileTest, TemporaryFilesAreNewAndRemoved) {
  File a(false), b(false);
  ASSERT_EQ(a.OpenTmpFile(dir + "/t"), File::SUCCESS);
  ASSERT_EQ(b.OpenTmpFile(dir + "/t"), File::SUCCESS);
  EXPECT_NE(a.TmpFileName(), b.TmpFileName());
  EXPECT_EQ(a.TmpFileName().rfind(dir + "/t" + std::to_string(getpid()) + "-", 0), 0u);
  struct stat st;
  ASSERT_EQ(stat(a.TmpFileName().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "temporary file readable by others";
  EXPECT_EQ(a.Write(std::string("t")), File::SUCCESS);
  std::string name = a.TmpFileName();
  EXPECT_EQ(a.DestroyTmpFile(), File::SUCCESS);
  EXPECT_NE(stat(name.c_str(), &st), 0);
  EXPECT_EQ(b.DestroyTmpFile(), File::SUCCESS);
}

// Seeking to 4 and reading one byte leaves the position at 5, Rewind goes back to 'a', and a
// negative absolute seek fails with EINVAL.
TEST_F(FileTest, SeekAndTell) {
  File f(false);
  ASSERT_EQ(f.Open(Write("seek", "abcdef"), File::READ_FLAGS), File::SUCCESS);
  EXPECT_EQ(f.Seek(4, SEEK_SET), File::SUCCESS);
  char c = 0;
  EXPECT_EQ(f.Read(c), File::SUCCESS);
  EXPECT_EQ(c, 'e');
  off_t where = -1;
  EXPECT_EQ(f.Tell(where), File::SUCCESS);
  EXPECT_EQ(where, 5);
  EXPECT_EQ(f.Rewind(), File::SUCCESS);
  EXPECT_EQ(f.Read(c), File::SUCCESS);
  EXPECT_EQ(c, 'a');
  EXPECT_EQ(f.Seek(-1, SEEK_SET), File::ERROR);
  EXPECT_EQ(f.Errno(), EINVAL);
  f.Close();
}

// The first 6000-byte copy from the 10000-byte source completes; the second gets only the
// remaining 4000 and reports END_OF_FILE, leaving all 10000 in the destination.
TEST_F(FileTest, CopyFileContents) {
  File src(false), dst(false);
  std::string text(10000, 'q');
  ASSERT_EQ(src.Open(Write("src", text), File::READ_FLAGS), File::SUCCESS);
  ASSERT_EQ(dst.Open(dir + "/dst", File::WRITE_FLAGS), File::SUCCESS);
  size_t n = 0;
  EXPECT_EQ(dst.WriteFileContents(src, 6000, &n), File::SUCCESS);
  EXPECT_EQ(n, 6000u);
  EXPECT_EQ(dst.WriteFileContents(src, 6000, &n), File::END_OF_FILE);
  EXPECT_EQ(n, 4000u);
  src.Close();
  dst.Close();
  struct stat st;
  stat((dir + "/dst").c_str(), &st);
  EXPECT_EQ(st.st_size, 10000);
}

}  // namespace
