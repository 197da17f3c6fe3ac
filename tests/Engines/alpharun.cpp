// alpharun: loads an Alpha executable into a fresh memory image and runs it
// purely in Alpha mode to its exit. The program's standard output, standard
// error and exit status are its own, so a run can be compared with any other
// Alpha implementation. The simulator's own messages (warnings such as the
// exit notice, crash reports) go to standard error unless -q is given. A
// program that traps (bpt, bugchk, gentrap) ends alpharun with its signal.
//
//   alpharun [options] program [args...]
//     -q          no simulator messages (the program's output only)
//     -s          at the end, print the instruction count and speed on standard error
//     -m N        stop after N instructions (exit status 1)
//     -n          give the program the loader's default argument and environment lists
//     --          end of options
#include <sys/resource.h>
#include <sys/time.h>

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engines/SimulatedAlpha/AlphaProcessor.h"
#include "Trellis/Memory/Sparse64BitMemorySpace.h"
#include "Util/Regression.h"
#include "Util/SimOutput.h"

extern char** environ;

namespace {

// Counts and limits of a pure Alpha run: no dataflow code to hand over to.
class StandaloneClient : public Quill::AlphaProcessorClient {
 public:
  uint64_t instructions = 0;
  uint64_t calls = 0;
  uint64_t limit = ~uint64_t(0);
  bool warm = false;

  bool StartFunctionCall() override { return false; }
  bool EndFunctionCall() override { return false; }
  void EnableFluxionMode() override {}
  void RecordAlphaModeMemoryAccess(uint64_t) override {}
  Quill::AlphaModeAccounting GetAlphaModeAccounting() override { return {&instructions, &calls, &limit, &warm}; }
};

void Usage() {
  fprintf(stderr,
          "usage: alpharun [-q] [-s] [-m N] [-n] [--] program [args...]\n"
          "  -q    no simulator messages on standard error\n"
          "  -s    print the instruction count and speed on standard error at the end\n"
          "  -m N  stop after N instructions (exit status 1)\n"
          "  -n    the loader's default argument and environment lists\n");
  exit(1);
}

double Now() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return tv.tv_sec + tv.tv_usec * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false, stats = false, defaults = false;
  bool limited = false;
  uint64_t limit = 0;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string option = argv[i];
    if (option == "--") {
      ++i;
      break;
    } else if (option == "-q") {
      quiet = true;
    } else if (option == "-s") {
      stats = true;
    } else if (option == "-n") {
      defaults = true;
    } else if (option == "-m" && i + 1 < argc) {
      char* end = nullptr;
      errno = 0;
      limit = strtoull(argv[++i], &end, 0);
      if (errno != 0 || end == argv[i] || *end != 0) Usage();
      limited = true;
    } else {
      Usage();
    }
  }
  if (i >= argc) Usage();

  Regression::Initialize();
  if (quiet) {
    FILE* null = fopen("/dev/null", "w");
    if (null != nullptr) SimOutput::SetErr(null);
  }

  Sparse64BitMemorySpace memory;
  memory.Initialize(16, 16, 16, 16);
  StandaloneClient client;
  Quill::AlphaProcessor processor;

  std::vector<const char*> arguments(argv + i, argv + argc);
  arguments.push_back(nullptr);
  const char** programArgv = defaults ? nullptr : arguments.data();
  const char** programEnvp = defaults ? nullptr : const_cast<const char**>(environ);
  if (!processor.Initialize(&client, &memory, argv[i], programArgv, programEnvp)) return 1;

  if (limited) {
    // The limit counts in statistics mode, which is on from the first instruction.
    client.limit = limit;
    processor.collectStats = true;
  }
  const double start = Now();
  while (processor.Continue()) {
  }
  const double seconds = Now() - start;
  if (stats) {
    fprintf(stderr, "alpharun: %" PRIu64 " instructions in %.3f s: %.1f million instructions per second\n",
            processor.GetCycleCounter(), seconds, seconds > 0 ? processor.GetCycleCounter() / seconds / 1e6 : 0.0);
  }
  if (limited && client.instructions > limit) {
    fprintf(stderr, "alpharun: instruction limit %" PRIu64 " reached\n", limit);
    return 1;
  }
  if (processor.TrapSignal != 0) {
    // Ended as the operating system ends the program: by the signal itself,
    // without a core file.
    fflush(nullptr);
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    signal(processor.TrapSignal, SIG_DFL);
    raise(processor.TrapSignal);
  }
  return processor.ExitStatus & 0xff;
}
