#pragma once
// The Alpha processor of one application: architectural state, the run loop,
// byte copies between host buffers and the memory image, speculative mode and
// the embedded OSF/1 system-call handler.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "Engines/Engine.h"
#include "Engines/SimulatedAlpha/AlphaInstruction.h"
#include "Engines/SimulatedAlpha/AlphaOp.h"
#include "Engines/SimulatedAlpha/AlphaProcessorClient.h"
#include "Engines/SimulatedAlpha/OSFSystemTrapHandler.h"
#include "Trellis/Memory/Sparse64BitMemorySpace.h"

namespace Quill {

enum AlphaRegister {
  v0 = 0, r1, r2, r3, r4, r5, r6, err, r8, r9, r10, r11, r12, r13, r14, fp,
  a0, a1, a2, a3, a4, a5, r22, r23, r24, r25, ra, r27, r28, gp, sp, zero
};

class AlphaProcessor : public Engine {
 public:
  bool EndSimulation = false;
  uint64_t CycleCounter = 0;
  uint64_t GeneralPurposeRegisters[32] = {};
  uint64_t FloatingPointRegisters[32] = {};
  uint64_t ProgramCounter = 0;
  uint64_t LastProgramCounter = 0;
  uint64_t NextProgramCounter = 0;
  // The FPCR. While the program runs, the exception status bits that its
  // floating-point operations raise wait in the host's own flags; they are
  // folded in whenever the FPCR is read while it runs (mf_fpcr, the system
  // calls, the hand-over of a call) and when Continue returns, so the field
  // is whole whenever the engine does not run.
  uint64_t FloatingPointControlRegister = 0;
  // The thread's unique value, which wruniq sets and rduniq reads (the C
  // library keeps its thread pointer there); 0 until the program sets it.
  uint64_t UniqueValue = 0;
  // The FPCR a program starts with, as the operating system sets it: every
  // arithmetic trap disabled (bits 62, 61, 51-49 and 47) and the dynamic
  // rounding mode (bits 59-58) to nearest.
  static constexpr uint64_t StartingFloatingPointControl = 0x680e800000000000ull;
  uint64_t InstructionSequence = 0, LoadStoreSequence = 0, StoreSequence = 0;
  bool IsSpeculative = false;
  uint64_t nscGeneralPurposeRegisters[32] = {};
  uint64_t nscFloatingPointRegisters[32] = {};
  uint64_t nscProgramCounter = 0, nscNextProgramCounter = 0, nscFloatingPointControlRegister = 0;
  uint64_t nscInstructionSequence = 0, nscLoadStoreSequence = 0, nscStoreSequence = 0;
  Sparse64BitMemorySpace* theMemory = nullptr;
  OSFSystemTrapHandler theSystemTrapHandler;
  bool collectStats = false;
  bool readIRa = false, readIRb = false, readIRc = false, readLiteral = false;
  uint64_t preRa = 0, preRb = 0, preRc = 0, literal = 0;
  bool wroteIRa = false, wroteIRc = false;
  AlphaProcessorClient* application = nullptr;
  // The status the program passed to exit (its low 32 bits).
  int32_t ExitStatus = 0;
  // The signal that ended the program at a trapping PAL call (bpt, bugchk,
  // gentrap), 0 while none did, and the address of that call.
  int TrapSignal = 0;
  uint64_t TrapProgramCounter = 0;

  static uint64_t hostCyclesElapsedInAlphaMode;
  // The run loop carries out the frequent operations itself (the default);
  // off, every instruction goes through its implementation function.
  static bool directDispatch;
  static bool DecodingEngineIsInitialized;
  static bool ExecutionEngineIsInitialized;

  AlphaProcessor();
  ~AlphaProcessor() override;

  bool Initialize(AlphaProcessorClient* application, Sparse64BitMemorySpace* memory, const char* executable,
                  const char** argv, const char** envp);
  // The part of Initialize before the executable is loaded: the tables, the
  // application and memory image, the registers, program counter and FPCR
  // cleared, the engine's caches emptied.
  void PrepareToLoad(AlphaProcessorClient* application, Sparse64BitMemorySpace* memory);
  bool Continue();
  void StartCaring();
  bool HandleCallPAL(AlphaInstruction* instruction);
  // The signal with which the operating system ends a program at PAL call
  // `palCode`, given a0 (gentrap's code); 0 for a call that does not end it.
  static int TrapSignalOf(uint32_t palCode, uint64_t a0);
  // Ends the program as the operating system ends it with `signal` at the
  // instruction at ProgramCounter, which is `call` (a PAL call, or a system
  // call as the ending names it): the ending "SIGFPE: <call> at pc 0x..." is
  // warned and handed to the application.
  void EndBySignal(int signal, const char* call);
  bool Halt();
  // The FPCR's exception status bits raised since they were last folded in,
  // folded into FloatingPointControlRegister; and the same bits dropped,
  // before the status is replaced. Both do nothing while the program does
  // not run (the host's flags are then the simulator's).
  void CollectFloatingPointStatus();
  void DiscardFloatingPointStatus();

