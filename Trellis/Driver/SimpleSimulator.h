#pragma once
// The base simulator that both programs extend: the root domain of the
// component tree and the owner of a run. It declares the run's options and
// statistics, loads the applications (one from the command line or several
// from an application file), runs the cycle loop with its stop rules and
// end-of-run checks, maps tokens to instruction instances, lets values enter
// the dataflow machine from outside, and carries the calls that pass between
// an application's Alpha code and its dataflow functions in both directions.
//
// A derived simulator builds the machine: BuildComponents (interconnect and
// substrate), BuildStoreBuffer (an application's store buffer and memory
// interface), AddApplication and SetupApplications (the processing elements
// of the loaded instructions) and ResetStoreBuffers.
#include <ctime>
#include <set>
#include <stack>
#include <string>
#include <vector>

#include "Core/BasicHistogram.h"
#include "Core/Domain.h"
#include "Engines/SimulatedAlpha/AlphaProcessorClient.h"
#include "Trellis/Dataflow/DataflowSimulator.h"
#include "Trellis/Dataflow/FunctionInfo.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Dataflow/ValueTag.h"
#include "Trellis/Driver/DistinctIdSet.h"
#include "Trellis/Memory/MemorySimulator.h"
#include "Util/OptionSet.h"
#include "Util/RangeBasedSet.h"
#include "Util/Reference.h"
#include "Util/Regression.h"
#include "Util/Types.h"

class AbstractInterconnect;
class AbstractStoreBuffer;
class AbstractSubstrate;
class File;
class InstructionList;
class InstructionState;
class MemoryInterface;
class Sparse64BitMemorySpace;
namespace Quill {
class AlphaProcessor;
}

class SimpleSimulator;

class ExecutionProfile;

class SimpleSimulator : public Domain, public DataflowSimulator, public MemorySimulator {
 public:
  typedef uint64_t MachineTimestampType;
  typedef BasicHistogram<uint64_t, TwoResolutionBuckets> Histogram;

  // The result of the stop test.
  enum StopStatus { CleanStop = 0, CrashStop = 1, NoStop = 2 };

  // The register codes of the calls between Alpha and dataflow code, each
  // table ended by -1: the seven results of a function (v0, ra, gp, sp, f0,
  // f1, wave) and the 22 arguments of a stub call.
  static const int32_t functionOutputRegs[];
  static const int32_t functionInputRegs[];
  static constexpr unsigned kFunctionOutputCount = 7;
  static constexpr unsigned kFunctionInputCount = 22;
  // Register codes with a meaning of their own.
  static constexpr int32_t kStackPointerRegister = 30;
  static constexpr int32_t kFpcrRegister = 66;
  static constexpr int32_t kWaveRegister = 78;
  static constexpr int32_t kReturnRegister = 80;
  // The return sentinel given to a function's code-80 source: -255 in the
  // low 32 bits, the instruction id that the results are sent to.
  static constexpr uint64_t kReturnSentinel = 0x00000000FFFFFF01ull;

  // ---- Call frames ----------------------------------------------------------
  // Every frame keeps the Alpha stack pointer of the code that made the
  // call (the stack grows down): a jump (a longjmp) that restores a stack
  // pointer at or above it has left that call.
  class StackFrame : public Printable, public virtual RefCount::RefCounter {
   public:
    enum Type { FxToAlpha = 0, AlphaToFx = 1, AlphaToAlpha = 2 };
    StackFrame(Type t, uint64_t sp) : type(t), stackPointer(sp) {}
    ~StackFrame() override {}
    using Printable::ToString;
    const Type type;
    const uint64_t stackPointer;
  };
  typedef RefCount::Reference<StackFrame> StackFrameRef;
  // A stack whose frames can also be read from the top down.
  class FrameStack : public std::stack<StackFrameRef, std::vector<StackFrameRef>> {
   public:
    typedef container_type::const_reverse_iterator const_iterator;
    const_iterator begin() const { return c.rbegin(); }
    const_iterator end() const { return c.rend(); }
  };

