/*
 * Runs a program in a child process that is the leader of its own process group. Its stdin comes
 * from /dev/null, its stdout goes to a file, and its stderr goes to a file or to a pipe. After
 * StartChild, the caller polls Ended with a timeout, which kills the whole group once the timeout
 * passes, and drains the pipe with ReadError.
 */
#include "tests/Support/ChildRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

ChildRun StartChild(const ChildSetup& setup) {
  ChildRun c;
  int err[2] = {-1, -1};
  // The pipe exists only when no errorPath is given; otherwise both ends stay -1, so errorPipe is
  // -1.
  if (setup.errorPath.empty() && pipe(err) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  c.start = std::chrono::steady_clock::now();
  c.pid = fork();
  if (c.pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (c.pid == 0) {
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(setup.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = setup.errorPath.empty() ? err[1] : open(setup.errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Exit code 125 marks a failed open and 126 a failed exec, which sets these apart from the
    // program's own exit codes.
    if (in < 0 || out < 0 || error < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(error, 2);
    if (err[0] >= 0) close(err[0]);
    if (setup.beforeExec) setup.beforeExec();
    std::vector<char*> argv;
    for (const std::string& w : setup.words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(126);
  }
  // Also here, so that the group exists before a kill of it.
  setpgid(c.pid, c.pid);
  // The parent drops the write end, so the read end reaches end of file once the child side closes
  // its copies.
  if (err[1] >= 0) close(err[1]);
  c.errorPipe = err[0];
  return c;
}

bool ChildRun::Ended(double timeoutSeconds) {
  if (ended) return true;
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // WNOHANG makes waitpid return 0 while the child still runs; the timeout counts from start, and
  // past it the group is killed and reaped.
  if (waitpid(pid, &status, WNOHANG) == 0) {
    if (now < timeoutSeconds) return false;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    timedOut = true;
  }
  seconds = now;
  ended = true;
  return true;
}

bool ChildRun::ReadError(std::string& into, int waitMs) {
  if (errorPipe < 0) return false;
  struct pollfd p = {errorPipe, POLLIN, 0};
  // A timeout or poll error returns true with nothing read; only end of file or a read error
  // closes the pipe and returns false.
  if (poll(&p, 1, waitMs) <= 0) return true;
  char buffer[65536];
  const ssize_t n = read(errorPipe, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<size_t>(n));
    return true;
  }
  close(errorPipe);
  errorPipe = -1;
  return false;
}

}  // namespace testsupport
