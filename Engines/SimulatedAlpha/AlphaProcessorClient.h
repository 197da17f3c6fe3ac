#pragma once
// What an Alpha processor needs of the application that owns it: the hand-over
// of calls and returns to dataflow code, the switch into dataflow mode, and the
// simulator's Alpha-mode counters and limits. The simulator's application
// implements it; a processor without a client runs pure Alpha code (no
// hand-over, counters of its own, no limit).
#include <cstdint>

namespace Quill {

// The simulator's Alpha-mode counters and options, as the run loop reads and
// updates them. Every pointer must stay valid while the processor runs.
struct AlphaModeAccounting {
  uint64_t* instructionsExecuted;     // alphaModeInstructionsExecuted
  uint64_t* functionCalls;            // alphaModeFunctionCalls
  const uint64_t* maxInstructions;    // maxAlphaModeInstructions
  const bool* doWarmCaches;           // doWarmCaches
};

class AlphaProcessorClient {
 public:
  virtual ~AlphaProcessorClient() = default;
  // After every bsr and jsr: true when the callee is a dataflow function that now runs.
  virtual bool StartFunctionCall() = 0;
  // After every ret: true when the return went back to dataflow code.
  virtual bool EndFunctionCall() = 0;
  // The private system call turned statistics and dataflow mode on.
  virtual void EnableFluxionMode() = 0;
  // The effective address of an Alpha load or store while doWarmCaches is set.
  virtual void RecordAlphaModeMemoryAccess(uint64_t address) = 0;
  // Read at the start of every Continue.
  virtual AlphaModeAccounting GetAlphaModeAccounting() = 0;
  // The program ended at a trap, as its operating system would end it with a
  // signal; `ending` names the signal, the PAL call and its address.
  virtual void ProgramTrapped(const char* ending) { (void)ending; }
};

}  // namespace Quill
