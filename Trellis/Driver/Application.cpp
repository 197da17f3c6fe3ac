// SimpleSimulator::Application: one simulated program, its loading, and the
// calls that pass between its Alpha code and its dataflow functions.
#include <cstdio>
#include <cstdlib>

#include "Engines/SimulatedAlpha/AlphaProcessor.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/Isa/EncodedProgramRelease.h"
#include "Trellis/Isa/InstructionFormat.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Trellis/Memory/Sparse64BitMemorySpace.h"
#include "Util/Assert.h"
#include "Util/File.h"
#include "Util/Regression.h"
#include "Util/SimOutput.h"

// Holds one simulated program: its dataflow instruction list, its Alpha processor and memory, and
// the calls that cross between the two kinds of code. Initialize must run before LoadExecutable,
// and StartRunning after both. One stack of frames records every call in flight. AlphaToAlpha
// frames let returns in Alpha code be matched, AlphaToFx frames wait for a dataflow function's
// results, and FxToAlpha frames wait for a stub's Alpha routine to return. Arguments go out as
// tokens injected into the simulator under currentTag, and results come back through
// CatchFluxionOutput and FinishStub.
typedef SimpleSimulator::Application Application;

Application::Application(long appID)
    : applicationID(static_cast<Asid>(appID)),
      instructions(nullptr),
      storeBuffer(nullptr),
      memoryInterface(nullptr),
      alphaProc(nullptr),
      simulator(nullptr),
      totalInstructionsExecuted(0),
      currentTag(0, 0, static_cast<Asid>(appID)),
      memory(nullptr),
      lastTouchedCycle(0),
      outstandingEvents(0),
      canEnterFluxionMode(false) {}

// The instruction list, the store buffer and the memory interface are
// components: the simulator's tree deletes them.
Application::~Application() {
  // Both are made with new in Initialize and are null before it; deleting null does nothing.
  delete alphaProc;
  delete memory;
}

void Application::Initialize(SimpleSimulator* sim) {
  simulator = sim;
  instructions = sim->CreateInstructionList();
  alphaProc = new Quill::AlphaProcessor();
  memory = new Sparse64BitMemorySpace();
  memory->Initialize(16, 16, 16, 16);
  currentTag = ValueTag(0, 0, applicationID);
  sim->BuildStoreBuffer(this);
}

// Reached through SimpleSimulator::RecordInstructionExecution for each completed instruction of
// this application; lastTouchedCycle keeps the simulator cycle of the latest one.
void Application::RecordInstructionExecution(const InstructionState*) {
  totalInstructionsExecuted++;
  lastTouchedCycle = simulator->CurrentCycle;
}

// Reads the dataflow binary first. When that binary names a native entry, no Alpha executable is
// loaded, and argv[1] onward become the entry's inputs. Returns false only for a binary that
// cannot be opened or an Alpha executable that fails to load.
bool Application::LoadExecutable(const char* fxFile, const char* executableFile, const char** argv,
                                 const char** argp) {
  executableCopy = executableFile;
  // A binary that cannot be opened is reported here, in words, rather than
  // by the file's own crash.
  File f(false);
  if (f.Open(fxFile, File::READ_FLAGS, File::DEFAULT_MODE) != File::SUCCESS) {
    SimOutput::PrintError("Can't open Fluxion binary %s: %s\n", fxFile, strerror(f.Errno()));
    return false;
  }
  // From here a read failure inside LoadInstructions ends the run instead of returning.
  f.SetCrashOnError(true);
  LoadInstructions(f);
  f.Close();
  if (instructions->nativeEntry != nullptr) {
    // argv[0] is skipped. Each argument is parsed by atoi, cut to 32 bits and sign-extended to 64,
    // so "-5" becomes 0xFFFFFFFFFFFFFFFB and "7" stays 7. A null argv gives no inputs;
    // StartRunning checks the count.
    for (int i = 1; argv != nullptr && argv[i] != nullptr; i++)
      nativeInputs.push_back(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(atoi(argv[i])))));
    return true;
  }
  if (!alphaProc->Initialize(this, memory, executableCopy.c_str(), argv, argp)) {
    SimOutput::PrintError("Can't load Alpha executable %s\n", executableFile);
    return false;
  }
  return true;
}

