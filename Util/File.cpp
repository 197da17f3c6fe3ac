// The definitions of File.h. A host file.
#include "Util/File.h"

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Util/Assert.h"
#include "Util/Regression.h"

// Built before every ordinary static object, so that static initialisers of
// other units may print through them.
File File::Stdout __attribute__((init_priority(110))) (stdout, true);
File File::Stderr __attribute__((init_priority(110))) (stderr, true);
File File::Stdin __attribute__((init_priority(110))) (stdin, true);
int File::tmpFileCount = 0;

namespace {

// The descriptors that Files hold, those above the standard three, in no
// order: a handful, looked up at the simulated program's system calls only.
// Never destroyed, so that a File closed while the static objects go still
// finds it.
std::vector<int>& HeldDescriptors() {
  static std::vector<int>* const held = new std::vector<int>();
  return *held;
}

bool Listed(const std::vector<int>& held, int fd) { return std::find(held.begin(), held.end(), fd) != held.end(); }

}  // namespace

bool File::IsHeld(int fd) {
  if (fd <= 2 || !Listed(HeldDescriptors(), fd)) return false;
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return true;
  Forget(fd);
  return false;
}

void File::Forget(int fd) {
  std::vector<int>& held = HeldDescriptors();
  held.erase(std::remove(held.begin(), held.end(), fd), held.end());
}

File::File(bool aCrashOnError)
    : fDes(-1), fFile(nullptr), myErrno(0), crashOnError(aCrashOnError), isTmpFile(false) {}

File::File(FILE* stream, bool aCrashOnError) : File(aCrashOnError) { SetFile(stream); }

File::File(int descriptor, const char* mode, bool aCrashOnError) : File(aCrashOnError) {
  SetFile(descriptor, mode);
}

File::~File() {}

File::FileStatus File::Fail(int err) {
  // A call that a handled signal interrupted (the open of a FIFO that nobody
  // writes, say) ends the run on the signal, before any word about the file.
  if (err == EINTR) Regression::EndIfSignalled();
  myErrno = err;
  if (crashOnError) Crash();
  return ERROR;
}

void File::ReserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int r = open("/dev/null", O_RDONLY);
    if (r >= 0 && r != fd) {
      dup2(r, fd);
      close(r);
    }
  }
}

void File::Crash() {
  // A failure while a signal waits for its safe point is most often the
  // signal's doing (an interrupted call): the run ends on the signal.
  Regression::EndIfSignalled();
  const char* text = strerror(myErrno);
  // Straight to the descriptor: the stdio stream of standard error may be the
  // very thing that failed.
  if (!name.empty()) {
    Regression::WriteWhole(2, name.data(), name.size());
    Regression::WriteWhole(2, ": ", 2);
  }
  Regression::WriteWhole(2, text, strlen(text));
  Regression::WriteWhole(2, "\n", 1);
  // The verdict names the file and the error too.
  if (name.empty())
    Regression::Fail("%s", text);
  else
    Regression::Fail("%s: %s", name.c_str(), text);
  // Before the fatal-signal handlers exist, the message is the whole report,
  // and the run ends with status 1 like any other bad input.
  if (!Regression::HandlersInstalled()) {
    fflush(nullptr);
    _exit(1);
  }
  abort();
}

void File::SetDescriptor(int fd) {
  if (fd > 2 && !Listed(HeldDescriptors(), fd)) HeldDescriptors().push_back(fd);
  fDes = fd;
  mayBlock = -1;
}

bool File::MayBlockHere() {
  // Learnt at the first read or write of the descriptor, once.
  if (mayBlock < 0) mayBlock = Regression::MayBlock(fDes) ? 1 : 0;
  return mayBlock != 0;
}

void File::WaitIfBlocking(bool forWriting) {
  if (MayBlockHere()) Regression::WaitUntilReady(fDes, forWriting);
}