  // A stub call from dataflow code runs an Alpha routine.
  class FxToAlphaFrame : public StackFrame {
   public:
    // sp: the stack pointer the routine starts with.
    FxToAlphaFrame(FunctionCallStub::CallState* c, uint64_t sp) : StackFrame(FxToAlpha, sp), call(c) {}
    FunctionCallStub::CallState* const call;
  };

  // Alpha code called a dataflow function; the results collect here. A
  // result finds its frame by the function that sent it and its tag (the
  // frame need not be on top: results fed straight from a function's sources
  // may come back while a call that the function made is still running).
  class AlphaToFxFrame : public StackFrame {
   public:
    // callPC: the calling Alpha instruction; f: the function entered; tag:
    // the tag its sources received; sp: the caller's stack pointer.
    AlphaToFxFrame(uint64_t callPC, const FunctionInfo* f, const ValueTag& tag, uint64_t sp)
        : StackFrame(AlphaToFx, sp), pc(callPC), function(f), callTag(tag), returnValues(kFunctionOutputCount),
          presentReturnValues(0) {}
    // The sending instruction lies in the called function's body, from its
    // first source to its last sink.
    bool Answers(const Instruction* sender) const;
    bool Complete() const { return presentReturnValues == returnValues.size(); }
    const uint64_t pc;
    const FunctionInfo* const function;
    const ValueTag callTag;
    std::vector<TrellisDataValue::ConstRef> returnValues;
    uint32_t presentReturnValues;
  };

  // Alpha code called Alpha code.
  class AlphaToAlphaFrame : public StackFrame {
   public:
    AlphaToAlphaFrame(uint64_t src, uint64_t dst, uint64_t sp) : StackFrame(AlphaToAlpha, sp), srcPC(src), dstPC(dst) {}
    // "AlphaToAlpha 0x<srcPC> -> 0x<dstPC>"
    const char* ToString(std::string& s) const override;
    using Printable::ToString;
    const uint64_t srcPC;
    const uint64_t dstPC;
  };

  // ---- Applications -----------------------------------------------------------
  // One simulated program: its Fluxion binary, its Alpha executable, their
  // engine and memory image, and the state of its calls.
  class Application : public StatsContainer, public Quill::AlphaProcessorClient {
   public:
    explicit Application(long appID);
    ~Application() override;

    virtual void RecordInstructionExecution(const InstructionState* state);
    virtual void Initialize(SimpleSimulator* sim);

    // Reads the Fluxion binary and, unless the program enters at a native
    // dataflow function, loads the Alpha executable. False when a file does
    // not load.
    bool LoadExecutable(const char* fxFile, const char* executableFile, const char** argv, const char** argp);
    void LoadInstructions(File& f);
    // Runs the Alpha program until it calls into dataflow code, or injects
    // the native entry's inputs.
    void StartRunning();
    // The run is over for the program, however it ended (its exit, a trap,
    // a limit of the run, or nothing left to do): the host descriptors it
    // left open are closed, as the end of its process closes them.
    void EndProgram();
    uint32_t AddPendingEvent(int n) { return outstandingEvents += n; }  // no caller in the tree
    uint32_t RemovePendingEvent(int n) { return outstandingEvents -= n; }  // no caller in the tree

    // Calls between Alpha and dataflow code (AlphaProcessorClient).
    bool StartFunctionCall() override;
    bool EndFunctionCall() override;
    void EnableFluxionMode() override;
    void DisableFluxionMode();  // no caller in the tree
    void RecordAlphaModeMemoryAccess(uint64_t address) override;
    Quill::AlphaModeAccounting GetAlphaModeAccounting() override;
    void ProgramTrapped(const char* ending) override;

    bool IsEnterFxFunction(uint64_t pc);
    void InvokeFunction(FunctionInfo* function);
    void CatchFluxionOutput(const InstructionState* sink, TrellisDataValue::ConstRef v);
    // The frame of the call that a result of sender with tag answers: the
    // innermost call of sender's function whose thread the tag names and
    // whose wave is not after the tag's, else the innermost call of that
    // function; null when no call of it is in progress.
    AlphaToFxFrame* FrameAnswering(const Instruction* sender, const ValueTag& tag) const;
    // While the top frame is a call whose results are all present: writes
    // them back, pops the frame and runs the Alpha code after the call.
    void FinishCompletedCalls();