void Application::LoadInstructions(File& f) {
  _ENCODED_PROGRAM program{};
  // The name shown in read messages, with a generic text when fluxionExecutableFile is empty.
  readEncodedProgramType(f.GetFILE(), &program, fluxionExecutableFile.empty() ? "Fluxion binary"
                                                                                 : fluxionExecutableFile.c_str());
  instructions->LoadProgram(&program);
  // The instructions keep what they need of the records.
  freeEncodedProgram(&program);
}

// With a native entry, each input becomes a token at wave 0, thread 0 of this application, sent to
// input A of the source at the same position: inputs {3, -1} go to sources[0] and sources[1]. A
// count that differs from the entry's sources ends the run.
void Application::StartRunning() {
  FunctionInfo* entry = instructions->nativeEntry;
  if (entry == nullptr) {
    alphaProc->Continue();
    return;
  }
  if (entry->sources.size() != nativeInputs.size())
    SIM_CRASH("entry->sources.size() == nativeInputs.size(): the native entry %s takes %zu inputs, %zu given",
              entry->name.c_str(), entry->sources.size(), nativeInputs.size());
  for (std::size_t i = 0; i < nativeInputs.size(); i++) {
    TrellisValue::ConstRef v(new TrellisDataValue(nativeInputs[i], ValueTag(0, 0, applicationID)));
    simulator->InjectValue(v, entry->sources[i], Instruction::inA);
  }
}

void Application::EndProgram() {
  if (alphaProc != nullptr) alphaProc->theSystemTrapHandler.CloseProgramDescriptors();
}

void Application::RecordAlphaModeMemoryAccess(uint64_t address) { simulator->RecordAlphaModeMemoryAccess(address); }

Quill::AlphaModeAccounting Application::GetAlphaModeAccounting() {
  return Quill::AlphaModeAccounting{&simulator->alphaModeInstructionsExecuted, &simulator->alphaModeFunctionCalls,
                                    &simulator->maxAlphaModeInstructions, &simulator->doWarmCaches};
}

// The run goes on to its end as after the program's exit; its verdict names the trap.
void Application::ProgramTrapped(const char* ending) { Regression::Fail("%s", ending); }

// ---- Alpha code calling dataflow functions -------------------------------------------------------

bool Application::IsEnterFxFunction(uint64_t pc) { return instructions->FindMainEntryFunctionByPC(pc) != nullptr; }

// Handles a call in Alpha code, from the last program counter to the current one. A call to a
// dataflow entry function, while this application may enter dataflow mode and the simulator allows
// it, pushes an AlphaToFx frame, injects the arguments and returns true. Any other call pushes an
// AlphaToAlpha frame, so EndFunctionCall can match its return, and returns false.
bool Application::StartFunctionCall() {
  const uint64_t from = alphaProc->LastProgramCounter;
  const uint64_t to = alphaProc->ProgramCounter;
  const uint64_t sp = alphaProc->GeneralPurposeRegisters[SimpleSimulator::kStackPointerRegister];
  SIM_TRACE(SimpleSimulator, "Calling Function  0x%llx  to 0x%llx\n", static_cast<unsigned long long>(from),
            static_cast<unsigned long long>(to));
  if (IsEnterFxFunction(to) && canEnterFluxionMode && !simulator->forbidFluxionMode) {
    FunctionInfo* function = instructions->FindFunctionByPC(to);
    functionInvocationStack.push(StackFrameRef(new AlphaToFxFrame(from, function, currentTag, sp)));
    InvokeFunction(function);
    return true;
  }
  functionInvocationStack.push(StackFrameRef(new AlphaToAlphaFrame(from, to, sp)));
  return false;
}