File::FileStatus File::Open(const char* fileName, int flags, int mode) {
  myErrno = 0;
  name = fileName;
  int fd = open(fileName, flags, mode);
  if (fd < 0) return Fail(errno);
  SetDescriptor(fd);
  static const char* const modes[] = {"r+", "r", "w"};
  FILE* f = nullptr;
  for (const char* m : modes) {
    f = fdopen(fd, m);
    if (f != nullptr || errno != EINVAL) break;
  }
  if (f == nullptr) return Fail(errno);
  fFile = f;
  return SUCCESS;
}

File::FileStatus File::Open(const std::string& fileName, int flags, int mode) {
  return Open(fileName.c_str(), flags, mode);
}

File::FileStatus File::SetFile(FILE* f) {
  myErrno = 0;
  int fd = f == nullptr ? -1 : fileno(f);
  if (fd < 0) return Fail(f == nullptr ? EBADF : errno);
  SetDescriptor(fd);
  fFile = f;
  name = f == stdout ? "standard output" : f == stderr ? "standard error" : f == stdin ? "standard input" : "";
  return SUCCESS;
}

File::FileStatus File::SetFile(int fd, const char* mode) {
  myErrno = 0;
  name.clear();
  FILE* f = fdopen(fd, mode);
  if (f == nullptr) return Fail(errno);
  SetDescriptor(fd);
  fFile = f;
  return SUCCESS;
}

File::FileStatus File::OpenTmpFile(const std::string& tmpDir, int flags) {
  myErrno = 0;
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) return Fail(errno);
  char stem[64];
  snprintf(stem, sizeof stem, "%d-%lu-%d-", static_cast<int>(getpid()),
           static_cast<unsigned long>(tv.tv_sec), tmpFileCount++);
  std::string pattern = tmpDir + stem + "XXXXXX.tmp";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // Created exclusively, never at a name that someone may have prepared.
  int fd = mkostemps(name.data(), 4, flags & (O_APPEND | O_CLOEXEC | O_SYNC));
  if (fd < 0) return Fail(errno);
  tmpFileName = name.data();
  this->name = tmpFileName;
  isTmpFile = true;
  SetDescriptor(fd);
  FILE* f = fdopen(fd, "r+");
  if (f == nullptr) return Fail(errno);
  fFile = f;
  return SUCCESS;
}

File::FileStatus File::DestroyTmpFile() {
  TRELLIS_ASSERT(isTmpFile);
  FileStatus s = Close();
  if (s == SUCCESS) {
    if (unlink(tmpFileName.c_str()) != 0) return Fail(errno);
    isTmpFile = false;
  }
  return s;
}

File::FileStatus File::Close() {
  myErrno = 0;
  // The host takes the descriptor back however the close ends.
  if (fDes > 2) Forget(fDes);
  if (fFile != nullptr) {
    if (fclose(fFile) != 0) return Fail(errno);
    fFile = nullptr;
    SetDescriptor(-1);
  } else if (fDes >= 0) {
    if (close(fDes) != 0) return Fail(errno);
    SetDescriptor(-1);
  }
  return SUCCESS;
}

File::FileStatus File::WriteN(const void* buf, size_t size, size_t count, size_t* written) {
  myErrno = 0;
  const size_t total = size * count;
  const size_t done = WriteAll(static_cast<const char*>(buf), total);
  if (written != nullptr) *written = done;
  return done == total ? SUCCESS : ERROR;
}

size_t File::WriteAll(const char* p, size_t total) {
  size_t done = 0;
  while (done < total) {
    // A pipe that nobody reads blocks the write: a handled signal ends the
    // run in the wait before the text begins, or interrupts the write and
    // ends it in the next wait. Once the text has begun it goes out whole,
    // whatever signal comes, as far as the descriptor takes it.
    if (done == 0) WaitIfBlocking(true);
    const ssize_t r = Regression::WriteOnce(fDes, p + done, total - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      return done;
    }
    if (r == 0) {  // the host accepts nothing more
      Fail(EIO);
      return done;
    }
    done += static_cast<size_t>(r);
  }
  return done;
}