    // Stub calls from dataflow into Alpha code.
    void ReceiveStubValue(Instruction* inst, TrellisValue::Ref v);
    bool StartStub(FunctionCallStub::CallState* call);
    void FinishStub(FunctionCallStub::CallState* call);

    Asid applicationID;
    InstructionList* instructions;
    AbstractStoreBuffer* storeBuffer;
    MemoryInterface* memoryInterface;
    Quill::AlphaProcessor* alphaProc;
    SimpleSimulator* simulator;
    uint64_t totalInstructionsExecuted;
    ValueTag currentTag;
    Sparse64BitMemorySpace* memory;
    FrameStack functionInvocationStack;
    std::vector<uint64_t> nativeInputs;
    Cycle lastTouchedCycle;
    uint32_t outstandingEvents;
    std::string alphaExecutableFile;
    std::string fluxionExecutableFile;
    bool canEnterFluxionMode;

   private:
    // The value that a function source with that register code receives.
    uint64_t SourceValue(int32_t regNum);
    // Whether an Alpha call below the top frame, above every call between
    // dataflow and Alpha code, returns to pc.
    bool DeeperAlphaCallReturnsTo(uint64_t pc) const;
    // A return to pc that matches no call is a jump (a longjmp): drops the
    // calls it abandoned, those made at or below the stack pointer it
    // restored, and ends the run when one of them is a call between
    // dataflow and Alpha code.
    void JumpTo(uint64_t pc);
    std::string executableCopy;
  };

  // Prints the statistics of a running simulator when the run crashes.
  class CallOnCrash final : public StatelessCallback {
   public:
    explicit CallOnCrash(SimpleSimulator* s) : sim(s) {}
    void operator()() override;
    SimpleSimulator* sim;
  };

  SimpleSimulator(OptionSet& options, const std::string& name);
  ~SimpleSimulator() override;

  // ---- The derived simulator's machine (no-ops here) ----------------------------
  virtual void SetupApplications() {}
  virtual void AddApplication(Application*) {}
  virtual void BuildStoreBuffer(Application*) {}
  virtual void ResetStoreBuffers() {}
  virtual void CleanUpStrayValues() {}
  virtual InstructionList* CreateInstructionList();
  virtual void KickInTheHead() {}
  virtual StopStatus TimeToStop();
  virtual void InjectMessage(TrellisMessageConstRef m);
  virtual void InjectValue(TrellisValue::ConstRef v, Instruction* inst, Instruction::InputType input);
  virtual void EveryCycle();
  virtual void RecordAlphaModeMemoryAccess(uint64_t) {}
  bool Initialize() override;
  virtual void BuildComponents() {}
  // Called by the entry once the output channels are pointed, before the
  // option check and SETTINGS: the output files that a run announces open
  // here, so that the announcement goes where the simulator's text goes.
  virtual void OpenOutputFiles() {}
  virtual bool CheckForCompletion();
  // NewMessage and NewInstructionState: DataflowSimulator's.
  InstructionState* NewInstructionState(Instruction* inst, long instanceNumber) override;
  virtual void Finish();

  void Compute() override;

  // ---- Loading -------------------------------------------------------------------
  // The applications of the application file (option `applications`). A
  // line whose application does not load ends the run with a message.
  bool LoadApplications(char** envp);
  bool LoadApplications(const char** argp);
  // One application. When its files do not load, a message says so and the
  // result is false (the program entry then ends the run with status 1).
  bool LoadExecutable(const char* fxFile, const char* executableFile, char** argv, char** argp);
  bool LoadExecutable(const char* fxFile, const char* executableFile, const char** argv, const char** argp);