  uint64_t* GetIntegerRegisterSet() { return GeneralPurposeRegisters; }
  uint64_t* GetProgramCounter() { return &ProgramCounter; }
  uint64_t GetCycleCounter() const { return CycleCounter; }

  bool DecodeInstruction(uint32_t RawInstruction, AlphaInstruction* instruction);
  bool EnterSpeculativeMode(uint64_t AtThisProgramCounter) override;
  bool ReturnToNonSpeculativeMode() override;

  bool CopyFromHost(uint64_t Destination, const void* Source, uint32_t Bytes);
  bool CopyToHost(void* Destination, uint64_t Source, uint32_t Bytes);
  bool CopyStringFromHost(uint64_t Destination, const void* Source, uint32_t MaxBytes);
  bool CopyStringToHost(void* Destination, uint64_t Source, uint32_t MaxBytes);

  int SetOutputRegister(AlphaInstruction* theInstruction, int RegisterField);
  void TraceInstructionBefore(uint32_t RawInstruction);  // no caller in the tree
  void TraceInstructionAfter(uint32_t RawInstruction);  // no caller in the tree

  static bool InitializeAlphaDecodingEngine();
  static bool InitializeAlphaExecutionEngine();
  static AlphaOp* HighJackOpCode(uint32_t TopLevel, uint32_t NextLevel);

  // Memory accesses of the instruction implementations: little-endian, through
  // a small cache of page pointers, falling back to the memory image's
  // accessors for an access that crosses a page end and for writes while the
  // image ignores them.
  uint8_t Load8(uint64_t address) {
    const uint8_t* p = FastPage(address, 1);
    return p ? *p : theMemory->ReadMemory8(address);
  }
  uint16_t Load16(uint64_t address) {
    const uint8_t* p = FastPage(address, 2);
    if (!p) return theMemory->ReadMemory16(address);
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
  }
  uint32_t Load32(uint64_t address) {
    // A misaligned 32-bit read is reported by the image, so it takes the slow path.
    const uint8_t* p = (address & 3) == 0 ? FastPage(address, 4) : nullptr;
    if (!p) return theMemory->ReadMemory32(address);
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
  }
  uint64_t Load64(uint64_t address) {
    const uint8_t* p = FastPage(address, 8);
    if (!p) return theMemory->ReadMemory64(address);
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
  }
  void Store8(uint64_t address, uint8_t value) {
    uint8_t* p = FastWritePage(address, 1);
    if (p) *p = value;
    else theMemory->WriteMemory8(address, value);
  }
  void Store16(uint64_t address, uint16_t value) {
    uint8_t* p = FastWritePage(address, 2);
    if (p) memcpy(p, &value, 2);
    else theMemory->WriteMemory16(address, value);
  }
  void Store32(uint64_t address, uint32_t value) {
    uint8_t* p = FastWritePage(address, 4);
    if (p) memcpy(p, &value, 4);
    else theMemory->WriteMemory32(address, value);
  }
  void Store64(uint64_t address, uint64_t value) {
    uint8_t* p = FastWritePage(address, 8);
    if (p) memcpy(p, &value, 8);
    else theMemory->WriteMemory64(address, value);
  }

  // Forgets every cached page pointer and predecoded instruction.
  void FlushCaches();

 private:
  static constexpr unsigned PAGE_CACHE_SIZE = 64;
  static constexpr unsigned DECODE_CACHE_SIZE = 1u << 15;

  struct PageCacheEntry {
    uint64_t page;  // address >> PAGE_BITS; ~0 when empty
    uint8_t* base;
  };
  // One instruction decoded once and kept by its address; the word is
  // compared with memory at every fetch, so rewritten code is decoded again.
  // The part the run loop reads at every instruction is kept apart from the
  // decoded record.
  enum HandOverKind : uint8_t { NO_HAND_OVER = 0, CALL_HAND_OVER = 1, RETURN_HAND_OVER = 2 };
  struct FetchSlot {
    uint64_t pc;           // NO_INSTRUCTION (or 0 off slot 0) when the slot holds nothing to reuse
    const uint32_t* word;  // the word in its page of the image
    uint32_t raw;
    // The run loop's direct form of the operation (0: call the implementation
    // function), its register numbers and immediate.
    uint8_t fast, ra, rb, rc;
    int64_t immediate;
  };
  struct DecodedInstruction {
    HandOverKind handOver;
    AlphaImplementorFunction implementation;
    AlphaInstruction instruction;
  };