File::FileStatus File::ReadN(void* buf, size_t size, size_t count, size_t* readBytes) {
  myErrno = 0;
  size_t total = size * count;
  ssize_t r;
  // A handled signal while the read waits (on a pipe that stays silent, say)
  // ends the run in the wait; without one the read goes on.
  do WaitIfBlocking(false);
  while ((r = read(fDes, buf, total)) < 0 && errno == EINTR);
  if (r < 0) return Fail(errno);
  if (readBytes != nullptr) *readBytes = size == 0 ? 0 : static_cast<size_t>(r) / size;
  return static_cast<size_t>(r) == total ? SUCCESS : END_OF_FILE;
}

File::FileStatus File::Flush() {
  myErrno = 0;
  if (fFile != nullptr && fflush(fFile) != 0) return Fail(errno);
  return SUCCESS;
}

File::FileStatus File::Rewind() { return Seek(0, SEEK_SET); }

File::FileStatus File::Read(std::string& buf, char delimiter) {
  buf.clear();
  for (;;) {
    char c;
    FileStatus s = ReadN(&c, 1, 1);
    if (s != SUCCESS) return s;
    buf += c;
    if (c == delimiter) return SUCCESS;
  }
}

File::FileStatus File::WriteFileContents(File& f, size_t bytes, size_t* wr) {
  size_t remaining = bytes;
  size_t total = 0;
  char block[4096];
  for (;;) {
    size_t want = remaining < sizeof block ? remaining : sizeof block;
    size_t got = 0;
    FileStatus rs = f.Read(block, want, &got);
    if (rs == ERROR) return Fail(f.Errno());
    if (got > 0 && Write(block, got) == ERROR) return Fail(myErrno);
    total += got;
    remaining -= got;
    if (remaining == 0 || rs == END_OF_FILE) {
      if (wr != nullptr) *wr = total;
      return rs;
    }
  }
}

int File::Print(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = Print(fmt, ap);
  va_end(ap);
  return n;
}

int File::Print(const char* fmt, va_list ap) {
  // Text for standard error and for a file of the simulator's own that may
  // block (a pipe, a terminal) is formatted here and written whole: stdio
  // would drop the rest of a text whose write a signal interrupts. Standard
  // output keeps its stdio buffer, whose failure the verdict reports.
  if (fDes != 2 && (fDes < 2 || !MayBlockHere())) {
    const int n = vfprintf(fFile, fmt, ap);
    if (n < 0) Fail(errno);
    return n;
  }
  myErrno = 0;
  // What stdio holds goes first.
  if (fFile != nullptr && fflush(fFile) != 0) {
    Fail(errno);
    return -1;
  }
  // A text printed whole (the SETTINGS block, say) is written as it is.
  if (strcmp(fmt, "%s") == 0) {
    const char* text = va_arg(ap, const char*);
    const size_t n = strlen(text);
    return WriteAll(text, n) == n ? static_cast<int>(n) : -1;
  }
  char local[2048];
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(local, sizeof local, fmt, ap);
  std::vector<char> longer;
  const char* text = local;
  if (n >= static_cast<int>(sizeof local)) {
    longer.resize(static_cast<size_t>(n) + 1);
    vsnprintf(longer.data(), longer.size(), fmt, again);
    text = longer.data();
  }
  va_end(again);
  if (n < 0) {
    Fail(errno);
    return n;
  }
  if (WriteAll(text, static_cast<size_t>(n)) != static_cast<size_t>(n)) return -1;
  return n;
}

// Transfers go through the descriptor, so positions are the descriptor's; text
// still waiting in the stdio buffer is written out first.
File::FileStatus File::Seek(off_t offset, int whence) {
  myErrno = 0;
  if (fFile != nullptr && fflush(fFile) != 0) return Fail(errno);
  if (lseek(fDes, offset, whence) < 0) return Fail(errno);
  return SUCCESS;
}

File::FileStatus File::Tell(off_t& loc) {
  myErrno = 0;
  if (fFile != nullptr && fflush(fFile) != 0) return Fail(errno);
  off_t r = lseek(fDes, 0, SEEK_CUR);
  if (r < 0) return Fail(errno);
  loc = r;
  return SUCCESS;
}
