// The definitions of OSFSystemTrapHandler.h. The OSF/1 system calls of a
// simulated Alpha program, carried out on the host.
#include "Engines/SimulatedAlpha/OSFSystemTrapHandler.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "Engines/SimulatedAlpha/AlphaProcessor.h"
#include "Util/File.h"
#include "Util/Regression.h"
#include "Util/SimOutput.h"

namespace Quill {

FlagTranslationTableEntry OSF_OpenFlags[] = {
    {0x0004, 0x0800},  // O_NONBLOCK
    {0x0008, 0x0400},  // O_APPEND
    {0x0001, 0x0001},  // O_WRONLY
    {0x0002, 0x0002},  // O_RDWR
    {0x0200, 0x0040},  // O_CREAT
    {0x0400, 0x0200},  // O_TRUNC
    {0x0800, 0x0080},  // O_EXCL
    {0x1000, 0x0100},  // O_NOCTTY
    {0, 0},
};

namespace {

// The OSF/1 fcntl commands the emulation carries out.
enum OSF_FcntlCommand { OSF_F_DUPFD = 0, OSF_F_GETFD = 1, OSF_F_SETFD = 2, OSF_F_GETFL = 3, OSF_F_SETFL = 4 };
constexpr uint64_t OSF_FD_CLOEXEC = 1;

constexpr uint64_t FAILED = ~uint64_t(0);

inline int32_t Low32(uint64_t v) { return static_cast<int32_t>(v); }
inline uint64_t Sext32(int64_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// The common result rule.
inline void Result(uint64_t* regs, int64_t hostResult) {
  if (hostResult == -1) {
    regs[a3] = FAILED;
    regs[v0] = static_cast<uint64_t>(static_cast<int64_t>(errno));
  } else {
    regs[a3] = 0;
    regs[v0] = Sext32(hostResult);
  }
}

// The simulator's own lines on the standard streams (a sink's, say) go
// through the C library's buffers, the program's writes straight to the
// descriptor: what is buffered goes out first, so that both keep the order
// in which they were made, whole, when output is redirected. Nothing is
// done when nothing waits; a stream that cannot be written ends the run,
// naming itself.
inline void FlushStandardStreams() {
  if (__fpending(stdout) != 0) File::Stdout.Flush();
  if (__fpending(stderr) != 0) File::Stderr.Flush();
}

inline void Fail(uint64_t* regs, int error) {
  regs[a3] = FAILED;
  regs[v0] = static_cast<uint64_t>(static_cast<int64_t>(error));
}

// The calls carried out whose a0 is a descriptor. Those of the simulator are
// refused for all of them before the call is carried out.
bool TakesDescriptor(uint64_t call) {
  switch (call) {
    case OSF_SYS_read:
    case OSF_SYS_write:
    case OSF_SYS_close:
    case OSF_SYS_lseek:
    case OSF_SYS_dup:
    case OSF_SYS_ioctl:
    case OSF_SYS_dup2:
    case OSF_SYS_fstat:
    case OSF_SYS_fcntl:
    case OSF_SYS_fsync:
      return true;
    default:
      return false;
  }
}

inline void Succeed(uint64_t* regs, uint64_t value) {
  regs[a3] = 0;
  regs[v0] = value;
}

inline int ClampCount(uint64_t reg, int limit) {
  const int32_t n = Low32(reg);
  return std::clamp<int32_t>(n, 0, limit);
}

}  // namespace

bool OSFSystemTrapHandler::Initialize(bool aSystemCallTrace) {
  SystemCallTrace = aSystemCallTrace;
  SoftwareFloatingPointControl = 0;
  return true;
}

// The host handed that number out, so no File of the simulator holds it any
// longer: it is the program's.
void OSFSystemTrapHandler::Opened(uint64_t* regs, int64_t hostResult) {
  if (hostResult >= 0) {
    File::Forget(static_cast<int>(hostResult));
    Hold(static_cast<int>(hostResult));
  }
  Result(regs, hostResult);
}

void OSFSystemTrapHandler::Hold(int fd) {
  if (fd <= 2) return;
  const auto index = static_cast<std::size_t>(fd);
  if (index >= programDescriptors.size()) programDescriptors.resize(index + 1);
  programDescriptors[index] = true;
}

void OSFSystemTrapHandler::Release(int fd) {
  const auto index = static_cast<std::size_t>(fd);
  if (fd > 2 && index < programDescriptors.size()) programDescriptors[index] = false;
}

void OSFSystemTrapHandler::CloseProgramDescriptors() {
  // A number that a File holds now was closed behind the program's back and
  // handed out again: it is the simulator's, and stays open.
  for (std::size_t fd = 0; fd < programDescriptors.size(); ++fd)
    if (programDescriptors[fd] && !File::IsHeld(static_cast<int>(fd))) close(static_cast<int>(fd));
  programDescriptors.clear();
}

bool OSFSystemTrapHandler::HandleSystemTrap(AlphaProcessor* processor, AlphaInstruction*) {
  // A call may wait on the host (a read of a silent pipe): a signal recorded
  // before it ends the run first, a read or write that may block waits for
  // its descriptor where a signal ends the run at any moment, and one that
  // interrupts a call (the handler does not restart calls) ends the run as
  // soon as it returns.
  Regression::EndIfSignalled();
  const bool goOn = Dispatch(processor);
  Regression::EndIfSignalled();
  return goOn;
}

bool OSFSystemTrapHandler::Dispatch(AlphaProcessor* processor) {
  SystemCallTrace = false;
  uint64_t* regs = processor->GetIntegerRegisterSet();
  // The simulator's own descriptors are out of the program's reach: it is
  // answered as for one that it never opened.
  if (TakesDescriptor(regs[v0]) && IsProtectedDescriptor(Low32(regs[a0]))) {
    Fail(regs, EBADF);
    return true;
  }
  switch (regs[v0]) {
    case OSF_SYS_exit: return Perform_OSF_SYS_exit(processor, regs);
    case OSF_SYS_fork: return Perform_OSF_SYS_fork(processor, regs);
    case OSF_SYS_read: return Perform_OSF_SYS_read(processor, regs);
    case OSF_SYS_write: return Perform_OSF_SYS_write(processor, regs);
    case OSF_SYS_close: return Perform_OSF_SYS_close(processor, regs);
    case OSF_SYS_old_creat: return Perform_OSF_SYS_creat(processor, regs);
    case OSF_SYS_unlink: return Perform_OSF_SYS_unlink(processor, regs);
    case OSF_SYS_chdir: return Perform_OSF_SYS_chdir(processor, regs);
    case OSF_SYS_chmod: return Perform_OSF_SYS_chmod(processor, regs);
    case OSF_SYS_chown: return Perform_OSF_SYS_chown(processor, regs);
    case OSF_SYS_obreak: return Perform_OSF_SYS_obreak(processor, regs);
    case OSF_SYS_lseek: return Perform_OSF_SYS_lseek(processor, regs);
    case OSF_SYS_getuid: return Perform_OSF_SYS_getuid(processor, regs);
    case OSF_SYS_access: return Perform_OSF_SYS_access(processor, regs);
    case OSF_SYS_dup: return Perform_OSF_SYS_dup(processor, regs);
    case OSF_SYS_pipe: return Perform_OSF_SYS_pipe(processor, regs);
    case OSF_SYS_open: return Perform_OSF_SYS_open(processor, regs);
    case OSF_SYS_getgid: return Perform_OSF_SYS_getgid(processor, regs);
    case OSF_SYS_ioctl: return Perform_OSF_SYS_ioctl(processor, regs);
    case OSF_SYS_pagesize: return Perform_OSF_SYS_getpagesize(processor, regs);
    case OSF_SYS_vfork: return Perform_OSF_SYS_vfork(processor, regs);
    case OSF_SYS_stat: return Perform_OSF_SYS_stat(processor, regs);
    case OSF_SYS_lstat: return Perform_OSF_SYS_lstat(processor, regs);
    case OSF_SYS_sbrk: return Perform_OSF_SYS_brk(processor, regs);
    case OSF_SYS_dup2: return Perform_OSF_SYS_dup2(processor, regs);
    case OSF_SYS_fstat: return Perform_OSF_SYS_fstat(processor, regs);
    case OSF_SYS_fcntl: return Perform_OSF_SYS_fcntl(processor, regs);
    case OSF_SYS_select: return Perform_OSF_SYS_select(processor, regs);
    case OSF_SYS_fsync: return Perform_OSF_SYS_fsync(processor, regs);
    case Fluxion_SYS_icarenow: return Perform_Fluxion_SYS_icarenow(processor, regs);
    case OSF_SYS_getsysinfo: return Perform_OSF_SYS_getsysinfo(processor, regs);
    case OSF_SYS_setsysinfo: return Perform_OSF_SYS_setsysinfo(processor, regs);
    default: return Perform_Unimplemented(processor, regs);
  }
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_exit(AlphaProcessor* processor, uint64_t* regs) {
  processor->ExitStatus = Low32(regs[a0]);
  processor->Halt();
  SIM_WARN("Simulated app called exit");
  return false;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_fork(AlphaProcessor*, uint64_t* regs) {
  Fail(regs, 1);
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_vfork(AlphaProcessor*, uint64_t* regs) {
  Fail(regs, 1);
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_read(AlphaProcessor* processor, uint64_t* regs) {
  // The count is clamped to the host buffer, so a negative or huge count can
  // never let the host write past it.
  const int n = ClampCount(regs[a2], IO_BUFFER_SIZE);
  char buffer[IO_BUFFER_SIZE];
  const int fd = Low32(regs[a0]);
  Regression::WaitForDescriptor(fd, false);
  const ssize_t r = read(fd, buffer, static_cast<size_t>(n));
  Result(regs, r);
  if (r > 0) processor->CopyFromHost(regs[a1], buffer, static_cast<uint32_t>(r));
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_write(AlphaProcessor* processor, uint64_t* regs) {
  const int fd = Low32(regs[a0]);
  const int n = ClampCount(regs[a2], IO_BUFFER_SIZE);
  char buffer[IO_BUFFER_SIZE];
  processor->CopyToHost(buffer, regs[a1], static_cast<uint32_t>(n));
  if (fd == 1 || fd == 2) FlushStandardStreams();
  Regression::WaitForDescriptor(fd, true);
  Result(regs, write(fd, buffer, static_cast<size_t>(n)));
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_close(AlphaProcessor*, uint64_t* regs) {
  if (regs[a0] <= 2) {  // the simulator's standard streams stay open
    Succeed(regs, 0);
    return true;
  }
  // The number is given back whatever close answers (on error too the host
  // has let it go, or it was not open).
  const int fd = Low32(regs[a0]);
  Result(regs, close(fd));
  Release(fd);
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_creat(AlphaProcessor* processor, uint64_t* regs) {
  char name[NAME_BUFFER_SIZE];
  if (!CopyName(processor, regs, name)) return true;
  Opened(regs, creat(name, static_cast<mode_t>(Low32(regs[a1]))));
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_unlink(AlphaProcessor* processor, uint64_t* regs) {
  char name[NAME_BUFFER_SIZE];
  if (!CopyName(processor, regs, name)) return true;
  Result(regs, unlink(name));
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_chdir(AlphaProcessor* processor, uint64_t* regs) {
  char name[NAME_BUFFER_SIZE];
  if (!CopyName(processor, regs, name)) return true;
  Result(regs, chdir(name));
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_chmod(AlphaProcessor* processor, uint64_t* regs) {
  char name[NAME_BUFFER_SIZE];
  if (!CopyName(processor, regs, name)) return true;
  Succeed(regs, 0);
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_chown(AlphaProcessor* processor, uint64_t* regs) {
  char name[NAME_BUFFER_SIZE];
  if (!CopyName(processor, regs, name)) return true;
  Succeed(regs, 0);
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_brk(AlphaProcessor*, uint64_t* regs) {
  Succeed(regs, 0);
  return false;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_obreak(AlphaProcessor*, uint64_t* regs) {
  Succeed(regs, regs[a0]);
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_lseek(AlphaProcessor*, uint64_t* regs) {
  Result(regs, lseek(Low32(regs[a0]), static_cast<off_t>(Low32(regs[a1])), Low32(regs[a2])));
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_getuid(AlphaProcessor*, uint64_t* regs) {
  Result(regs, getpid());
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_access(AlphaProcessor* processor, uint64_t* regs) {
  char name[NAME_BUFFER_SIZE];
  if (!CopyName(processor, regs, name)) return true;
  Result(regs, access(name, Low32(regs[a1])));
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_stat(AlphaProcessor* processor, uint64_t* regs) {
  char name[NAME_BUFFER_SIZE];
  if (!CopyName(processor, regs, name)) return true;
  struct stat st;
  const int r = stat("/dev/null", &st);
  Result(regs, r);
  if (r == 0) WriteStatus(processor, regs[a1], &st);
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_lstat(AlphaProcessor* processor, uint64_t* regs) {
  char name[NAME_BUFFER_SIZE];
  if (!CopyName(processor, regs, name)) return true;
  struct stat st;
  const int r = lstat("/dev/null", &st);
  Result(regs, r);
  if (r == 0) WriteStatus(processor, regs[a1], &st);
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_fstat(AlphaProcessor* processor, uint64_t* regs) {
  // Every descriptor is described as the null device, found by its name: the
  // call needs no descriptor of its own, so it answers with the host's table
  // full as well.
  struct stat st;
  const int r = stat("/dev/null", &st);
  Result(regs, r);
  if (r == 0 && regs[a1] != 0) WriteStatus(processor, regs[a1], &st);
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_dup(AlphaProcessor*, uint64_t* regs) {
  Opened(regs, dup(Low32(regs[a0])));
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_dup2(AlphaProcessor*, uint64_t* regs) {
  // Descriptors 0 and 1 are the program's (the simulator reads nothing from
  // standard input and writes nothing of its own to standard output), so a
  // dup2 onto them is the host's; what the standard streams' buffers hold
  // goes out first, to where it was written. Standard error carries the
  // simulator's own lines and its verdict: it and the simulator's own files
  // stay out of reach.
  const int target = Low32(regs[a1]);
  if (target == 2 || IsProtectedDescriptor(target)) {
    Fail(regs, EBADF);
    return true;
  }
  if (target == 0 || target == 1) FlushStandardStreams();
  const int source = Low32(regs[a0]);
  // A dup2 of a descriptor onto itself hands nothing new: one inherited
  // stays the shell's.
  const int r = dup2(source, target);
  if (r >= 0 && source == target)
    Result(regs, r);
  else
    Opened(regs, r);
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_pipe(AlphaProcessor* processor, uint64_t* regs) {
  int32_t pair[2];
  processor->CopyToHost(pair, regs[a0], sizeof pair);
  const int r = pipe(pair);
  const int savedErrno = errno;
  if (r == 0)
    for (int fd : pair) {
      File::Forget(fd);
      Hold(fd);
    }
  regs[a2] = Sext32(pair[1]);
  processor->CopyFromHost(regs[a0], pair, sizeof pair);
  errno = savedErrno;
  Result(regs, r);
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_open(AlphaProcessor* processor, uint64_t* regs) {
  unsigned flags = 0;
  uint64_t alphaFlags = regs[a1];
  TranslateFlagsAlphaToNative(&flags, &alphaFlags, OSF_OpenFlags);
  char name[NAME_BUFFER_SIZE];
  if (!CopyName(processor, regs, name)) return true;
  Opened(regs, open(name, static_cast<int>(flags), static_cast<mode_t>(Low32(regs[a2]))));
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_getgid(AlphaProcessor*, uint64_t* regs) {
  Result(regs, getgid());
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_ioctl(AlphaProcessor*, uint64_t* regs) {
  Succeed(regs, 0);
  return false;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_getpagesize(AlphaProcessor*, uint64_t* regs) {
  Succeed(regs, 8192);
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_fsync(AlphaProcessor*, uint64_t* regs) {
  Result(regs, fsync(Low32(regs[a0])));
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_fcntl(AlphaProcessor*, uint64_t* regs) {
  // The OSF/1 command numbers and flag bits are not the host's: only the
  // commands below are translated; the others (record locks, owners) fail.
  const int fd = Low32(regs[a0]);
  const int32_t argument = Low32(regs[a2]);
  switch (Low32(regs[a1])) {
    case OSF_F_DUPFD:
      Opened(regs, fcntl(fd, F_DUPFD, argument));
      break;
    case OSF_F_GETFD: {
      const int r = fcntl(fd, F_GETFD);
      Result(regs, r < 0 ? r : ((r & FD_CLOEXEC) ? OSF_FD_CLOEXEC : 0));
      break;
    }
    case OSF_F_SETFD:
      Result(regs, fcntl(fd, F_SETFD, (argument & OSF_FD_CLOEXEC) ? FD_CLOEXEC : 0));
      break;
    case OSF_F_GETFL: {
      const int r = fcntl(fd, F_GETFL);
      if (r < 0) {
        Result(regs, r);
      } else {
        unsigned native = static_cast<unsigned>(r);
        uint64_t alpha = 0;
        TranslateFlagsNativeToAlpha(&alpha, &native, OSF_OpenFlags);
        Result(regs, static_cast<int64_t>(alpha));
      }
      break;
    }
    case OSF_F_SETFL: {
      unsigned native = 0;
      uint64_t alpha = static_cast<uint32_t>(argument);
      TranslateFlagsAlphaToNative(&native, &alpha, OSF_OpenFlags);
      Result(regs, fcntl(fd, F_SETFL, static_cast<int>(native)));
      break;
    }
    default:
      Fail(regs, EINVAL);
      break;
  }
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_select(AlphaProcessor* processor, uint64_t* regs) {
  // Each set is one 32-bit word of the program, so at most 32 descriptors
  // take part, whatever count the program gives.
  const int count = ClampCount(regs[a0], SELECT_DESCRIPTORS);
  const uint64_t addresses[3] = {regs[a1], regs[a2], regs[a3]};
  fd_set sets[3];
  fd_set* passed[3] = {nullptr, nullptr, nullptr};
  for (int s = 0; s < 3; ++s) {
    if (addresses[s] == 0) continue;
    uint32_t word = 0;
    processor->CopyToHost(&word, addresses[s], sizeof word);
    FD_ZERO(&sets[s]);
    for (int i = 0; i < SELECT_DESCRIPTORS; ++i) {
      if (!(word & (1u << i))) continue;
      if (i < count && IsProtectedDescriptor(i)) {
        Fail(regs, EBADF);
        return true;
      }
      FD_SET(i, &sets[s]);
    }
    passed[s] = &sets[s];
  }
  struct timeval zero = {0, 0};
  const int r = select(count, passed[0], passed[1], passed[2], &zero);
  const int savedErrno = errno;
  for (int s = 0; s < 3; ++s) {
    if (passed[s] == nullptr) continue;
    uint32_t word = 0;
    for (int i = 0; i < SELECT_DESCRIPTORS; ++i)
      if (FD_ISSET(i, &sets[s])) word |= 1u << i;
    processor->CopyFromHost(addresses[s], &word, sizeof word);
  }
  errno = savedErrno;
  Result(regs, r);
  return true;
}

bool OSFSystemTrapHandler::Perform_OSF_SYS_gettimeofday(AlphaProcessor*, uint64_t* regs) {
  Fail(regs, 1);
  return true;
}

bool OSFSystemTrapHandler::Perform_Fluxion_SYS_icarenow(AlphaProcessor* processor, uint64_t*) {
  processor->StartCaring();
  return true;
}

// The software floating-point control word: trap-enable bits 1-6, mapping
// bits 12-13, and the exception status bits 17-22, which are the FPCR's bits
// 52-57.
namespace {
constexpr uint64_t SWCR_STATUS = 0x7e0000, SWCR_CONTROL = 0x307e;
constexpr unsigned SWCR_TO_FPCR_STATUS = 35;
// A status bit's trap-enable bit lies this far below it.
constexpr unsigned SWCR_STATUS_TO_ENABLE = 16;
constexpr uint64_t SWCR_ENABLE_INV = 1 << 1, SWCR_ENABLE_DZE = 1 << 2, SWCR_ENABLE_OVF = 1 << 3,
                   SWCR_ENABLE_UNF = 1 << 4, SWCR_ENABLE_INE = 1 << 5, SWCR_ENABLE_DNO = 1 << 6,
                   SWCR_MAP_DMZ = 1 << 12;
constexpr uint64_t SWCR_ENABLES = SWCR_ENABLE_INV | SWCR_ENABLE_DZE | SWCR_ENABLE_OVF | SWCR_ENABLE_UNF |
                                  SWCR_ENABLE_INE | SWCR_ENABLE_DNO;
// The FPCR's dynamic rounding mode, which the control word leaves alone.
constexpr uint64_t FPCR_DYNAMIC = uint64_t(3) << 58;

// The FPCR fields that a control word sets, as the operating system sets
// them: the status bits, the trap-disable bits of the traps it does not
// enable (invalid, division by zero and overflow at bits 49-51, underflow
// and inexact at 61-62, denormal operands at 47), and denormal operands
// read as zero (bit 48) for the mapping bit DMZ.
uint64_t FpcrOfControlWord(uint64_t word) {
  uint64_t fpcr = (word & SWCR_STATUS) << SWCR_TO_FPCR_STATUS;
  fpcr |= (word & SWCR_MAP_DMZ) << 36;
  fpcr |= (~word & (SWCR_ENABLE_INV | SWCR_ENABLE_DZE | SWCR_ENABLE_OVF)) << 48;
  fpcr |= (~word & (SWCR_ENABLE_UNF | SWCR_ENABLE_INE)) << 57;
  fpcr |= (~word & SWCR_ENABLE_DNO) << 41;
  return fpcr;
}
}  // namespace

// getsysinfo(GSI_IEEE_FP_CONTROL, buffer): the control word into the
// quadword at a1, its status bits the FPCR's. Other operations fail.
bool OSFSystemTrapHandler::Perform_OSF_SYS_getsysinfo(AlphaProcessor* processor, uint64_t* regs) {
  if (regs[a0] != OSF_GSI_IEEE_FP_CONTROL) return Perform_Unimplemented(processor, regs);
  processor->CollectFloatingPointStatus();
  const uint64_t word = (SoftwareFloatingPointControl & SWCR_CONTROL) |
                        ((processor->FloatingPointControlRegister >> SWCR_TO_FPCR_STATUS) & SWCR_STATUS);
  processor->CopyFromHost(regs[a1], &word, sizeof word);
  Succeed(regs, 0);
  return true;
}

// setsysinfo(SSI_IEEE_FP_CONTROL, buffer): the control word from the
// quadword at a1, kept with its status bits; the FPCR takes its fields (its
// dynamic rounding mode stays).
// setsysinfo(SSI_IEEE_RAISE_EXCEPTION, buffer): the status bits of the
// quadword at a1 are raised, ORed into the word and the FPCR; when the word
// enables the trap of one that was not set yet, the program ends with
// SIGFPE. Other operations fail.
bool OSFSystemTrapHandler::Perform_OSF_SYS_setsysinfo(AlphaProcessor* processor, uint64_t* regs) {
  const uint64_t operation = regs[a0];
  if (operation != OSF_SSI_IEEE_FP_CONTROL && operation != OSF_SSI_IEEE_RAISE_EXCEPTION)
    return Perform_Unimplemented(processor, regs);
  uint64_t word = 0;
  processor->CopyToHost(&word, regs[a1], sizeof word);
  uint64_t& fpcr = processor->FloatingPointControlRegister;
  Succeed(regs, 0);
  if (operation == OSF_SSI_IEEE_FP_CONTROL) {
    SoftwareFloatingPointControl = word & (SWCR_CONTROL | SWCR_STATUS);
    processor->DiscardFloatingPointStatus();
    fpcr = (fpcr & FPCR_DYNAMIC) | FpcrOfControlWord(SoftwareFloatingPointControl);
    return true;
  }
  const uint64_t raised = word & SWCR_STATUS;
  processor->CollectFloatingPointStatus();
  const uint64_t fresh = raised & ~(fpcr >> SWCR_TO_FPCR_STATUS);
  fpcr |= raised << SWCR_TO_FPCR_STATUS;
  SoftwareFloatingPointControl |= raised;
  const uint64_t trapped = (fresh >> SWCR_STATUS_TO_ENABLE) & SoftwareFloatingPointControl & SWCR_ENABLES;
  if (trapped != 0) {
    char call[64];
    snprintf(call, sizeof call, "callsys setsysinfo raise-exception 0x%llx", static_cast<unsigned long long>(raised));
    processor->EndBySignal(SIGFPE, call);
  }
  return true;
}

bool OSFSystemTrapHandler::Perform_Unimplemented(AlphaProcessor*, uint64_t* regs) {
  Fail(regs, 1);
  return true;
}

bool OSFSystemTrapHandler::Perform_Implemented(AlphaProcessor*, uint64_t* regs) {
  Succeed(regs, 0);
  return true;
}

bool OSFSystemTrapHandler::TranslateFlagsAlphaToNative(unsigned* NativeFlags, uint64_t* AlphaFlags,
                                                       FlagTranslationTableEntry* table) {
  if (NativeFlags == nullptr) return false;
  *NativeFlags = 0;
  if (table == nullptr || AlphaFlags == nullptr) return false;
  for (; table->AlphaFlag != 0; ++table)
    if ((*AlphaFlags & table->AlphaFlag) == table->AlphaFlag) *NativeFlags |= table->NativeFlag;
  return true;
}

bool OSFSystemTrapHandler::TranslateFlagsNativeToAlpha(uint64_t* AlphaFlags, unsigned* NativeFlags,
                                                       FlagTranslationTableEntry* table) {
  if (AlphaFlags == nullptr) return false;
  *AlphaFlags = 0;
  if (table == nullptr || NativeFlags == nullptr) return false;
  for (; table->AlphaFlag != 0; ++table)
    if ((*NativeFlags & table->NativeFlag) == table->NativeFlag) *AlphaFlags |= table->AlphaFlag;
  return true;
}

bool OSFSystemTrapHandler::CopyName(AlphaProcessor* processor, uint64_t* regs, char* buffer) {
  processor->CopyStringToHost(buffer, regs[a0], NAME_BUFFER_SIZE);
  if (memchr(buffer, 0, NAME_BUFFER_SIZE) != nullptr) return true;
  Fail(regs, ENAMETOOLONG);
  return false;
}

void OSFSystemTrapHandler::WriteStatus(AlphaProcessor* processor, uint64_t address, const void* hostStatus) {
  const struct stat& st = *static_cast<const struct stat*>(hostStatus);
  OSF_stat s;
  memset(&s, 0, sizeof s);
  s.st_dev = static_cast<uint32_t>(st.st_dev);
  s.st_ino = static_cast<uint32_t>(st.st_ino);
  s.st_mode = static_cast<uint32_t>(st.st_mode);
  s.st_nlink = static_cast<uint16_t>(st.st_nlink);
  s.st_uid = static_cast<uint32_t>(st.st_uid);
  s.st_gid = static_cast<uint32_t>(st.st_gid);
  s.st_rdev = static_cast<uint32_t>(st.st_rdev);
  s.st_size = static_cast<int64_t>(st.st_size);
  s.st_aatime = static_cast<uint32_t>(st.st_atim.tv_sec);
  s.st_mmtime = static_cast<uint32_t>(st.st_mtim.tv_sec);
  s.st_cctime = static_cast<uint32_t>(st.st_ctim.tv_sec);
  s.st_blksize = static_cast<uint32_t>(st.st_blksize);
  s.st_blocks = static_cast<uint32_t>(st.st_blocks);
  processor->CopyFromHost(address, &s, sizeof s);
}

bool OSFSystemTrapHandler::IsProtectedDescriptor(int fd) {
  // The standard streams are the program's as much as the simulator's (no
  // File holds them as its own); every other file the simulator opens is a
  // File's (its output channels and files, the null device of regression
  // mode).
  return File::IsHeld(fd);
}

}  // namespace Quill