// Registers 0-31 are the integer registers and 32-63 the floating-point ones, so 33 reads
// FloatingPointRegisters[1]. The named special registers give the control register, currentTag's
// wave (sign-extended) or the return sentinel, and 71-73 read as 0. Any other number ends the run.
uint64_t Application::SourceValue(int32_t regNum) {
  if (regNum < 0) SIM_CRASH("Illegal register");
  if (regNum < 32) return alphaProc->GeneralPurposeRegisters[regNum];
  if (regNum < 64) return alphaProc->FloatingPointRegisters[regNum - 32];
  switch (regNum) {
    case 65:
      SIM_CRASH("Unimplemented");
    case SimpleSimulator::kFpcrRegister:
      return alphaProc->FloatingPointControlRegister;
    case 71:
    case 72:
    case 73:
      return 0;
    case SimpleSimulator::kWaveRegister:
      return static_cast<uint64_t>(static_cast<int64_t>(currentTag.wave));
    case SimpleSimulator::kReturnRegister:
      return SimpleSimulator::kReturnSentinel;
    default:
      SIM_CRASH("Illegal register.");
  }
}

// The arguments are the Alpha registers at the moment of the call. Each token carries currentTag,
// which FrameAnswering later compares with the results' tags.
void Application::InvokeFunction(FunctionInfo* function) {
  for (Instruction* source : function->sources) {
    uint64_t value = SourceValue(source->regNum);
    TrellisValue::ConstRef v(new TrellisDataValue(value, currentTag));
    simulator->InjectValue(v, source, Instruction::inA);
  }
}

// Treats the function's instruction ids as one range, from its first instruction to its last
// sink's id inclusive. A function with no sinks answers nothing.
bool SimpleSimulator::AlphaToFxFrame::Answers(const Instruction* sender) const {
  if (function == nullptr || function->sinks.empty()) return false;
  return sender->id >= function->firstInstruction && sender->id <= function->sinks.back()->id;
}

// Walks from the innermost frame outwards and looks only at AlphaToFx frames of the sender's
// function. The first one called in the result's thread at a wave no later than the result's wins;
// failing that, the innermost one is used. With recursive calls at waves 5 (outer) and 9 (inner),
// a wave-7 result goes to the outer call and a wave-10 result goes to the inner one.
SimpleSimulator::AlphaToFxFrame* Application::FrameAnswering(const Instruction* sender, const ValueTag& tag) const {
  AlphaToFxFrame* innermost = nullptr;
  for (const StackFrameRef& f : functionInvocationStack) {
    if (f->type != StackFrame::AlphaToFx) continue;
    AlphaToFxFrame* frame = static_cast<AlphaToFxFrame*>(f.get());
    if (!frame->Answers(sender)) continue;
    // A call that the function made of itself, further in, started in a
    // later wave than an outer one.
    if (frame->callTag.thread == tag.thread && frame->callTag.wave <= tag.wave) return frame;
    if (innermost == nullptr) innermost = frame;
  }
  return innermost;
}

void Application::CatchFluxionOutput(const InstructionState* sink, TrellisDataValue::ConstRef v) {
  if (functionInvocationStack.empty())
    SIM_CRASH("A result of a dataflow function (instruction %d) arrived while no call is in progress",
              static_cast<int>(sink->inst->id));
  AlphaToFxFrame* frame = FrameAnswering(sink->inst, v->tag);
  if (frame == nullptr)
    SIM_CRASH("A result of a dataflow function (instruction %d) arrived while no call of its function is in "
              "progress",
              static_cast<int>(sink->inst->id));
  const int32_t reg = sink->inst->regNum;
  // Finds the sink register's slot, stopping at the -1 end mark. Register 29 is slot 2; a register
  // not in the list reaches the mark and ends the run.
  unsigned i = 0;
  while (SimpleSimulator::functionOutputRegs[i] != -1 && SimpleSimulator::functionOutputRegs[i] != reg) i++;
  if (SimpleSimulator::functionOutputRegs[i] == -1)
    SIM_CRASH("Instruction %d returns a result in register %d, which is not one of the seven result registers",
              static_cast<int>(sink->inst->id), static_cast<int>(reg));
  // Two results for one register of one call: a program no compiler writes
  // (two isret of the register on one path).
  if (!simulator->relaxTerminationConstraints && frame->returnValues[i].isValid())
    SIM_CRASH("Fluxion program: instruction %d (line %ld) returns register %d a second time in one call of %s",
              static_cast<int>(sink->inst->id), static_cast<long>(sink->inst->lineno), static_cast<int>(reg),
              frame->function->name.c_str());
  frame->returnValues[i] = v;
  frame->presentReturnValues++;
  // A call below the top waits for the calls above it to finish.
  FinishCompletedCalls();
}

