#pragma once
// The OSF/1 system calls of a simulated Alpha program, carried out on the host.
#include <cstdint>
#include <vector>

namespace Quill {

class AlphaProcessor;
class AlphaInstruction;

enum OSF_SYS_CallNumber {
  OSF_SYS_syscall = 0, OSF_SYS_exit = 1, OSF_SYS_fork = 2, OSF_SYS_read = 3, OSF_SYS_write = 4,
  OSF_SYS_old_open = 5, OSF_SYS_close = 6, OSF_SYS_wait4 = 7, OSF_SYS_old_creat = 8, OSF_SYS_link = 9,
  OSF_SYS_unlink = 10, OSF_SYS_execv = 11, OSF_SYS_chdir = 12, OSF_SYS_fchdir = 13, OSF_SYS_mknod = 14,
  OSF_SYS_chmod = 15, OSF_SYS_chown = 16, OSF_SYS_obreak = 17, OSF_SYS_getfstat = 18, OSF_SYS_lseek = 19,
  OSF_SYS_getpid = 20, OSF_SYS_mount = 21, OSF_SYS_unmount = 22, OSF_SYS_setuid = 23, OSF_SYS_getuid = 24,
  OSF_SYS_exec_with_loader = 25, OSF_SYS_ptrace = 26, OSF_SYS_recvmsg = 27, OSF_SYS_sendmsg = 28,
  OSF_SYS_recvfrom = 29, OSF_SYS_accept = 30, OSF_SYS_getpeername = 31, OSF_SYS_getsockname = 32,
  OSF_SYS_access = 33, OSF_SYS_chflags = 34, OSF_SYS_fchflags = 35, OSF_SYS_sync = 36, OSF_SYS_KILL = 37,
  OSF_SYS_old_stat = 38, OSF_SYS_setpgid = 39, OSF_SYS_old_lstat = 40, OSF_SYS_dup = 41, OSF_SYS_pipe = 42,
  OSF_SYS_set_program_attributes = 43, OSF_SYS_profil = 44, OSF_SYS_open = 45, OSF_SYS_46 = 46,
  OSF_SYS_getgid = 47, OSF_SYS_sigprocmask = 48, OSF_SYS_getlogin = 49, OSF_SYS_setlogin = 50,
  OSF_SYS_acct = 51, OSF_SYS_sigpending = 52, OSF_SYS_classcntl = 53, OSF_SYS_ioctl = 54,
  OSF_SYS_reboot = 55, OSF_SYS_revoke = 56, OSF_SYS_symlink = 57, OSF_SYS_readlink = 58,
  OSF_SYS_execve = 59, OSF_SYS_umask = 60, OSF_SYS_chroot = 61, OSF_SYS_old_fstat = 62,
  OSF_SYS_getpgrp = 63, OSF_SYS_pagesize = 64, OSF_SYS_mremap = 65, OSF_SYS_vfork = 66, OSF_SYS_stat = 67,
  OSF_SYS_lstat = 68, OSF_SYS_sbrk = 69, OSF_SYS_sstk = 70, OSF_SYS_mmap = 71, OSF_SYS_ovadvise = 72,
  OSF_SYS_munmap = 73, OSF_SYS_mprotect = 74, OSF_SYS_madvise = 75, OSF_SYS_old_vhangup = 76,
  OSF_SYS_kmodcall = 77, OSF_SYS_mincore = 78, OSF_SYS_getgroups = 79, OSF_SYS_setgroups = 80,
  OSF_SYS_old_getpgrp = 81, OSF_SYS_setpgrp = 82, OSF_SYS_setitimer = 83, OSF_SYS_old_wait = 84,
  OSF_SYS_table = 85, OSF_SYS_getitimer = 86, OSF_SYS_gethostname = 87, OSF_SYS_sethostname = 88,
  OSF_SYS_getdtablesize = 89, OSF_SYS_dup2 = 90, OSF_SYS_fstat = 91, OSF_SYS_fcntl = 92, OSF_SYS_select = 93,
  OSF_SYS_poll = 94, OSF_SYS_fsync = 95, OSF_SYS_setpriority = 96, OSF_SYS_socket = 97, OSF_SYS_connect = 98,
  OSF_SYS_old_accept = 99, OSF_SYS_getpriority = 100, OSF_SYS_old_send = 101, OSF_SYS_old_recv = 102,
  OSF_SYS_sigreturn = 103, OSF_SYS_bind = 104, OSF_SYS_setsockopt = 105, OSF_SYS_listen = 106,
  OSF_SYS_plock = 107, Fluxion_SYS_icarenow = 115, OSF_SYS_flock = 131, OSF_SYS_getsysinfo = 256,
  OSF_SYS_setsysinfo = 257
};

// The operations of getsysinfo and setsysinfo that the emulation carries out:
// reading and setting the software floating-point control word (the C
// library's fetestexcept, feclearexcept, feholdexcept, fesetenv) and raising
// exceptions (feraiseexcept, feupdateenv).
enum OSF_SysinfoOperation {
  OSF_GSI_IEEE_FP_CONTROL = 45,
  OSF_SSI_IEEE_FP_CONTROL = 14,
  OSF_SSI_IEEE_RAISE_EXCEPTION = 1001
};

struct FlagTranslationTableEntry {
  uint64_t AlphaFlag;  // 0 ends a table
  uint32_t NativeFlag;
};

extern FlagTranslationTableEntry OSF_OpenFlags[];

// The OSF/1 file status record, as the program sees it (80 bytes).
struct OSF_stat {
  uint32_t st_dev;
  uint32_t st_ino;
  uint32_t st_mode;
  uint16_t st_nlink;
  uint16_t padding1;
  uint32_t st_uid;
  uint32_t st_gid;
  uint32_t st_rdev;
  uint32_t padding2;
  int64_t st_size;
  uint32_t st_aatime;
  uint32_t st_spare1;
  uint32_t st_mmtime;
  uint32_t st_spare2;
  uint32_t st_cctime;
  uint32_t st_spare3;
  uint32_t st_blksize;
  uint32_t st_blocks;
  uint32_t st_gen;
  uint32_t st_flags;
};
static_assert(sizeof(OSF_stat) == 80, "OSF_stat is 80 bytes");

class OSFSystemTrapHandler {
 public:
  // Bytes one read or write moves at most; the name buffer's size.
  static constexpr int IO_BUFFER_SIZE = 8192;
  static constexpr unsigned NAME_BUFFER_SIZE = 1024;
  // Descriptors that select's one-word sets can name.
  static constexpr int SELECT_DESCRIPTORS = 32;

