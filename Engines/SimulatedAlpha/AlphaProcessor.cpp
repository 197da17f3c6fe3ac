// The definitions of AlphaProcessor.h. The Alpha processor of one
// application.
#include "Engines/SimulatedAlpha/AlphaProcessor.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "Engines/SimulatedAlpha/AlphaDecodingTables.h"
#include "Engines/SimulatedAlpha/AlphaImplementations.h"
#include "Engines/SimulatedAlpha/AlphaOperations.h"
#include "Engines/SimulatedAlpha/HostFloatingPoint.h"
#include "Engines/SimulatedAlpha/Loader.h"
#include "Util/Assert.h"
#include "Util/HostCycleCount.h"
#include "Util/Regression.h"
#include "Util/SimOutput.h"

uint64_t currentPC = 0;

namespace Quill {

uint64_t AlphaProcessor::hostCyclesElapsedInAlphaMode = 0;
bool AlphaProcessor::directDispatch = true;

namespace {
constexpr uint64_t EMPTY = ~uint64_t(0);
// The word an empty fetch slot points to; its raw value (1) differs from it.
const uint32_t emptyWord = 0;
// The instructions run between two looks for a signal that the handler
// recorded (about a third of a millisecond of a compute-bound program).
constexpr uint64_t SIGNAL_CHECK_BLOCK = uint64_t(1) << 16;
// The FPCR's dynamic rounding mode (bits 59-58), and its value for to nearest.
constexpr uint64_t FPCR_DYNAMIC_MODE = uint64_t(3) << 58, FPCR_DYNAMIC_TO_NEAREST = uint64_t(2) << 58;

// The two caches are large and mostly unused by a small program: each is a
// mapping of its own, zero bytes whose pages stay untouched until a slot is
// used. (From the heap, a block this large may come out of room the heap
// grew ahead of need: calloc must clear that, and every page is touched.)
void* MapZeroedPages(std::size_t bytes) {
  void* const block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return block;
}

}  // namespace

void AlphaProcessor::FreeFetchSlots::operator()(FetchSlot* slots) const {
  munmap(slots, sizeof(FetchSlot) * DECODE_CACHE_SIZE);
}

AlphaProcessor::AlphaProcessor() {
  // The architectural state gets its values from Initialize and the loader;
  // only the engine's own caches start out empty here.
  for (PageCacheEntry& e : pageCache) e = {EMPTY, nullptr};
}

AlphaProcessor::~AlphaProcessor() {}

bool AlphaProcessor::Initialize(AlphaProcessorClient* anApplication, Sparse64BitMemorySpace* memory,
                                const char* executable, const char** argv, const char** envp) {
  PrepareToLoad(anApplication, memory);
  if (!Loader::LoadFromDevice(executable, this, argv, envp)) {
    SIM_WARN("Error loading %s\n", executable);
    return false;
  }
  theSystemTrapHandler.Initialize(false);
  IsSpeculative = false;
  InstructionSequence = LoadStoreSequence = StoreSequence = 0;
  EndSimulation = false;
  CycleCounter = 0;
  return true;
}

void AlphaProcessor::PrepareToLoad(AlphaProcessorClient* anApplication, Sparse64BitMemorySpace* memory) {
  collectStats = false;
  InitializeAlphaDecodingEngine();
  InitializeAlphaExecutionEngine();
  application = anApplication;
  for (int i = 0; i < 32; ++i) GeneralPurposeRegisters[i] = FloatingPointRegisters[i] = 0;
  ProgramCounter = 0;
  FloatingPointControlRegister = StartingFloatingPointControl;
  UniqueValue = 0;
  theMemory = memory;
  pageBits = static_cast<unsigned>(memory->PageSizeBits);
  pageSize = uint64_t(1) << pageBits;
  TRELLIS_ASSERT(pageBits >= 3 && pageBits < 64);
  if (!decodeCache) {
    fetchCache.reset(static_cast<FetchSlot*>(MapZeroedPages(sizeof(FetchSlot) * DECODE_CACHE_SIZE)));
    decodeCache.Allocate();
  }
  FlushCaches();
  ExitStatus = 0;
  TrapSignal = 0;
  TrapProgramCounter = 0;
}

void AlphaProcessor::DecodeStore::Allocate() {
  // Raw storage whose pages stay untouched until a slot is prepared (a
  // mapping is aligned to a page, beyond what a record needs).
  static_assert(alignof(DecodedInstruction) <= 4096, "a mapping is aligned to a page");
  storage = static_cast<DecodedInstruction*>(MapZeroedPages(sizeof(DecodedInstruction) * DECODE_CACHE_SIZE));
}

AlphaProcessor::DecodeStore::~DecodeStore() {
  if (storage == nullptr) return;
  for (unsigned i = 0; i < DECODE_CACHE_SIZE; ++i)
    if (built[i / 64] & (uint64_t(1) << (i % 64))) storage[i].~DecodedInstruction();
  munmap(storage, sizeof(DecodedInstruction) * DECODE_CACHE_SIZE);
}

void AlphaProcessor::FlushCaches() {
  for (PageCacheEntry& e : pageCache) e = {EMPTY, nullptr};
  if (!fetchCache) return;
  // Only a prepared slot was ever filled (Predecode prepares the slot it fills).
  FetchSlot* const slots = fetchCache.get();
  decodeCache.ForEachPrepared([slots](unsigned i) { std::memset(&slots[i], 0, sizeof(FetchSlot)); });
  slots[0] = {NO_INSTRUCTION, &emptyWord, 1, 0, 0, 0, 0, 0};
}

uint8_t* AlphaProcessor::FillPage(uint64_t address, unsigned size) {
  const uint64_t offset = address & (pageSize - 1);
  if (offset > pageSize - size) return nullptr;  // runs past the page end
  // The image hands out no page while it ignores writes; reads must still see
  // the pages (stores check the flag before they get here).
  const bool ignoring = theMemory->theIgnoreWrites;
  theMemory->theIgnoreWrites = false;
  uint8_t* base = theMemory->GetPage(address);
  theMemory->theIgnoreWrites = ignoring;
  if (base == nullptr) return nullptr;
  const uint64_t page = address >> pageBits;
  pageCache[page & (PAGE_CACHE_SIZE - 1)] = {page, base};
  theMemory->LastTransactionSize = size;
  theMemory->LastTransactionAddress = address;
  return base + offset;
}

void AlphaProcessor::FetchFromNothing(uint64_t pc) {
  SIM_CRASH("Alpha program: instruction fetch at 0x%llx, where the program has nothing (no section, stack or data "
            "it loaded or touched), after the instruction at 0x%llx",
            static_cast<unsigned long long>(pc), static_cast<unsigned long long>(LastProgramCounter));
}

void AlphaProcessor::Predecode(unsigned index, uint64_t pc, uint32_t word) {
  FetchSlot& fetch = fetchCache[index];
  DecodedInstruction& slot = decodeCache.Prepare(index);
  fetch = {NO_INSTRUCTION, &emptyWord, 1, 0, 0, 0, 0, 0};
  AlphaInstruction& ai = slot.instruction;
  ai.Clear();
  if (!DecodeInstruction(word, &ai)) SIM_CRASH("Decoding instruction failed\n");
  ai.ProgramCounter = pc;
  ai.NextProgramCounter = pc + 4;
  const AlphaOp* row = ReverseMapping[ai.theOpCode];
  if (row == nullptr) {
    ai.DumpInstruction(stderr, this);  // standard output is the program's
    SIM_CRASH("-- error in decoding\n");
  }
  if (row->AlphaImplementationFunction == nullptr) SIM_CRASH("-- op code not implemented!\n");
  slot.implementation = row->AlphaImplementationFunction;
  switch (ai.theOpCode) {
    case bsr:
    case jsr:
      slot.handOver = CALL_HAND_OVER;
      break;
    case ret:
      slot.handOver = RETURN_HAND_OVER;
      break;
    default:
      slot.handOver = NO_HAND_OVER;
      break;
  }
  fetch.ra = static_cast<uint8_t>(ai.Ra);
  fetch.rb = static_cast<uint8_t>(ai.Rb);
  fetch.rc = static_cast<uint8_t>(ai.Rc);
  fetch.fast = DirectFormOf(ai, word, fetch.immediate);
  // Where the word lives, for the check at every later fetch. A word at a
  // misaligned address is not kept: it is fetched (and reported by the
  // image) and decoded again every time.
  const uint8_t* page = (pc & 3) == 0 ? FastPage(pc, 4) : nullptr;
  if (page == nullptr) return;
  fetch.word = reinterpret_cast<const uint32_t*>(page);
  fetch.raw = word;
  fetch.pc = pc;
}

class AlphaProcessor::ProgramFloatingPointFlags {
 public:
  explicit ProgramFloatingPointFlags(AlphaProcessor& processor)
      : processor(processor), simulators(HostFloatingPoint::SaveFlags()) {
    HostFloatingPoint::ClearExceptions();
    processor.hostFlagsAreTheProgramsOwn = true;
  }
  ~ProgramFloatingPointFlags() {
    processor.CollectFloatingPointStatus();
    processor.hostFlagsAreTheProgramsOwn = false;
    HostFloatingPoint::RestoreFlags(simulators);
  }
  ProgramFloatingPointFlags(const ProgramFloatingPointFlags&) = delete;
  ProgramFloatingPointFlags& operator=(const ProgramFloatingPointFlags&) = delete;