// Completes calls from the top of the stack down and stops at the first frame that is not a
// finished AlphaToFx call. currentTag takes the tag of the slot-0 result, so later tokens carry
// it. Each present result goes to its integer or floating-point register, and the wave-register
// slot is written nowhere.
void Application::FinishCompletedCalls() {
  while (!functionInvocationStack.empty() && functionInvocationStack.top()->type == StackFrame::AlphaToFx) {
    RefCount::Reference<AlphaToFxFrame> frame = functionInvocationStack.top().static_downcast<AlphaToFxFrame>();
    if (!frame->Complete()) return;
    // Write the results back and resume the Alpha code. (A slot left empty
    // by a repeated result under relaxed termination leaves its register as
    // it was.)
    if (frame->returnValues[0].isValid()) currentTag = frame->returnValues[0]->tag;
    for (unsigned k = 0; k < frame->returnValues.size(); k++) {
      const int32_t code = SimpleSimulator::functionOutputRegs[k];
      if (!frame->returnValues[k].isValid()) continue;
      const uint64_t value = frame->returnValues[k]->value;
      if (code >= 0 && code < 32)
        alphaProc->GeneralPurposeRegisters[code] = value;
      else if (code >= 32 && code < 64)
        alphaProc->FloatingPointRegisters[code - 32] = value;
      else if (code != SimpleSimulator::kWaveRegister)
        SIM_CRASH("Illegal return register");
    }
    // frame->pc is the call site; execution resumes at the Alpha instruction 4 bytes on.
    alphaProc->ProgramCounter = frame->pc + 4;
    functionInvocationStack.pop();
    // The Alpha code runs until it enters dataflow code again or, from a
    // stub's routine, returns to the stub; a finished stub may leave a call
    // below it complete.
    alphaProc->Continue();
  }
}

// Runs when Alpha code returns, with the processor at the return address. Returns true only when
// this ends a stub's routine. If the top AlphaToAlpha frame's call site plus 4 matches, that frame
// is popped. If a deeper frame matches, the stack unwinds to it; if none matches, the return is
// treated as a jump.
bool Application::EndFunctionCall() {
  if (functionInvocationStack.empty()) return false;
  StackFrameRef frame = functionInvocationStack.top();
  TRELLIS_ASSERT(frame.isValid());
  const uint64_t pc = alphaProc->ProgramCounter;
  SIM_TRACE(SimpleSimulator, "Returning from    0x%llx\n", static_cast<unsigned long long>(pc));
  switch (frame->type) {
    case StackFrame::FxToAlpha:
      functionInvocationStack.pop();
      FinishStub(frame.static_downcast<FxToAlphaFrame>()->call);
      return true;
    case StackFrame::AlphaToFx:
      TRELLIS_ASSERT(0);
      return false;
    case StackFrame::AlphaToAlpha: {
      RefCount::Reference<AlphaToAlphaFrame> f = frame.static_downcast<AlphaToAlphaFrame>();
      if (f->srcPC + 4 == pc) {
        functionInvocationStack.pop();
        return false;
      }
      if (!DeeperAlphaCallReturnsTo(pc)) {
        JumpTo(pc);
        return false;
      }
      // Calls whose returns were not seen: unwind to the one that matches.
      functionInvocationStack.pop();
      SIM_WARN("Missing stack frame.  Unrolling to resync.\n");
      // Pops until the matching frame itself has been popped. Take a top frame called from 0x100
      // over one called from 0x200, with a return to 0x204: both are popped.
      // DeeperAlphaCallReturnsTo already guaranteed a match.
      while (f->srcPC + 4 != pc) {
        f = functionInvocationStack.top().static_downcast<AlphaToAlphaFrame>();
        functionInvocationStack.pop();
        SIM_WARN("\t popping... %s\n", f->ToString().c_str());
      }
      return false;
    }
  }
  SIM_CRASH("Illegal frame type.\n");
}