  // ---- The run -----------------------------------------------------------------------
  void SetUpSimulation();
  void RunSimulation();
  void SimulationLoop();
  // Prints what loading and set-up held back (the application file's status
  // text, the set-up warnings). Between the SETTINGS line and the first
  // STATISTICS line only option lines may stand, since a later -rerun reads
  // every line there as an option; so this runs after the first statistics.
  void ReleaseHeldStatus();
  void SetPerCycleDebugging();
  // The end of the run for every application (Application::EndProgram),
  // before anything of the run's end is written.
  void FinishAllApplications();
  void Reset();
  void DumpReadyComponents();
  // The key of the option `noProgressThreshhold`, which sets the window of
  // the no-progress watches.
  std::string NoProgressKey() const;
  // The line of the verdict that names the watch that stopped the run, the
  // cycles it waited without a completed instruction and its window.
  static std::string WatchStopText(const char* watch, uint64_t cyclesWaited, const std::string& window);
  void LogMessage(TrellisMessageConstRef) { messagesSentCount++; }
  bool ContinueAlphaSimulation() { return true; }  // no caller in the tree

  // ---- Accounting -------------------------------------------------------------------
  void RecordInstructionExecution(const InstructionState* state, long application) override;

  // ---- Values leaving the dataflow machine ----------------------------------------
  void CatchFluxionOutput(const InstructionState* sink, TrellisDataValue::ConstRef v) override;
  void ReceiveStubValue(Instruction* inst, TrellisValue::Ref v) override;

  // The instance that produced output from inputs (no caller in the tree).
  InstructionState* GetOrAllocateSrcInstructionInstance(Instruction* srcInst,
                                                        const std::vector<TrellisValue::ConstRef>& inputs,
                                                        TrellisValue::ConstRef output);

  // The application with that id; an id that names no loaded application
  // ends the run with a message.
  Application* GetApplication(long asid) const {
    if (asid < 0 || static_cast<std::size_t>(asid) >= applications.size()) NoSuchApplication(asid);
    return applications[static_cast<std::size_t>(asid)];
  }

  // ---- DataflowSimulator ------------------------------------------------------------
  std::size_t ApplicationCount() const override { return applications.size(); }
  InstructionList* ApplicationInstructions(long app) override;
  TrellisNetworkedComponent* ApplicationMemoryInterface(long app) override;
  unsigned ReplicateInst() const override { return replicateInsts; }
  // The per-token look-up, without the calls through the hooks above (the
  // applications and replicateInsts do not change while tokens flow).
  using DataflowSimulator::GetOrAllocateDstInstructionInstance;
  InstructionState* GetOrAllocateDstInstructionInstance(Instruction* dstInst, unsigned inputNumber,
                                                        const TrellisValue& value) final;
  bool StrictInstructionAccounting() const override { return strictInstructionAccounting; }
  bool SplashCompatibility() const override { return splashCompatibility; }
  bool DecoupleStores() const override { return decoupleStores; }

  // ---- MemorySimulator -----------------------------------------------------------------
  uint64_t MaxOpenWaves() const override { return maxOpenWaves; }
  uint32_t WaveOrderedScanDepth() const override { return waveOrderedScanDepth; }
  bool UseFrontierMemoryOrdering() const override { return useFrontierMemoryOrdering; }
  uint32_t MaxMemoryOrderingQueues() const override { return maxMemoryOrderingQueues; }
  bool IgnoreWaveOrdering() const override { return ignoreWaveOrdering; }
  void RecordWaveLength(uint64_t length) override { waveLength.Increment(length, 1); }
  void RecordAddressQueueLength(uint64_t length) override { addressQueueLength.Increment(length, 1); }

  // Builds the profile when the option `profile` is on; set by the profile
  // graph's module.
  static ExecutionProfile* (*profileFactory)();