  bool SystemCallTrace = false;
  // The software floating-point control word that the program set last, with
  // the status bits it gave and raised since (its trap-enable, mapping and
  // status bits): 0 at start, as the operating system starts a program. The
  // status bits that getsysinfo reports are the FPCR's, where setsysinfo puts
  // them too and the floating-point operations add theirs.
  uint64_t SoftwareFloatingPointControl = 0;

  bool Initialize(bool aSystemCallTrace);

  // The program has ended: the descriptors that its calls were handed (open,
  // creat, dup, dup2, fcntl's F_DUPFD, pipe) and that it did not close are
  // closed, as the end of its process closes them, so that the files the
  // simulator writes at the end of the run find room in the host's table.
  // The standard three, the descriptors it inherited and the simulator's own
  // stay open. Nothing of the program's files changes before this.
  void CloseProgramDescriptors();

  virtual bool HandleSystemTrap(AlphaProcessor* processor, AlphaInstruction* instruction);
  virtual bool Perform_OSF_SYS_exit(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_fork(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_vfork(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_read(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_open(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_write(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_close(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_creat(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_unlink(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_chdir(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_chmod(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_chown(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_brk(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_lseek(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_getuid(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_access(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_stat(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_lstat(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_dup(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_pipe(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_getgid(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_ioctl(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_fstat(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_getpagesize(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_fsync(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_dup2(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_fcntl(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_select(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  // No caller in the tree.
  virtual bool Perform_OSF_SYS_gettimeofday(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_obreak(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_Fluxion_SYS_icarenow(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_getsysinfo(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_OSF_SYS_setsysinfo(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_Unimplemented(AlphaProcessor* processor, uint64_t* IntegerRegisters);
  virtual bool Perform_Implemented(AlphaProcessor* processor, uint64_t* IntegerRegisters);  // no caller in the tree
  virtual ~OSFSystemTrapHandler() = default;

  static bool TranslateFlagsAlphaToNative(unsigned* NativeFlags, uint64_t* AlphaFlags,
                                          FlagTranslationTableEntry* table);
  static bool TranslateFlagsNativeToAlpha(uint64_t* AlphaFlags, unsigned* NativeFlags,
                                          FlagTranslationTableEntry* table);

  // Whether fd is one of the simulator's own descriptors (its output files,
  // trace, the null device: every file it holds open), which the program
  // can neither read, write, seek, close, inspect nor duplicate, nor
  // duplicate onto: the calls fail with EBADF, as for one it never opened.
  static bool IsProtectedDescriptor(int fd);

 private:
  // The call that v0 names, carried out.
  bool Dispatch(AlphaProcessor* processor);
  // Copies the name that a0 points to into `buffer` (NAME_BUFFER_SIZE bytes).
  // A name with no terminating NUL within the buffer fails the call with
  // ENAMETOOLONG and gives false.
  static bool CopyName(AlphaProcessor* processor, uint64_t* regs, char* buffer);
  static void WriteStatus(AlphaProcessor* processor, uint64_t address, const void* hostStatus);
  // The result of a call that hands the program a new descriptor (-1 and
  // errno when it failed): the number is the program's from now on.
  void Opened(uint64_t* regs, int64_t hostResult);
  // Notes fd, above the standard three, as the program's; and no longer.
  void Hold(int fd);
  void Release(int fd);

  // The descriptors above 2 that the program's calls were handed and that it
  // has not closed, indexed by number (the host hands out the lowest free
  // one); set and cleared at its calls only.
  std::vector<bool> programDescriptors;
};

}  // namespace Quill