// Searches only the run of AlphaToAlpha frames directly below the top, so an unwind never crosses
// a dataflow frame. The stack must be non-empty.
bool Application::DeeperAlphaCallReturnsTo(uint64_t pc) const {
  auto f = functionInvocationStack.begin();
  for (++f; f != functionInvocationStack.end() && (*f)->type == StackFrame::AlphaToAlpha; ++f)
    if (static_cast<const AlphaToAlphaFrame*>(f->get())->srcPC + 4 == pc) return true;
  return false;
}

// Handles a return matching no call as a jump such as longjmp, dropping each frame whose recorded
// stack pointer is at or below the current one. With 0x7e00 on top and 0x7f00 below, at sp 0x7f00
// both are dropped and a 0x8000 frame stops the loop. Dropping a call between dataflow and Alpha
// code ends the run.
void Application::JumpTo(uint64_t pc) {
  const uint64_t sp = alphaProc->GeneralPurposeRegisters[SimpleSimulator::kStackPointerRegister];
  unsigned dropped = 0;
  while (!functionInvocationStack.empty() && functionInvocationStack.top()->stackPointer <= sp) {
    const StackFrame* abandoned = functionInvocationStack.top().get();
    if (abandoned->type != StackFrame::AlphaToAlpha) {
      char crossed[160];
      if (abandoned->type == StackFrame::FxToAlpha) {
        const FunctionCallStub* stub = static_cast<const FxToAlphaFrame*>(abandoned)->call->owner;
        snprintf(crossed, sizeof crossed, "stub %s's call of the Alpha routine at 0x%llx", stub->name.c_str(),
                 static_cast<unsigned long long>(stub->pc));
      } else {
        const AlphaToFxFrame* call = static_cast<const AlphaToFxFrame*>(abandoned);
        snprintf(crossed, sizeof crossed, "the call at 0x%llx of the dataflow function %s",
                 static_cast<unsigned long long>(call->pc), call->function->name.c_str());
      }
      SIM_CRASH("A return to 0x%llx matches no call, and as a jump (a longjmp) it would cross a dataflow frame, "
                "%s: a jump across a call between dataflow and Alpha code cannot be simulated",
                static_cast<unsigned long long>(pc), crossed);
    }
    functionInvocationStack.pop();
    dropped++;
  }
  SIM_TRACE(SimpleSimulator, "Jumping to        0x%llx, %u abandoned calls dropped\n",
            static_cast<unsigned long long>(pc), dropped);
}

void Application::EnableFluxionMode() {
  // StartFunctionCall reads this at each call, so only later calls are affected.
  canEnterFluxionMode = true;
  SimOutput::cerr << "Enabling Fluxion mode\n";
}

void Application::DisableFluxionMode() {
  canEnterFluxionMode = false;
  SimOutput::cerr << "Disabling Fluxion mode\n";
}

// ---- Dataflow code calling Alpha routines through stubs ---------------------------------------------

void Application::ReceiveStubValue(Instruction* inst, TrellisValue::Ref v) {
  // A stub call's arguments arrive as separate tokens, gathered in the stub's pendingCalls under
  // their tag's key so calls of different threads or waves stay apart. The first token creates the
  // call state, which pendingCalls holds until FinishStub deletes it. A repeated register replaces
  // its value without counting twice.
  const uint32_t stubID = static_cast<uint32_t>(inst->stubID);
  TRELLIS_ASSERT(stubID != 0);
  auto found = instructions->functionCallStubsByID.find(static_cast<int32_t>(stubID));
  FunctionCallStub* stub = found == instructions->functionCallStubsByID.end() ? nullptr : found->second;
  TRELLIS_ASSERT(stub && stub->stubID == stubID);
  ValueTag::Key key(v->tag);
  FunctionCallStub::CallState* call;
  auto pending = stub->pendingCalls.find(key);
  if (pending == stub->pendingCalls.end()) {
    call = new FunctionCallStub::CallState(stub, v->tag);
    // isLocal comes from the first token's instruction only.
    if (inst->isForLocalStub) call->isLocal = true;
    stub->pendingCalls.insert(std::make_pair(key, call));
  } else {
    call = pending->second;
  }
  TRELLIS_ASSERT(v->Class() == Trellis::Value);
  call->inputValues[inst->regNum] = v.downcast_or_abort<TrellisDataValue>();
  SIM_TRACE(SimpleSimulator, "STUB %d == %d", static_cast<int>(call->inputValues.size()),
            static_cast<int>(stub->receives.size()));
  if (call->inputValues.size() == SimpleSimulator::kFunctionInputCount) StartStub(call);
}