 private:
  AlphaProcessor& processor;
  HostFloatingPoint::Flags simulators;
};

void AlphaProcessor::CollectFloatingPointStatus() {
  if (hostFlagsAreTheProgramsOwn) FloatingPointControlRegister |= HostFloatingPoint::TakeExceptions();
}

void AlphaProcessor::DiscardFloatingPointStatus() {
  if (hostFlagsAreTheProgramsOwn) HostFloatingPoint::ClearExceptions();
}

bool AlphaProcessor::Continue() {
  Util::HostCycleCount timer(hostCyclesElapsedInAlphaMode);
  if (EndSimulation) return false;
  const ProgramFloatingPointFlags flags(*this);
  if (SIM_IF_TRACE(AlphaProcessor))
    SimOutput::ctrace << "Starting alpha execution @0x" << std::hex << ProgramCounter << std::dec << "\n";
  AlphaModeAccounting accounting =
      application != nullptr
          ? application->GetAlphaModeAccounting()
          : AlphaModeAccounting{&ownInstructionsExecuted, &ownFunctionCalls, &ownMaxInstructions, &ownDoWarmCaches};
  if (!directDispatch)
    RunThroughImplementations(accounting);
  else if (*accounting.doWarmCaches)
    RunDirect<true>(accounting);
  else
    RunDirect<false>(accounting);
  return !EndSimulation;
}

void AlphaProcessor::RunThroughImplementations(AlphaModeAccounting& accounting) {
  uint64_t untilSignalCheck = SIGNAL_CHECK_BLOCK;
  while (!EndSimulation) {
    if (__builtin_expect(--untilSignalCheck == 0, 0)) {
      untilSignalCheck = SIGNAL_CHECK_BLOCK;
      Regression::EndIfSignalled();
    }
    const uint64_t pc = ProgramCounter;
    currentPC = pc;
    // The fetch: a predecoded instruction is used while its word in memory is
    // unchanged; anything else is fetched and decoded again.
    const unsigned index = (pc >> 2) & (DECODE_CACHE_SIZE - 1);
    const FetchSlot* fetch = &fetchCache[index];
    uint32_t word;
    if (__builtin_expect(fetch->pc == pc && *fetch->word == fetch->raw, 1)) {
      word = fetch->raw;
    } else {
      word = FetchWord(pc);
      Predecode(index, pc, word);
    }
    DecodedInstruction* slot = &decodeCache[index];
    AlphaInstruction* ai = &slot->instruction;
    NextProgramCounter = pc + 4;
    GeneralPurposeRegisters[31] = 0;
    FloatingPointRegisters[31] = 0;
    ai->MemoryAddress = 0;
    slot->implementation(this, word, ai);
    if (ai->MemoryAddress != 0 && application != nullptr) application->RecordAlphaModeMemoryAccess(ai->MemoryAddress);
    ++CycleCounter;
    LastProgramCounter = pc;
    ProgramCounter = NextProgramCounter;
    if (collectStats) ++*accounting.instructionsExecuted;
    if (slot->handOver != NO_HAND_OVER && HandOver(slot->handOver, accounting)) return;
    if (collectStats && *accounting.instructionsExecuted > *accounting.maxInstructions) EndSimulation = true;
  }
}

bool AlphaProcessor::HandOver(uint8_t kind, AlphaModeAccounting& accounting) {
  if (kind == CALL_HAND_OVER) {
    // A call into a dataflow function may read the FPCR among its arguments.
    // A return reads only the result registers (and a run that stops here
    // folds the status in as it ends).
    CollectFloatingPointStatus();
    if (collectStats) ++*accounting.functionCalls;
    if (application != nullptr && application->StartFunctionCall()) {
      if (SIM_IF_TRACE(AlphaProcessor)) SimOutput::ctrace << "Leaving for StartFunctionCall\n";
      return true;
    }
  } else if (application != nullptr && application->EndFunctionCall()) {
    if (SIM_IF_TRACE(AlphaProcessor)) SimOutput::ctrace << "Leaving for EndFunctionCall\n";
    return true;
  }
  return false;
}

void AlphaProcessor::StartCaring() {
  collectStats = true;
  if (application != nullptr) application->EnableFluxionMode();
}

namespace {
// The PAL calls of the system-call trap, of the three traps of a user program
// and of the thread's unique value.
constexpr uint32_t PAL_bpt = 0x80, PAL_bugchk = 0x81, PAL_callsys = 0x83, PAL_gentrap = 0xaa, PAL_rduniq = 0x9e,
                   PAL_wruniq = 0x9f;
// gentrap's codes for an integer overflow and an integer division by zero.
constexpr int64_t GEN_INTOVF = -1, GEN_INTDIV = -2;
}  // namespace

int AlphaProcessor::TrapSignalOf(uint32_t palCode, uint64_t a0) {
  switch (palCode) {
    case PAL_bpt:
    case PAL_bugchk:
      return SIGTRAP;
    case PAL_gentrap: {
      const int64_t code = static_cast<int64_t>(a0);
      return code == GEN_INTOVF || code == GEN_INTDIV ? SIGFPE : SIGTRAP;
    }
    default:
      return 0;
  }
}

bool AlphaProcessor::HandleCallPAL(AlphaInstruction* instruction) {
  if (IsSpeculative) return false;
  const uint32_t code = instruction->PALCode;
  if (code == PAL_callsys) {
    theSystemTrapHandler.HandleSystemTrap(this, instruction);
    return true;
  }
  // rduniq returns the unique value in v0, wruniq sets it from a0.
  if (code == PAL_rduniq) {
    GeneralPurposeRegisters[v0] = UniqueValue;
    return true;
  }
  if (code == PAL_wruniq) {
    UniqueValue = GeneralPurposeRegisters[a0];
    return true;
  }
  const int signal = TrapSignalOf(code, GeneralPurposeRegisters[a0]);
  if (signal == 0) return true;
  char call[48];
  if (code == PAL_gentrap)
    snprintf(call, sizeof call, "gentrap %lld", static_cast<long long>(GeneralPurposeRegisters[a0]));
  else
    snprintf(call, sizeof call, "%s", code == PAL_bpt ? "bpt" : "bugchk");
  EndBySignal(signal, call);
  return true;
}

void AlphaProcessor::EndBySignal(int signal, const char* call) {
  // The program ends here, the call being its last instruction; the run loop
  // has published the call's address as the program counter.
  TrapSignal = signal;
  TrapProgramCounter = ProgramCounter;
  char ending[160];
  snprintf(ending, sizeof ending, "%s: %s at pc 0x%llx", signal == SIGFPE ? "SIGFPE" : "SIGTRAP", call,
           static_cast<unsigned long long>(TrapProgramCounter));
  Halt();
  SIM_WARN("Simulated app ended by %s", ending);
  if (application != nullptr) application->ProgramTrapped(ending);
}

bool AlphaProcessor::Halt() {
  EndSimulation = true;
  return true;
}

bool AlphaProcessor::DecodeInstruction(uint32_t RawInstruction, AlphaInstruction* instruction) {
  return instruction->Decode(RawInstruction, IsSpeculative);
}

bool AlphaProcessor::EnterSpeculativeMode(uint64_t AtThisProgramCounter) {
  if (!IsSpeculative) {
    for (int i = 0; i < 32; ++i) {
      nscGeneralPurposeRegisters[i] = GeneralPurposeRegisters[i];
      nscFloatingPointRegisters[i] = FloatingPointRegisters[i];
    }
    nscProgramCounter = ProgramCounter;
    nscNextProgramCounter = NextProgramCounter;
    CollectFloatingPointStatus();
    nscFloatingPointControlRegister = FloatingPointControlRegister;
    nscInstructionSequence = InstructionSequence;
    nscLoadStoreSequence = LoadStoreSequence;
    nscStoreSequence = StoreSequence;
  }
  theMemory->IgnoreWrites();
  IsSpeculative = true;
  ProgramCounter = AtThisProgramCounter;
  return true;
}

bool AlphaProcessor::ReturnToNonSpeculativeMode() {
  if (!IsSpeculative) return false;
  for (int i = 0; i < 32; ++i) {
    GeneralPurposeRegisters[i] = nscGeneralPurposeRegisters[i];
    FloatingPointRegisters[i] = nscFloatingPointRegisters[i];
  }
  ProgramCounter = nscProgramCounter;
  NextProgramCounter = nscNextProgramCounter;
  DiscardFloatingPointStatus();
  FloatingPointControlRegister = nscFloatingPointControlRegister;
  InstructionSequence = nscInstructionSequence;
  LoadStoreSequence = nscLoadStoreSequence;
  StoreSequence = nscStoreSequence;
  theMemory->DoNotIgnoreWrites();
  IsSpeculative = false;
  return true;
}

// The copies go a page at a time where the page is at hand, and byte by byte
// (through the image's accessors) where it is not; either way the image is
// left naming the last byte as its last transaction.
bool AlphaProcessor::CopyFromHost(uint64_t Destination, const void* Source, uint32_t Bytes) {
  const uint8_t* from = static_cast<const uint8_t*>(Source);
  uint32_t i = 0;
  while (i < Bytes) {
    const uint64_t address = Destination + i;
    const uint64_t room = pageSize - (address & (pageSize - 1));
    const uint32_t run = static_cast<uint32_t>(room < Bytes - i ? room : Bytes - i);
    uint8_t* page = run > 1 ? FastWritePage(address, run) : nullptr;
    if (page == nullptr) {
      Store8(address, from[i]);
      ++i;
      continue;
    }
    memcpy(page, from + i, run);
    i += run;
    theMemory->LastTransactionSize = 1;
    theMemory->LastTransactionAddress = Destination + i - 1;
  }
  return true;
}

bool AlphaProcessor::CopyToHost(void* Destination, uint64_t Source, uint32_t Bytes) {
  uint8_t* to = static_cast<uint8_t*>(Destination);
  uint32_t i = 0;
  while (i < Bytes) {
    const uint64_t address = Source + i;
    const uint64_t room = pageSize - (address & (pageSize - 1));
    const uint32_t run = static_cast<uint32_t>(room < Bytes - i ? room : Bytes - i);
    const uint8_t* page = run > 1 ? FastPage(address, run) : nullptr;
    if (page == nullptr) {
      to[i] = Load8(address);
      ++i;
      continue;
    }
    memcpy(to + i, page, run);
    i += run;
    theMemory->LastTransactionSize = 1;
    theMemory->LastTransactionAddress = Source + i - 1;
  }
  return true;
}

bool AlphaProcessor::CopyStringFromHost(uint64_t Destination, const void* Source, uint32_t MaxBytes) {
  const uint8_t* from = static_cast<const uint8_t*>(Source);
  for (uint32_t i = 0; i < MaxBytes; ++i) {
    Store8(Destination + i, from[i]);
    if (from[i] == 0) break;
  }
  return true;
}

bool AlphaProcessor::CopyStringToHost(void* Destination, uint64_t Source, uint32_t MaxBytes) {
  uint8_t* to = static_cast<uint8_t*>(Destination);
  for (uint32_t i = 0; i < MaxBytes; ++i) {
    to[i] = Load8(Source + i);
    if (to[i] == 0) break;
  }
  return true;
}

int AlphaProcessor::SetOutputRegister(AlphaInstruction* theInstruction, int RegisterField) {
  switch (RegisterField) {
    case Quill::Ra:
      return theInstruction->Ra;
    case Quill::Rb:
      return theInstruction->Rb;
    case Quill::Rbl:
      return theInstruction->LiteralOrNot ? 65 : theInstruction->Rb;
    case Quill::Rc:
      return theInstruction->Rc;
    case Quill::Fa:
      return theInstruction->Ra + 32;
    case Quill::Fb:
      return theInstruction->Rb + 32;
    case Quill::Fc:
      return theInstruction->Rc + 32;
    case Quill::Fpcr:
      return 64;
    default:
      return 65;
  }
}

void AlphaProcessor::TraceInstructionBefore(uint32_t RawInstruction) {
  readIRa = readIRb = readIRc = readLiteral = false;
  wroteIRa = wroteIRc = false;
  preRa = GeneralPurposeRegisters[(RawInstruction >> 21) & 31];
  preRb = GeneralPurposeRegisters[(RawInstruction >> 16) & 31];
  preRc = GeneralPurposeRegisters[RawInstruction & 31];
  literal = (RawInstruction & (1u << 12)) ? (RawInstruction >> 13) & 0xff : preRb;
}

void AlphaProcessor::TraceInstructionAfter(uint32_t RawInstruction) {
  if (ProgramCounter < 0x120049df1ull || ProgramCounter > 0x120049fecull) return;
  if (!SIM_IF_TRACE(AlphaProcessor)) return;
  SimOutput::ctrace << std::hex << "QUILL TRACEINST @ " << ProgramCounter << " < ";
  if (readIRa) SimOutput::ctrace << preRa << ", ";
  if (readIRb) SimOutput::ctrace << preRb << ", ";
  if (readIRc) SimOutput::ctrace << preRc << ", ";
  if (readLiteral) SimOutput::ctrace << literal << ", ";
  SimOutput::ctrace << " > -> < ";
  if (wroteIRa) SimOutput::ctrace << GeneralPurposeRegisters[(RawInstruction >> 21) & 31] << ", ";
  if (wroteIRc) SimOutput::ctrace << GeneralPurposeRegisters[RawInstruction & 31] << " >";
  SimOutput::ctrace << std::dec << "\n";
}

// ---- direct dispatch ----------------------------------------------------------
//
// The frequent integer operations, loads, stores, branches and jumps run
// straight from the predecoded slot, with the program counter and the counters
// kept in locals; every other operation goes through its implementation
// function with the processor's state brought up to date first. The
// arithmetic is the one the implementation functions use (AlphaOperations.h).

namespace {
enum DirectForm : uint8_t {
  THROUGH_IMPLEMENTATION = 0,
#define FORM_PAIR(name, expression) DIRECT_##name##_R, DIRECT_##name##_I,
  ALPHA_INTEGER_OPERATIONS(FORM_PAIR) ALPHA_CONDITIONAL_MOVES(FORM_PAIR)
#undef FORM_PAIR
#define FORM(name, condition) DIRECT_##name,
  ALPHA_INTEGER_BRANCHES(FORM)
#undef FORM
  DIRECT_lda, DIRECT_ldah, DIRECT_ldbu, DIRECT_ldwu, DIRECT_ldl, DIRECT_ldq, DIRECT_ldq_u,
  DIRECT_stb, DIRECT_stw, DIRECT_stl, DIRECT_stq, DIRECT_stq_u, DIRECT_ldt, DIRECT_stt,
  DIRECT_br, DIRECT_bsr, DIRECT_jmp, DIRECT_jsr, DIRECT_ret,
#define FORM(name, expression) DIRECT_##name,
  ALPHA_FLOAT_OPERATIONS(FORM) ALPHA_FLOAT_MOVES(FORM) ALPHA_FLOAT_BRANCHES(FORM)
#undef FORM
#define FORM(name, expression) DIRECT_##name##_inexact,
  ALPHA_FLOAT_ARITHMETIC(FORM)
#undef FORM
#define FORM(name, expression) DIRECT_##name##_dynamic, DIRECT_##name##_rounded,
  ALPHA_ROUNDED_OPERATIONS(FORM)
#undef FORM
  DIRECT_lds, DIRECT_sts, DIRECT_nop, DIRECT_mf_fpcr, DIRECT_mt_fpcr, DIRECT_call_pal, DIRECT_FORMS
};
static_assert(DIRECT_FORMS <= 256);
}  // namespace

uint8_t AlphaProcessor::DirectFormOf(const AlphaInstruction& ai, uint32_t word, int64_t& immediate) {
  immediate = 0;
  switch (ai.theOpCode) {
#define FORM_PAIR(name, expression)                                       \
  case name:                                                              \
    immediate = static_cast<int64_t>(ai.Literal);                         \
    return ai.LiteralOrNot ? DIRECT_##name##_I : DIRECT_##name##_R;
    ALPHA_INTEGER_OPERATIONS(FORM_PAIR)
    ALPHA_CONDITIONAL_MOVES(FORM_PAIR)
#undef FORM_PAIR
    // The overflow-trapping forms compute what the plain forms do.
    case addl_v: immediate = static_cast<int64_t>(ai.Literal); return ai.LiteralOrNot ? DIRECT_addl_I : DIRECT_addl_R;
    case addq_v: immediate = static_cast<int64_t>(ai.Literal); return ai.LiteralOrNot ? DIRECT_addq_I : DIRECT_addq_R;
    case subl_v: immediate = static_cast<int64_t>(ai.Literal); return ai.LiteralOrNot ? DIRECT_subl_I : DIRECT_subl_R;
    case subq_v: immediate = static_cast<int64_t>(ai.Literal); return ai.LiteralOrNot ? DIRECT_subq_I : DIRECT_subq_R;
    case mull_v: immediate = static_cast<int64_t>(ai.Literal); return ai.LiteralOrNot ? DIRECT_mull_I : DIRECT_mull_R;
    case mulq_v: immediate = static_cast<int64_t>(ai.Literal); return ai.LiteralOrNot ? DIRECT_mulq_I : DIRECT_mulq_R;
#define FORM(name, condition) \
  case name:                  \
    immediate = ai.BranchDisplacement + 4; \
    return DIRECT_##name;
    ALPHA_INTEGER_BRANCHES(FORM)
#undef FORM
    case br:
      immediate = ai.BranchDisplacement + 4;
      return DIRECT_br;
    case bsr:
      immediate = ai.BranchDisplacement + 4;
      return DIRECT_bsr;
    case jmp:
    case jsr_coroutine:
      return DIRECT_jmp;
    case jsr:
      return DIRECT_jsr;
    case ret:
      return DIRECT_ret;
    case ldah:
      immediate = ai.MemoryDisplacement * 65536;
      return DIRECT_ldah;
#define MEMORY_FORM(name)                \
  case name:                             \
    immediate = ai.MemoryDisplacement;   \
    return DIRECT_##name;
    MEMORY_FORM(lda)
    MEMORY_FORM(ldbu)
    MEMORY_FORM(ldwu)
    MEMORY_FORM(ldl)
    MEMORY_FORM(ldq)
    MEMORY_FORM(ldq_u)
    MEMORY_FORM(stb)
    MEMORY_FORM(stw)
    MEMORY_FORM(stl)
    MEMORY_FORM(stq)
    MEMORY_FORM(stq_u)
    MEMORY_FORM(ldt)
    MEMORY_FORM(stt)
#undef MEMORY_FORM
    case ldl_l: immediate = ai.MemoryDisplacement; return DIRECT_ldl;
    case ldq_l: immediate = ai.MemoryDisplacement; return DIRECT_ldq;
    case lds: immediate = ai.MemoryDisplacement; return DIRECT_lds;
    case sts: immediate = ai.MemoryDisplacement; return DIRECT_sts;
#define FORM(name, test)                     \
  case name:                                 \
    immediate = ai.BranchDisplacement + 4;   \
    return DIRECT_##name;
    ALPHA_FLOAT_BRANCHES(FORM)
#undef FORM
#define FORM(name, test) \
  case name:             \
    return DIRECT_##name;
    ALPHA_FLOAT_MOVES(FORM)
#undef FORM
    // A PAL call (a system call) may end the program or turn statistics mode on.
    case call_pal:
      return DIRECT_call_pal;
    case mf_fpcr:
      return DIRECT_mf_fpcr;
    case mt_fpcr:
      return DIRECT_mt_fpcr;
    // Barriers and hints change nothing here.
    case trapb: case excb: case mb: case wmb: case wh64: case ecb: case fetch: case fetch_m:
      return DIRECT_nop;
    default:
      break;
  }
  // The floating-point operations, by the function their row is bound to
  // (one function serves every qualifier row).
  const AlphaImplementorFunction implementation = ReverseMapping[ai.theOpCode]->AlphaImplementationFunction;
#define FORM(name, expression) \
  if (implementation == &name##_AlphaImplementation) return DIRECT_##name;
  ALPHA_FLOAT_OPERATIONS(FORM)
#undef FORM
#define FORM(name, expression) \
  if (implementation == &name##_inexact_AlphaImplementation) return DIRECT_##name##_inexact;
  ALPHA_FLOAT_ARITHMETIC(FORM)
#undef FORM
  // The rows with a rounding qualifier: those of the dynamic mode without
  // inexact detection (the C library's /sud) compute in the loop while the
  // FPCR's mode is to nearest; the others call their function.
  const bool dynamic = (word >> 11 & 3) == 3 && (word & AlphaOperations::QUALIFIER_INEXACT) == 0;
#define FORM(name, expression) \
  if (implementation == &name##_rounded_AlphaImplementation) return dynamic ? DIRECT_##name##_dynamic : DIRECT_##name##_rounded;
  ALPHA_ROUNDED_OPERATIONS(FORM)
#undef FORM
  return THROUGH_IMPLEMENTATION;
}

template <bool warmCaches>
void AlphaProcessor::RunDirect(AlphaModeAccounting& accounting) {
  using namespace AlphaOperations;
  if (EndSimulation) return;
  uint64_t* const R = GeneralPurposeRegisters;
  uint64_t* const F = FloatingPointRegisters;
  const FetchSlot* const slots = fetchCache.get();

  // The program counter, the last one and the counters live in locals. One
  // down-counter, budget, counts the instructions of this stretch: it reaches
  // 0 at the instruction that passes the Alpha-mode limit (never without
  // statistics mode) or at the end of a block of SIGNAL_CHECK_BLOCK
  // instructions, where the loop looks for a recorded signal; the counters
  // are derived from it when published. Every instruction counts down the
  // one budget, calls and returns that stay in the loop included; only a PAL
  // call, which may change statistics mode, starts a new stretch (REBASE).
  // The block is counted by the cycle counter, so that it runs on across a
  // new stretch: it ends when the counter reaches checkAt, and a new stretch
  // that finds the block used up looks for the signal there.
  uint64_t pc = ProgramCounter;
  uint64_t last = LastProgramCounter;
  uint64_t baseCycles, baseExecuted, budgetAtBase, budget;
  uint64_t checkAt = CycleCounter + SIGNAL_CHECK_BLOCK;
  bool counting, limitInBlock;
#define REBASE()                                                                                   \
  do {                                                                                             \
    baseCycles = CycleCounter;                                                                     \
    uint64_t toCheck = checkAt - baseCycles;                                                       \
    if (__builtin_expect(toCheck - 1 >= SIGNAL_CHECK_BLOCK, 0)) {                                  \
      /* The block is over (or the counter was set back): the look, then a whole block. */         \
      Regression::EndIfSignalled();                                                                \
      checkAt = baseCycles + SIGNAL_CHECK_BLOCK;                                                   \
      toCheck = SIGNAL_CHECK_BLOCK;                                                                \
    }                                                                                              \
    baseExecuted = *accounting.instructionsExecuted;                                               \
    counting = collectStats;                                                                       \
    const uint64_t limit = *accounting.maxInstructions;                                            \
    /* With statistics on, the instruction after which executed > limit. */                        \
    const uint64_t toLimit = !counting ? ~uint64_t(0) : baseExecuted > limit ? 1 : limit - baseExecuted + 1; \
    limitInBlock = toLimit <= toCheck;                                                             \
    budget = limitInBlock ? toLimit : toCheck;                                                     \
    budgetAtBase = budget;                                                                         \
  } while (0)
  // The processor's own fields, for everything that runs outside this loop.
  // The fetch address is published here too: the image names it only in the
  // messages of its slow paths, which the loop reaches through these points
  // (and through a misaligned 32-bit load, which publishes it itself).
#define PUBLISH()                                                                   \
  do {                                                                              \
    currentPC = pc;                                                                 \
    ProgramCounter = pc;                                                            \
    LastProgramCounter = last;                                                      \
    CycleCounter = baseCycles + (budgetAtBase - budget);                            \
    if (counting) *accounting.instructionsExecuted = baseExecuted + (budgetAtBase - budget); \
  } while (0)
  REBASE();

  static const void* const forms[DIRECT_FORMS] = {
      &&through_implementation,
#define LABEL_PAIR(name, expression) &&name##_R, &&name##_I,
      ALPHA_INTEGER_OPERATIONS(LABEL_PAIR) ALPHA_CONDITIONAL_MOVES(LABEL_PAIR)
#undef LABEL_PAIR
#define LABEL(name, condition) &&name,
      ALPHA_INTEGER_BRANCHES(LABEL)
#undef LABEL
      &&form_lda, &&form_ldah, &&form_ldbu, &&form_ldwu, &&form_ldl, &&form_ldq, &&form_ldq_u,
      &&form_stb, &&form_stw, &&form_stl, &&form_stq, &&form_stq_u, &&form_ldt, &&form_stt,
      &&form_br, &&form_bsr, &&form_jmp, &&form_jsr, &&form_ret,
#define LABEL(name, expression) &&name,
      ALPHA_FLOAT_OPERATIONS(LABEL) ALPHA_FLOAT_MOVES(LABEL) ALPHA_FLOAT_BRANCHES(LABEL)
#undef LABEL
#define LABEL(name, expression) &&name##_inexact,
      ALPHA_FLOAT_ARITHMETIC(LABEL)
#undef LABEL
#define LABEL(name, expression) &&name##_dynamic, &&name##_rounded,
      ALPHA_ROUNDED_OPERATIONS(LABEL)
#undef LABEL
      &&form_lds, &&form_sts, &&form_nop, &&form_mf_fpcr, &&form_mt_fpcr, &&form_call_pal,
  };

  const FetchSlot* slot;
  uint32_t word;
  uint64_t next;
  unsigned ra, rb, rc;
  uint64_t immediate;

  // The end of an instruction that stayed inside the loop.
  // While caches are warmed, the simulator hears of every load and store.
#define RECORD(address)                                                              \
  do {                                                                               \
    if constexpr (warmCaches)                                                        \
      if ((address) != 0 && application != nullptr) application->RecordAlphaModeMemoryAccess(address); \
  } while (0)
  // The fetch of the instruction at pc and the jump to its form. Every form
  // ends with its own copy of it (NEXT), so that the host predicts each
  // form's successor apart instead of through one shared indirect jump.
  // Register 31 reads as zero. The floating-point one is cleared only where
  // it can be read (stt, the implementation functions, a hand-over): the
  // direct forms write it only through ldt.
#define DISPATCH()                                                                       \
  do {                                                                                   \
    slot = &slots[(pc >> 2) & (DECODE_CACHE_SIZE - 1)];                                  \
    if (__builtin_expect(slot->pc != pc || *slot->word != slot->raw, 0)) goto refetch;   \
    word = slot->raw;                                                                    \
    R[31] = 0;                                                                           \
    ra = slot->ra;                                                                       \
    rb = slot->rb;                                                                       \
    rc = slot->rc;                                                                       \
    immediate = static_cast<uint64_t>(slot->immediate);                                  \
    goto* forms[slot->fast];                                                             \
  } while (0)
  // To the next instruction in sequence, or to a target.
#define NEXT()                                                     \
  do {                                                             \
    last = pc;                                                     \
    pc += 4;                                                       \
    if (__builtin_expect(--budget == 0, 0)) goto limit_reached;    \
    DISPATCH();                                                    \
  } while (0)
#define NEXT_TO(target)                                            \
  do {                                                             \
    const uint64_t to = (target);                                  \
    last = pc;                                                     \
    pc = to;                                                       \
    if (__builtin_expect(--budget == 0, 0)) goto limit_reached;    \
    DISPATCH();                                                    \
  } while (0)

dispatch:
  DISPATCH();
decoded:
  R[31] = 0;
  ra = slot->ra;
  rb = slot->rb;
  rc = slot->rc;
  immediate = static_cast<uint64_t>(slot->immediate);
  goto* forms[slot->fast];

refetch: {
  PUBLISH();
  const unsigned index = (pc >> 2) & (DECODE_CACHE_SIZE - 1);
  word = FetchWord(pc);
  Predecode(index, pc, word);
  slot = &slots[index];
  goto decoded;
}

#define FORM_PAIR(name, expression)        \
  name##_R : {                             \
    const uint64_t a = R[ra], b = R[rb];   \
    R[rc] = (expression);                  \
    NEXT();                                \
  }                                        \
  name##_I : {                             \
    const uint64_t a = R[ra], b = immediate; \
    R[rc] = (expression);                  \
    NEXT();                                \
  }
  ALPHA_INTEGER_OPERATIONS(FORM_PAIR)
#undef FORM_PAIR
#define FORM_PAIR(name, condition)                  \
  name##_R : {                                      \
    const uint64_t a = R[ra], b = R[rb];            \
    const int64_t sa = static_cast<int64_t>(a);     \
    (void)sa;                                       \
    if (condition) R[rc] = b;                       \
    NEXT();                                         \
  }                                                 \
  name##_I : {                                      \
    const uint64_t a = R[ra];                       \
    const int64_t sa = static_cast<int64_t>(a);     \
    (void)sa;                                       \
    if (condition) R[rc] = immediate;               \
    NEXT();                                         \
  }
  ALPHA_CONDITIONAL_MOVES(FORM_PAIR)
#undef FORM_PAIR
#define FORM(name, condition)                       \
  name : {                                          \
    const uint64_t a = R[ra];                       \
    const int64_t sa = static_cast<int64_t>(a);     \
    (void)sa;                                       \
    if (condition) NEXT_TO(pc + immediate);         \
    NEXT();                                         \
  }
  ALPHA_INTEGER_BRANCHES(FORM)
#undef FORM

form_lda:
  R[ra] = R[rb] + immediate;
  NEXT();
form_ldah:
  R[ra] = R[rb] + immediate;
  NEXT();
form_ldbu: {
  const uint64_t address = R[rb] + immediate;
  R[ra] = Load8(address);
  RECORD(address);
  NEXT();
}
form_ldwu: {
  const uint64_t address = R[rb] + immediate;
  R[ra] = Load16(address);
  RECORD(address);
  NEXT();
}
form_ldl: {
  const uint64_t address = R[rb] + immediate;
  if (__builtin_expect(address & 3, 0)) currentPC = pc;
  R[ra] = Sext32(Load32(address));
  RECORD(address);
  NEXT();
}
form_ldq: {
  const uint64_t address = R[rb] + immediate;
  R[ra] = Load64(address);
  RECORD(address);
  NEXT();
}
form_ldq_u: {
  const uint64_t address = (R[rb] + immediate) & ~uint64_t(7);
  R[ra] = Load64(address);
  RECORD(address);
  NEXT();
}
form_ldt: {
  const uint64_t address = R[rb] + immediate;
  F[ra] = Load64(address);
  RECORD(address);
  NEXT();
}
form_stb: {
  const uint64_t address = R[rb] + immediate;
  Store8(address, static_cast<uint8_t>(R[ra]));
  RECORD(address);
  NEXT();
}
form_stw: {
  const uint64_t address = R[rb] + immediate;
  Store16(address, static_cast<uint16_t>(R[ra]));
  RECORD(address);
  NEXT();
}
form_stl: {
  const uint64_t address = R[rb] + immediate;
  Store32(address, static_cast<uint32_t>(R[ra]));
  RECORD(address);
  NEXT();
}
form_stq: {
  const uint64_t address = R[rb] + immediate;
  Store64(address, R[ra]);
  RECORD(address);
  NEXT();
}
form_stq_u: {
  const uint64_t address = (R[rb] + immediate) & ~uint64_t(7);
  Store64(address, R[ra]);
  RECORD(address);
  NEXT();
}
form_stt: {
  F[31] = 0;
  const uint64_t address = R[rb] + immediate;
  Store64(address, F[ra]);
  RECORD(address);
  NEXT();
}
form_br:
  R[ra] = pc + 4;
  NEXT_TO(pc + immediate);
form_jmp: {
  const uint64_t target = R[rb] & ~uint64_t(3);
  R[ra] = pc + 4;
  NEXT_TO(target);
}