  PageCacheEntry pageCache[PAGE_CACHE_SIZE];
  // The image's page geometry, read when the processor is initialised.
  unsigned pageBits = 16;
  uint64_t pageSize = uint64_t(1) << 16;
  // The fetch slots. All-zero bytes are an empty slot everywhere but at index
  // 0: a slot's index comes from its address, so only the address 0 can meet
  // a zero pc field, and slot 0 is given the explicit empty value. The array
  // is mapped zeroed from the system, so the pages of slots that are never
  // used are never touched; a flush clears only the slots that were filled.
  struct FreeFetchSlots {
    void operator()(FetchSlot* slots) const;
  };
  std::unique_ptr<FetchSlot[], FreeFetchSlots> fetchCache;
  // The decoded records, built in place the first time their slot is used:
  // the storage of slots that are never used is never touched, which keeps
  // the start-up of a small program short.
  class DecodeStore {
   public:
    DecodeStore() = default;
    DecodeStore(const DecodeStore&) = delete;
    DecodeStore& operator=(const DecodeStore&) = delete;
    ~DecodeStore();
    explicit operator bool() const { return storage != nullptr; }
    void Allocate();
    // The record of a slot that has been prepared.
    DecodedInstruction& operator[](unsigned index) { return storage[index]; }
    // Calls f(index) for every slot that has been prepared, in index order.
    template <class F>
    void ForEachPrepared(F f) const {
      for (unsigned w = 0; w < DECODE_CACHE_SIZE / 64; ++w)
        for (uint64_t bits = built[w]; bits != 0; bits &= bits - 1)
          f(w * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
    }
    // The record of the slot, built first if it never was.
    DecodedInstruction& Prepare(unsigned index) {
      uint64_t& bits = built[index / 64];
      const uint64_t bit = uint64_t(1) << (index % 64);
      if (!(bits & bit)) {
        new (&storage[index]) DecodedInstruction();
        bits |= bit;
      }
      return storage[index];
    }

   private:
    DecodedInstruction* storage = nullptr;
    uint64_t built[DECODE_CACHE_SIZE / 64] = {};
  };
  DecodeStore decodeCache;
  // Counters used when the processor has no client.
  uint64_t ownInstructionsExecuted = 0, ownFunctionCalls = 0, ownMaxInstructions = ~uint64_t(0);
  bool ownDoWarmCaches = false;

  // While Continue runs the program, the host's exception flags are the
  // program's: they start clear, and what they hold at the end is folded
  // into the FPCR before the simulator's own flags are put back.
  class ProgramFloatingPointFlags;
  bool hostFlagsAreTheProgramsOwn = false;

  uint8_t* FastPage(uint64_t address, unsigned size) {
    const uint64_t page = address >> pageBits;
    const PageCacheEntry& e = pageCache[page & (PAGE_CACHE_SIZE - 1)];
    const uint64_t offset = address & (pageSize - 1);
    if (__builtin_expect(e.page == page && offset <= pageSize - size, 1)) {
      theMemory->LastTransactionSize = size;
      theMemory->LastTransactionAddress = address;
      return e.base + offset;
    }
    return FillPage(address, size);
  }
  uint8_t* FastWritePage(uint64_t address, unsigned size) {
    if (__builtin_expect(theMemory->theIgnoreWrites, 0)) return nullptr;
    return FastPage(address, size);
  }
  uint8_t* FillPage(uint64_t address, unsigned size);
  // The instruction word at pc, for a fetch that missed the decode cache.
  // A fetch from a page that the program never loaded, wrote or read is a
  // jump into nothing (a machine faults there; the image would read zeros,
  // which decode as a PAL call that does nothing, for ever): the run ends.
  uint32_t FetchWord(uint64_t pc) {
    if (__builtin_expect(!theMemory->HoldsPage(pc), 0)) FetchFromNothing(pc);
    return Load32(pc);
  }
  [[noreturn]] void FetchFromNothing(uint64_t pc);
  // Decodes the word at pc into slot `index` of both caches (or ends the run).
  void Predecode(unsigned index, uint64_t pc, uint32_t word);
  // The run loop with every instruction through its implementation function
  // (used while caches are warmed), and the one with direct dispatch.
  void RunThroughImplementations(AlphaModeAccounting& accounting);
  template <bool warmCaches>
  void RunDirect(AlphaModeAccounting& accounting);
  // After a call or return: the hand-over to dataflow code; true when it happened.
  bool HandOver(uint8_t kind, AlphaModeAccounting& accounting);
  static uint8_t DirectFormOf(const AlphaInstruction& ai, uint32_t word, int64_t& immediate);
  static constexpr uint64_t NO_INSTRUCTION = 1;  // misaligned: never a kept address
};

}  // namespace Quill