// Needs every register of functionInputRegs. currentTag becomes the return register's tag, which
// FinishStub puts on the results. Only integer and floating-point arguments reach the processor.
// The FxToAlpha frame is pushed before running, so the routine's return finds it in
// EndFunctionCall.
bool Application::StartStub(FunctionCallStub::CallState* call) {
  for (unsigned i = 0; SimpleSimulator::functionInputRegs[i] != -1; i++)
    if (call->inputValues.count(SimpleSimulator::functionInputRegs[i]) == 0)
      SIM_CRASH("Stub %s received no argument for register %d", call->owner->name.c_str(),
                static_cast<int>(SimpleSimulator::functionInputRegs[i]));
  currentTag = call->inputValues[SimpleSimulator::kReturnRegister]->tag;
  for (unsigned i = 0; SimpleSimulator::functionInputRegs[i] != -1; i++) {
    const int32_t code = SimpleSimulator::functionInputRegs[i];
    const TrellisDataValue::ConstRef& value = call->inputValues[code];
    if (SIM_IF_TRACE(SimpleSimulator))
      SimOutput::ctrace << "Setting i=" << i << " " << code << " to " << value->ToString() << "\n";
    if (code < 32)
      alphaProc->GeneralPurposeRegisters[code] = value->value;
    else if (code < 64)
      alphaProc->FloatingPointRegisters[code - 32] = value->value;
  }
  simulator->stubsExecuted++;
  const uint64_t sp = alphaProc->GeneralPurposeRegisters[SimpleSimulator::kStackPointerRegister];
  functionInvocationStack.push(StackFrameRef(new FxToAlphaFrame(call, sp)));
  alphaProc->ProgramCounter = call->owner->pc;
  const bool running = alphaProc->Continue();
  // The calling function's results may all have come back while the routine ran.
  FinishCompletedCalls();
  return running;
}

// Runs after the stub's routine returns. Each result register goes from the Alpha processor to
// sends[i], in functionOutputRegs order; the wave register instead echoes the wave argument. The
// saved return-register value goes last, into sends[7], and all tokens carry currentTag. The size
// check keeps this indexing within sends.
void Application::FinishStub(FunctionCallStub::CallState* call) {
  FunctionCallStub* stub = call->owner;
  if (stub->sends.size() < FunctionCallStub::kRequiredSends)
    SIM_CRASH("Stub %s has %zu send instructions; a stub call returns through %u", stub->name.c_str(),
              stub->sends.size(), FunctionCallStub::kRequiredSends);
  unsigned i = 0;
  for (; SimpleSimulator::functionOutputRegs[i] != -1; i++) {
    const int32_t code = SimpleSimulator::functionOutputRegs[i];
    uint64_t value = 0;
    if (code >= 0 && code < 32)
      value = alphaProc->GeneralPurposeRegisters[code];
    else if (code >= 32 && code < 64)
      value = alphaProc->FloatingPointRegisters[code - 32];
    else if (code == SimpleSimulator::kWaveRegister)
      value = call->inputValues[SimpleSimulator::kWaveRegister]->value;
    else
      TRELLIS_ASSERT(0);
    TrellisValue::ConstRef v(new TrellisDataValue(value, ValueTag(currentTag)));
    simulator->InjectValue(v, stub->sends[i], Instruction::inA);
    if (SIM_IF_TRACE(SimpleSimulator)) SimOutput::ctrace << "Blash " << code << " " << i << "\n";
  }
  TrellisValue::ConstRef ret(
      new TrellisDataValue(call->inputValues[SimpleSimulator::kReturnRegister]->value, ValueTag(currentTag)));
  simulator->InjectValue(ret, stub->sends[i], Instruction::inA);
  stub->pendingCalls.erase(ValueTag::Key(call->tag));
  delete call;
}