  // Floating-point forms read the registers named by the word, so f31 is
  // cleared first. Their exceptions wait in the host's flags; the rows that
  // detect inexact results note theirs at once (as the implementation
  // functions do). A row that its function computes (ROW) calls it with the
  // decoded record, nothing published: it reads and writes only the
  // floating-point registers and the FPCR.
#define ROW(function)                                                                  \
  do {                                                                                 \
    F[31] = 0;                                                                         \
    function(this, word, &decodeCache[(pc >> 2) & (DECODE_CACHE_SIZE - 1)].instruction); \
    NEXT();                                                                            \
  } while (0)
#define FORM(name, expression)                                   \
  name : {                                                       \
    F[31] = 0;                                                   \
    const uint64_t fa = F[ra], fb = F[rb];                       \
    uint64_t& fpcr = FloatingPointControlRegister;               \
    (void)fa;                                                    \
    (void)fpcr;                                                  \
    F[rc] = (expression);                                        \
    NEXT();                                                      \
  }
  ALPHA_FLOAT_OPERATIONS(FORM)
#undef FORM
#define FORM(name, expression) \
  name##_inexact:              \
  ROW(name##_inexact_AlphaImplementation);
  ALPHA_FLOAT_ARITHMETIC(FORM)
#undef FORM
  // The rows with a rounding qualifier. Those of the dynamic mode compute
  // here as their function does while the FPCR's mode is to nearest (the
  // host's own); the others, and every row under another mode, call it.
#define FORM(name, expression)                                   \
  name##_dynamic : {                                             \
    F[31] = 0;                                                   \
    uint64_t& fpcr = FloatingPointControlRegister;               \
    if (__builtin_expect((fpcr & FPCR_DYNAMIC_MODE) == FPCR_DYNAMIC_TO_NEAREST, 1)) { \
      const uint64_t fa = F[ra], fb = F[rb];                     \
      (void)fa;                                                  \
      F[rc] = (expression);                                      \
      NEXT();                                                    \
    }                                                            \
  }                                                              \
  name##_rounded:                                                \
  ROW(name##_rounded_AlphaImplementation);
  ALPHA_ROUNDED_OPERATIONS(FORM)
#undef FORM
#undef ROW
  // The FPCR, with the status that the host's flags hold folded in first
  // (or dropped, when the program sets it).
form_mf_fpcr:
  CollectFloatingPointStatus();
  F[ra] = FloatingPointControlRegister;
  NEXT();
form_mt_fpcr:
  F[31] = 0;
  DiscardFloatingPointStatus();
  FloatingPointControlRegister = F[ra];
  NEXT();
#define FORM(name, test)                          \
  name : {                                        \
    F[31] = 0;                                    \
    if (test(F[ra])) F[rc] = F[rb];               \
    NEXT();                                       \
  }
  ALPHA_FLOAT_MOVES(FORM)
#undef FORM
#define FORM(name, test)                          \
  name : {                                        \
    F[31] = 0;                                    \
    if (test(F[ra])) NEXT_TO(pc + immediate);     \
    NEXT();                                       \
  }
  ALPHA_FLOAT_BRANCHES(FORM)
#undef FORM
form_lds: {
  const uint64_t address = R[rb] + immediate;
  if (__builtin_expect(address & 3, 0)) currentPC = pc;
  F[ra] = ExpandSingle(Load32(address));
  RECORD(address);
  NEXT();
}
form_sts: {
  F[31] = 0;
  const uint64_t address = R[rb] + immediate;
  Store32(address, CompressSingle(F[ra]));
  RECORD(address);
  NEXT();
}
form_nop:
  NEXT();

  // Calls and returns: the instruction completes, then the application may
  // take over; when it does, the limit test waits for the next instruction.
  uint8_t handOverKind;
form_bsr:
  R[ra] = pc + 4;
  next = pc + immediate;
  handOverKind = CALL_HAND_OVER;
  goto hand_over;
form_jsr: {
  const uint64_t target = R[rb] & ~uint64_t(3);
  R[ra] = pc + 4;
  next = target;
  handOverKind = CALL_HAND_OVER;
  goto hand_over;
}
form_ret: {
  const uint64_t target = R[rb] & ~uint64_t(3);
  R[ra] = pc + 4;
  next = target;
  handOverKind = RETURN_HAND_OVER;
  goto hand_over;
}
hand_over: {
  F[31] = 0;
  last = pc;
  pc = next;
  --budget;
  PUBLISH();
  const bool handedOver = HandOver(handOverKind, accounting);
  pc = ProgramCounter;
  if (handedOver) return;
  // The call stays in the loop: it counted as any instruction does.
  if (__builtin_expect(budget == 0, 0)) goto limit_reached;
  goto dispatch;
}

  // An operation without a direct form: its implementation function on the
  // published state (a branch reads the program counter, rpcc the cycle
  // counter), counted as any instruction is.
through_implementation: {
  F[31] = 0;
  PUBLISH();
  NextProgramCounter = pc + 4;
  DecodedInstruction& decoded = decodeCache[(pc >> 2) & (DECODE_CACHE_SIZE - 1)];
  if constexpr (warmCaches) decoded.instruction.MemoryAddress = 0;
  decoded.implementation(this, word, &decoded.instruction);
  if constexpr (warmCaches) RECORD(decoded.instruction.MemoryAddress);
  NEXT_TO(NextProgramCounter);
}

  // A PAL call: a system call may end the program or turn statistics mode
  // on, so the instruction is counted as statistics mode stands after it, and
  // the loop starts a new stretch.
form_call_pal: {
  F[31] = 0;
  PUBLISH();
  NextProgramCounter = pc + 4;
  DecodedInstruction& decoded = decodeCache[(pc >> 2) & (DECODE_CACHE_SIZE - 1)];
  decoded.implementation(this, word, &decoded.instruction);
  last = pc;
  pc = NextProgramCounter;
  ProgramCounter = pc;
  LastProgramCounter = last;
  ++CycleCounter;
  if (collectStats) ++*accounting.instructionsExecuted;
  REBASE();
  if (collectStats && *accounting.instructionsExecuted > *accounting.maxInstructions) EndSimulation = true;
  if (EndSimulation) {
    PUBLISH();
    return;
  }
  goto dispatch;
}

limit_reached:
  PUBLISH();
  if (!limitInBlock) {
    // The end of a block: the new base looks for a signal and starts the next.
    REBASE();
    goto dispatch;
  }
  EndSimulation = true;
  return;
#undef NEXT
#undef NEXT_TO
#undef DISPATCH
#undef RECORD
#undef PUBLISH
#undef REBASE
}

template void AlphaProcessor::RunDirect<false>(AlphaModeAccounting&);
template void AlphaProcessor::RunDirect<true>(AlphaModeAccounting&);

}  // namespace Quill
