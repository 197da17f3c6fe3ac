#pragma once
// A host file: a descriptor and, as a rule, a stdio stream on it, with one
// status convention for every operation and an optional crash-on-error mode
// (a failure prints the system's error text and aborts the run).
//
// A File does not close anything when destroyed; copies share the descriptor
// and the stream. Only Close (or DestroyTmpFile) closes.

#include <fcntl.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstdio>
#include <string>

class File {
 public:
  enum FileStatus { ERROR = 0, END_OF_FILE = 1, SUCCESS = 2 };

  static const int READ_WRITE_FLAGS = O_RDWR | O_CREAT | O_LARGEFILE;
  static const int READ_FLAGS = O_RDONLY | O_LARGEFILE;
  static const int WRITE_FLAGS = O_WRONLY | O_CREAT | O_TRUNC | O_LARGEFILE;
  static const int DEFAULT_MODE = 0666;

  static File Stdout;
  static File Stderr;
  static File Stdin;
  static int tmpFileCount;

  // Opens the null device, read-only, on each of descriptors 0, 1 and 2 that
  // the process was started without: no file the run opens later takes the
  // place of a standard stream, and a write to a closed standard output or
  // error fails as it would have.
  static void ReserveStandardDescriptors();

  // Whether fd, above the standard three, is one that a File took (Open,
  // OpenTmpFile, SetFile) and that no Close has given back: the simulator's
  // own, whichever copy of the File holds it. One that the host no longer
  // holds open was closed behind its File's back, and is forgotten.
  static bool IsHeld(int fd);
  // The host has handed fd out anew (to the simulated program): whatever a
  // File held under that number was closed behind its back, so no File
  // holds fd any longer.
  static void Forget(int fd);

  explicit File(bool crashOnError = false);
  File(FILE* stream, bool crashOnError);
  File(int descriptor, const char* mode, bool crashOnError);
  virtual ~File();

  FileStatus Open(const char* name, int flags, int mode = DEFAULT_MODE);
  FileStatus Open(const std::string& name, int flags, int mode = DEFAULT_MODE);
  FileStatus SetFile(FILE* f);
  FileStatus SetFile(int fd, const char* mode);
  // Creates a new file below tmpDir (the name follows tmpDir directly),
  // exclusively: an existing file is never opened.
  FileStatus OpenTmpFile(const std::string& tmpDir, int flags = 0);
  FileStatus DestroyTmpFile();
  FileStatus Close();

  bool IsOpen() const { return fFile != nullptr; }
  FILE* GetFILE() const { return fFile; }
  int GetFD() const { return fDes; }
  int Errno() const { return myErrno; }
  void SetCrashOnError(bool c) { crashOnError = c; }
  const std::string& TmpFileName() const { return tmpFileName; }
  // The name failures report: the name it was opened under, or "standard
  // output", "standard error" or "standard input" for the standard streams.
  const std::string& Name() const { return name; }

  // Writes all size * count bytes (looping over short writes); written gets
  // the number of bytes written.
  virtual FileStatus WriteN(const void* buf, size_t size, size_t count, size_t* written = nullptr);
  // One read; readBytes gets the whole elements read. Fewer bytes than asked
  // is END_OF_FILE.
  virtual FileStatus ReadN(void* buf, size_t size, size_t count, size_t* readBytes = nullptr);
  virtual FileStatus Rewind();
  // Prints the file's name and the system's text for the error, records them
  // as a failure of the run and aborts.
  [[noreturn]] virtual void Crash();
  // Writes out what the stdio stream holds.
  FileStatus Flush();

  FileStatus Write(const void* buf, size_t n, size_t* written = nullptr) {
    return WriteN(buf, 1, n, written);
  }
  FileStatus Read(void* buf, size_t n, size_t* read = nullptr) { return ReadN(buf, 1, n, read); }
  FileStatus Write(char c) { return WriteN(&c, 1, 1); }
  FileStatus Read(char& b) { return ReadN(&b, 1, 1); }
  FileStatus Write(const std::string& buf) { return WriteN(buf.data(), 1, buf.size()); }
  // Reads up to and including the delimiter into buf.
  FileStatus Read(std::string& buf, char delimiter);
  FileStatus WriteFileContents(File& f, size_t bytes, size_t* wr = nullptr);

  int Print(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  int Print(const char* fmt, va_list ap);

  FileStatus Seek(off_t offset, int whence);
  FileStatus Tell(off_t& loc);

 private:
  FileStatus Fail(int err);
  // Holds fd from now on (-1: none), among the descriptors IsHeld knows;
  // whether it may block is learnt anew.
  void SetDescriptor(int fd);
  // Whether the descriptor may block (a pipe, a terminal, a FIFO).
  bool MayBlockHere();
  // The wait before a read or write of a descriptor that may block, where a
  // handled signal ends the run in order.
  void WaitIfBlocking(bool forWriting);
  // Writes the n bytes of text (over short and interrupted writes), failing
  // as Fail does where the host takes no more; returns the bytes written.
  size_t WriteAll(const char* text, size_t n);

  int fDes;
  // Whether fDes may block: -1 not known yet, else 0 or 1.
  signed char mayBlock = -1;
  FILE* fFile;
  int myErrno;
  bool crashOnError;
  bool isTmpFile;
  std::string tmpFileName;
  std::string name;
};