  // ---- Members (public: the machine's parts read and update them) ---------------
  MachineTimestampType simulationStartMachineCycle;
  MachineTimestampType simulationCurrentMachineCycle;
  MachineTimestampType hostCyclesElapsed;
  MachineTimestampType hostCyclesElapsedInFluxionMode;
  CallOnCrash* callOnCrash;
  bool stoppingEarly;
  bool enableFluxionByDefault;
  bool forbidFluxionMode;
  std::vector<Application*> applications;
  std::string applicationSpecName;
  // Status text of the loading, printed by ReleaseHeldStatus.
  std::string heldStatus;
  AbstractSubstrate* substrate;
  AbstractInterconnect* orb;
  bool quickAndDirty;
  bool ignoreWaveOrdering;
  bool generateProfile;
  std::string profileInputFileName;
  std::string profileOutputFileName;
  uint32_t maxMemoryOrderingQueues;
  uint32_t waveOrderedScanDepth;
  Histogram addressQueueLength;
  float addressQueueLengthMean;
  uint64_t addressQueueLengthMedian;
  uint64_t addressQueueLengthMax;
  Histogram waveLength;
  float waveLengthMean;
  uint64_t waveLengthMedian;
  uint64_t waveLengthMax;
  bool strictInstructionAccounting;
  // The threads that fired in this cycle (counted into
  // threadsExeucutingPerCycle at its end).
  DistinctIdSet threadsThisCycle;
  BasicHistogram<uint32_t, LinearBuckets<uint32_t>> threadsExeucutingPerCycle;
  float threadsExeucutingPerCycleMean;
  uint32_t threadsExeucutingPerCycleMedian;
  uint64_t lastInstructionExecutionCycle;
  uint64_t alphaModeFunctionCalls;
  uint64_t alphaModeInstructionsExecuted;
  float alphaModeInstsPerFunctionCall;
  uint64_t maxAlphaModeInstructions;
  float alphaInstsPerFunctionCall;
  bool fastLoads;
  uint64_t fastLoadsExecuted;
  uint32_t replicateInsts;
  bool decoupleStores;
  uint64_t maxOpenWaves;
  uint64_t maxInstructionsToExecute;
  uint64_t maxAlphaInstructionsToExecute;
  uint64_t maxCyclesToExecute;
  uint64_t startDumpingTraceCycle;
  SimpleSimulator* currentSimulator;
  bool useFrontierMemoryOrdering;
  RangeBasedSet<uint64_t> printDebugCycles;
  uint64_t noProgressThreshhold;
  uint64_t diedLiveLocked;
  bool strictTerminationCondition;
  std::string hostName;
  std::string hostOS;
  std::string hostArch;
  std::string userName;
  std::string cwd;
  std::string commandLine;
  uint64_t periodSize;
  uint64_t fullStatsPeriod;
  uint64_t periodSizeCounter;
  bool dumpAllStats;
  bool splashCompatibility;
  bool specCompatibility;
  bool relaxTerminationConstraints;
  bool doWarmCaches;
  uint64_t lastCompletedInstructions;
  uint64_t noProgressCycles;
  BasicHistogram<float, LinearBuckets<float>> ipcHistogram;
  uint64_t stubsExecuted;
  time_t startSeconds;
  time_t currentSeconds;
  uint64_t seconds;
  std::vector<uint64_t> perClassInstructionCounts;
  std::vector<float> perClassInstructionFractions;
  std::vector<float> perClassInstructionPerCycle;
  uint64_t totalInstructionsExecuted;
  uint64_t totalAlphaInstructionsExecuted;
  uint64_t messagesSentCount;
  uint64_t lastMessagesSentCount;
  float ipc;
  float aipc;
  ExecutionProfile* profile;

  // The number of instruction classes that have statistics (ids 1 to 38).
  static constexpr unsigned kInstructionClassCount = 39;

 private:
  [[noreturn]] void NoSuchApplication(long asid) const;
  void PrintStatusLine();
  void PrintPoolLine();
  // Warns of every configured delay longer than the no-progress window.
  void WarnOfDelaysBeyondTheWindow();
};

// The instruction profile of a run, as the driver feeds it. The profile graph
// implements it and installs a factory (SimpleSimulator::profileFactory);
// profiling without one ends the run with a message.
class ExecutionProfile {
 public:
  virtual ~ExecutionProfile() {}
  // Seeds the graph from the application's static code.
  virtual void Initialize(SimpleSimulator::Application* application, int initialValue) = 0;
  // One firing of the instruction with that id.
  virtual void InstructionFiring(long id) = 0;
  virtual void WriteToFile(const std::string& fileName) = 0;
};
