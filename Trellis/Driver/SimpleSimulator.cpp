// The definitions of SimpleSimulator.h. The base simulator that both
// programs extend.
#include "Trellis/Driver/SimpleSimulator.h"

#include <sys/utsname.h>
#include <x86intrin.h>

#include <cstdlib>
#include <cstring>

#include "Core/CommandLineOption.h"
#include "Core/OptionLimits.h"
#include "Engines/SimulatedAlpha/AlphaProcessor.h"
#include "Engines/SimulatedAlpha/OutputPaths.h"
#include "Trellis/Dataflow/AbstractInterconnect.h"
#include "Trellis/Dataflow/AbstractProcessingElement.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Dataflow/TrellisMemoryRequest.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Trellis/Memory/Sparse64BitMemorySpace.h"
#include "Util/Assert.h"
#include "Util/File.h"
#include "Util/FreeListAllocated.h"
#include "Util/Printable.h"
#include "Util/Regression.h"
#include "Util/SimOutput.h"

class AbstractStoreBuffer;
class RoutedMessage;

namespace {
// The largest signed 64-bit value; it is the default of the instruction, Alpha-instruction and
// cycle limits and of startDumpingTraceCycle, so none of them is reached by default.
const uint64_t NO_LIMIT = 9223372036854775807ull;

// Host processor time-stamp counter: it measures host cycles spent simulating, not simulated
// cycles.
uint64_t MachineTimestamp() { return __rdtsc(); }

// A fact from the option set; a missing entry reads as empty.
std::string OptionText(const OptionSet& o, const char* name) {
  return o.HasValue(name) ? o.GetValue(name) : std::string();
}

// Divides in double, so a zero divisor gives infinity, or NaN for 0/0, instead of a trap.
// Statistics taken before any instruction completes show these values.
double Quotient(uint64_t a, uint64_t b) { return static_cast<double>(a) / static_cast<double>(b); }
}  // namespace

// The registers a dataflow function returns in, ending at the -1 mark. A register's position here
// is its slot in a frame's returnValues and its index into a stub's sends. functionInputRegs
// lists, the same way, the registers a stub call must receive before its routine starts.
const int32_t SimpleSimulator::functionOutputRegs[] = {0, 26, 29, 30, 32, 33, 78, -1};
const int32_t SimpleSimulator::functionInputRegs[] = {80, 0,  15, 16, 17, 18, 19, 20, 21, 26, 27, 29,
                                                      30, 32, 33, 48, 49, 50, 51, 52, 53, 78, -1};

// Left null unless the program sets it; requesting a profile without one ends the run at load.
ExecutionProfile* (*SimpleSimulator::profileFactory)() = nullptr;

// ---- Construction ---------------------------------------------------------------------------

SimpleSimulator::SimpleSimulator(OptionSet& options, const std::string& name)
    : Domain(options, name),
      simulationStartMachineCycle(0),
      simulationCurrentMachineCycle(0),
      hostCyclesElapsed(0),
      hostCyclesElapsedInFluxionMode(0),
      callOnCrash(nullptr),
      stoppingEarly(false),
      substrate(nullptr),
      orb(nullptr),
      addressQueueLength(TwoResolutionBuckets::Standard()),
      waveLength(TwoResolutionBuckets::Standard()),
      threadsExeucutingPerCycle(LinearBuckets<uint32_t>(10, 500)),
      currentSimulator(nullptr),
      diedLiveLocked(0),
      periodSizeCounter(0),
      doWarmCaches(false),
      lastCompletedInstructions(0),
      noProgressCycles(0),
      ipcHistogram(LinearBuckets<float>(1.0f, 100.0f)),
      perClassInstructionCounts(kInstructionClassCount, 0),
      perClassInstructionFractions(kInstructionClassCount, 0.0f),
      perClassInstructionPerCycle(kInstructionClassCount, 0.0f),
      lastMessagesSentCount(0),
      profile(nullptr) {
  // Each option binds a member to a key with its default; the stop limits default to NO_LIMIT.
  AddOption(CommandLineOption::New(this, &maxInstructionsToExecute, "instCount",
                                   "Stop after this many instructions.", NO_LIMIT));
  AddOption(CommandLineOption::New(this, &maxAlphaInstructionsToExecute, "alphaInstCount",
                                   "Stop after this many alpha instructions.", NO_LIMIT));
  AddOption(&maxAlphaModeInstructions, "maxAlphaModeInstructions", NO_LIMIT);
  AddOption(CommandLineOption::New(this, &maxCyclesToExecute, "cycleCount", "Stop after this many cycles.",
                                   NO_LIMIT));
  AddOption(CommandLineOption::New(this, &applicationSpecName, "applications",
                                   "File to read application executables and command lines from.", ""));
  decoupleStores = true;
  AddOption(CommandLineOption::New(this, &replicateInsts, "replicateInst",
                                   "How many times to replicate each instruction", 64));
  AddOption(CommandLineOption::New(this, &useFrontierMemoryOrdering, "useFrontiers",
                                   "Use frontier memory ordering?", true));
  AddOption(CommandLineOption::New(this, &generateProfile, "profile", "whether or not to generate profile",
                                   false));
  AddOption(&waveOrderedScanDepth, "waveOrderedScanDepth", 10000000);
  // A scan of depth 0 never finds the request it looks for.
  OptionLimits::RequireCount(this, "waveOrderedScanDepth", waveOrderedScanDepth, OptionLimits::kNoCountBound);
  AddOption(CommandLineOption::New(this, &profileInputFileName, "profile/input",
                                   "file from which to read profile", ""));
  AddOption(CommandLineOption::New(this, &profileOutputFileName, "profile/output",
                                   "file in which to write the profile", ""));
  AddOption(&quickAndDirty, "quickAndDirty", false);
  AddOption(&maxOpenWaves, "maxOpenWaves", 10000);
  // The number of cycles without progress that TimeToStop tolerates before declaring the run
  // live-locked.
  AddOption(&noProgressThreshhold, "noProgressThreshhold", 20000);
  // EveryCycle forces debug output on at exactly this cycle.
  AddOption(&startDumpingTraceCycle, "startDumpingTraceCycle", NO_LIMIT);
  AddOption(&strictTerminationCondition, "strictTerminationCondition", true);
  AddOption(&splashCompatibility, "splashCompatibility", false);
  AddOption(&specCompatibility, "specCompatibility", false);
  AddOption(CommandLineOption::New(this, &periodSize, "runnningStatPeriod",
                                   "Print a running total of IPC every n cycles", 10000));
  AddOption(&fullStatsPeriod, "fullStatsPeriod", 10000000);
  // An empty set leaves debug output alone. A non-empty set suppresses it on every cycle outside
  // the set, through SetPerCycleDebugging.
  AddOption(&printDebugCycles, "printDebugCycles", RangeBasedSet<uint64_t>::Empty);
  AddOption(CommandLineOption::New(this, &dumpAllStats, "dumpAllStats", "periodically dump all statistics?",
                                   false));
  AddOption(&maxMemoryOrderingQueues, "maxMemoryOrderingQueues", 10000000);
  AddOption(&relaxTerminationConstraints, "relaxTerminationConstraints", false);
  AddOption(&enableFluxionByDefault, "enableFluxionByDefault", true);
  AddOption(CommandLineOption::New(
      this, &strictInstructionAccounting, "strictInstructionAccounting",
      "This is for correlating to old, broken simulators.  You should never set it to false.", true));
  AddOption(&fastLoads, "fastLoads", true);
  AddOption(&ignoreWaveOrdering, "ignoreWaveOrdering", false);
  AddOption(&forbidFluxionMode, "forbidFluxionMode", false);

  // Host and user facts. A missing USER or PWD reads as empty.
  struct utsname host;
  std::string node, system, machine;
  // A failed uname leaves the three host statistics empty.
  if (uname(&host) == 0) {
    node = host.nodename;
    system = host.sysname;
    machine = host.machine;
  }
  const std::string user = OptionText(Options(), "USER");
  const std::string dir = OptionText(Options(), "PWD");
  const std::string line = OptionText(Options(), "_COMMAND_LINE");

  AddStat(&fastLoadsExecuted, "fastLoadsExecuted");
  AddStat(&hostName, "hostName", "hostName", node);
  AddStat(&hostOS, "hostOS", "hostOS", system);
  AddStat(&hostArch, "hostArch", "hostArch", machine);
  AddStat(&userName, "userName", "userName", user);
  AddStat(&cwd, "cwd", "cwd", dir);
  AddStat(&commandLine, "commandLine", "commandLine", line);
  AddStat(&TrellisDataValue::liveValues, "liveValues", "");
  AddStat(&startSeconds, "startSeconds");
  AddStat(&currentSeconds, "currentSeconds");
  AddStat(&seconds, "seconds");
  AddStat(&alphaInstsPerFunctionCall, "alphaInstsPerFunctionCall");
  AddStat(&lastInstructionExecutionCycle, "lastInstructionExecutionCycle");
  AddStat(&diedLiveLocked, "diedLiveLocked");
  AddStat(&totalInstructionsExecuted, "totalInstructionsExecuted");
  AddStat(&totalAlphaInstructionsExecuted, "totalAlphaInstructionsExecuted");
  AddStat(&messagesSentCount, "messagesSentCount");
  lastMessagesSentCount = 0;
  AddStatNoInit(&ipcHistogram, "ipcHistogram");
  AddStat(&ipc, "ipc");
  AddStat(&aipc, "aipc");
  AddStat(&stubsExecuted, "stubsExecuted");
  AddStatNoInit(&threadsExeucutingPerCycle, "threadsExeucutingPerCycle");
  AddStat(&threadsExeucutingPerCycleMean, "threadsExeucutingPerCycleMean");
  AddStat(&threadsExeucutingPerCycleMedian, "threadsExeucutingPerCycleMedian");
  AddStatNoInit(&addressQueueLength, "addressQueueLength");
  AddStat(&addressQueueLengthMean, "addressQueueLengthMean");
  AddStat(&addressQueueLengthMedian, "addressQueueLengthMedian");
  AddStat(&addressQueueLengthMax, "addressQueueLengthMax");
  AddStatNoInit(&waveLength, "waveLength");
  AddStat(&waveLengthMean, "waveLengthMean");
  AddStat(&waveLengthMedian, "waveLengthMedian");
  AddStat(&waveLengthMax, "waveLengthMax");
  AddStat(&InstructionState::matchInvocations, "InstructionState::matchInvocations");
  AddStat(&InstructionState::cyclesHandlingR31, "InstructionState::cyclesHandlingR31");
  AddStat(&InstructionState::cyclesHandlingMatching, "InstructionState::cyclesHandlingMatching");
  AddStat(&hostCyclesElapsed, "hostCyclesElapsed");
  AddStat(&InstructionList::_hostCyclesInGetInstructionInstance,
          "InstructionList::_hostCyclesInGetInstructionInstance");
  AddStat(&Quill::AlphaProcessor::hostCyclesElapsedInAlphaMode,
          "Quill::AlphaProcessor::hostCyclesElapsedInAlphaMode");
  AddStat(&hostCyclesElapsedInFluxionMode, "hostCyclesElapsedInFluxionMode");

  auto className = [](unsigned c) -> std::string {
    return c < Instruction::instructionClassNames.size() ? Instruction::ConvertInstructionClassToName(c)
                                                         : std::string();
  };
  // Class 0 gets no statistics. A class number beyond the name table gives an empty suffix.
  for (unsigned c = 1; c < kInstructionClassCount; c++)
    AddStat(&perClassInstructionCounts[c], "instCount/" + className(c), "");
  for (unsigned c = 1; c < kInstructionClassCount; c++)
    AddStat(&perClassInstructionFractions[c], "instCount/" + className(c) + "_ratio", "");
  for (unsigned c = 1; c < kInstructionClassCount; c++)
    AddStat(&perClassInstructionPerCycle[c], "instCount/" + className(c) + "_pc", "");

// Registers each type's live-instance count under a name spelled from the type itself.
#define TRACKED(T) AddStat(&AllocationTracker<T>::liveInstances, "AllocationTracker<" #T ">::liveInstances", "")
  TRACKED(Message);
  TRACKED(AbstractProcessingElement::Fireable);
  TRACKED(RoutedMessage);
  TRACKED(TrellisDataValue);
  TRACKED(TrellisMessage);
  TRACKED(TrellisValue);
  TRACKED(InstructionState);
  TRACKED(AbstractStoreBuffer);
  TRACKED(TrellisMemoryRequest);
  TRACKED(LoadRequest);
  TRACKED(UnorderedLoadRequest);
  TRACKED(StoreDataRequest);
  TRACKED(StoreAddressRequest);
  TRACKED(StoreFullRequest);
  TRACKED(UnorderedStoreFullRequest);
  TRACKED(NoopRequest);
  TRACKED(NoopPingRequest);
  TRACKED(WaveAdvanceRequest);
  TRACKED(ThreadCreateRequest);
  TRACKED(ThreadDestroyRequest);
  TRACKED(TestAndSetRequest);
  TRACKED(SwapRequest);
  TRACKED(CompareAndSwapRequest);
#undef TRACKED
  AddStat(&alphaModeInstructionsExecuted, "alphaModeInstructionsExecuted");
  AddStat(&alphaModeInstsPerFunctionCall, "alphaModeInstsPerFunctionCall");
  AddStat(&alphaModeFunctionCalls, "alphaModeFunctionCalls");

  // currentSimulator stays null until RunSimulation, so a crash during set-up prints the held
  // status but no statistics.
  currentSimulator = nullptr;
  callOnCrash = new CallOnCrash(this);
  Regression::AddCrashCallback(callOnCrash);
  stoppingEarly = false;
  periodSizeCounter = 0;
  doWarmCaches = false;
}

// The crash callback is cancelled before it is deleted, so a later crash cannot reach freed
// memory. Each application leaves the statistics before it is deleted.
SimpleSimulator::~SimpleSimulator() {
  Regression::CancelCrashCallback(callOnCrash);
  delete callOnCrash;
  for (Application* a : applications) {
    RemoveStatContainer(a);
    delete a;
  }
}

void SimpleSimulator::CallOnCrash::operator()() {
  // A crash during set-up: the held text first.
  sim->ReleaseHeldStatus();
  // Statistics print only once a run has started, and never with quickAndDirty.
  SimpleSimulator* s = sim->currentSimulator;
  if (s != nullptr && !s->quickAndDirty) s->DoStatsOutput();
}

// Writes into the caller's string and returns its text, which stays valid while s is unchanged.
const char* SimpleSimulator::AlphaToAlphaFrame::ToString(std::string& s) const {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "AlphaToAlpha 0x%llx -> 0x%llx", static_cast<unsigned long long>(srcPC),
           static_cast<unsigned long long>(dstPC));
  s = buffer;
  return s.c_str();
}

// ---- Statistics -------------------------------------------------------------------------------

void SimpleSimulator::Compute() {
  // Host cycles since RunSimulation began, split into those the Alpha processor counted in Alpha
  // mode and the rest.
  simulationCurrentMachineCycle = MachineTimestamp();
  hostCyclesElapsed = simulationCurrentMachineCycle - simulationStartMachineCycle;
  hostCyclesElapsedInFluxionMode = hostCyclesElapsed - Quill::AlphaProcessor::hostCyclesElapsedInAlphaMode;

  // Rates divide by the cycle of the last completed instruction, not the current cycle, so idle
  // cycles at the end do not lower them. For example, 1200 instructions with the last at cycle 400
  // give ipc 3.0.
  ipc = static_cast<float>(Quotient(totalInstructionsExecuted, lastInstructionExecutionCycle));
  aipc = static_cast<float>(Quotient(totalAlphaInstructionsExecuted, lastInstructionExecutionCycle));

  // Wall-clock seconds since Initialize recorded startSeconds.
  currentSeconds = time(nullptr);
  seconds = static_cast<uint64_t>(static_cast<int64_t>(currentSeconds - startSeconds));

  alphaInstsPerFunctionCall = static_cast<float>(static_cast<double>(totalAlphaInstructionsExecuted) /
                                                 (static_cast<double>(perClassInstructionCounts[29]) / 27.0));
  // An opcode may count in several classes, so the shares of all classes need not add to 1.
  for (unsigned c = 1; c < kInstructionClassCount; c++)
    perClassInstructionFractions[c] =
        static_cast<float>(Quotient(perClassInstructionCounts[c], totalInstructionsExecuted));
  for (unsigned c = 1; c < kInstructionClassCount; c++)
    perClassInstructionPerCycle[c] =
        static_cast<float>(Quotient(perClassInstructionCounts[c], lastInstructionExecutionCycle));

  // Summaries of the histograms filled each cycle.
  addressQueueLengthMean = addressQueueLength.Mean();
  addressQueueLengthMedian = addressQueueLength.Median();
  addressQueueLengthMax = addressQueueLength.Max();
  threadsExeucutingPerCycleMean = threadsExeucutingPerCycle.Mean();
  threadsExeucutingPerCycleMedian = threadsExeucutingPerCycle.Median();
  waveLengthMean = waveLength.Mean();
  waveLengthMedian = waveLength.Median();
  waveLengthMax = waveLength.Max();

  alphaModeInstsPerFunctionCall = static_cast<float>(Quotient(alphaModeInstructionsExecuted, alphaModeFunctionCalls));
}

// Called once per completed instruction. Every instruction counts once in the total. An
// Alpha-class instruction also counts once as Alpha, and any instruction's extraInstructions are
// added to the Alpha count. The thread joins this cycle's set of active threads, and each class of
// the opcode below kInstructionClassCount is counted.
void SimpleSimulator::RecordInstructionExecution(const InstructionState* state, long application) {
  Instruction* i = state->inst;
  if (SIM_IF_TRACE(SimpleSimulator))
    SimOutput::_Trace(true, __FILE__, __LINE__, "RecordInstructionExecution(): %s\n", state->ToString().c_str());
  GetApplication(application)->RecordInstructionExecution(state);
  totalInstructionsExecuted++;
  if (i->IsA(Trellis::AlphaInstructionClass)) totalAlphaInstructionsExecuted++;
  totalAlphaInstructionsExecuted += static_cast<uint64_t>(static_cast<int64_t>(i->extraInstructions));
  lastInstructionExecutionCycle = CurrentCycle;
  threadsThisCycle.insert(state->thread);
  for (auto c : Instruction::GetInstructionClassVector(i->opcode)) {
    unsigned id = static_cast<unsigned>(c);
    if (id < kInstructionClassCount) perClassInstructionCounts[id]++;
  }
  if (generateProfile && profile != nullptr) profile->InstructionFiring(i->id);
}

// ---- Applications ------------------------------------------------------------------------------

void SimpleSimulator::NoSuchApplication(long asid) const {
  SIM_CRASH("A token names application %ld; only %zu applications are loaded", asid, applications.size());
}

InstructionList* SimpleSimulator::ApplicationInstructions(long app) { return GetApplication(app)->instructions; }

InstructionState* SimpleSimulator::GetOrAllocateDstInstructionInstance(Instruction* dstInst, unsigned inputNumber,
                                                                       const TrellisValue& value) {
  // For most opcodes the instance is the token's thread; for OP_tc it is left to
  // DstInstanceNumber.
  const long number = dstInst->opcode != OP_tc ? value.tag.thread : DstInstanceNumber(dstInst, inputNumber, value);
  // The mask keeps the instance within replicateInsts and acts as a modulo when replicateInsts is
  // a power of two: with the default 64, thread 70 uses instance 6.
  const long masked = number & static_cast<long>(replicateInsts - 1);
  const long application = value.tag.asid;
  // The asid indexes applications, so it is checked before use.
  if (application < 0 || static_cast<std::size_t>(application) >= applications.size())
    SIM_CRASH("A token names application %ld; only %zu applications are loaded\n", application,
              applications.size());
  InstructionList* list = applications[static_cast<std::size_t>(application)]->instructions;
  InstructionState* state = list->GetInstructionInstance(dstInst, static_cast<uint32_t>(masked));
  // An instance not made yet is allocated in the application's list.
  return state != nullptr ? state : AllocateInList(list, dstInst, masked);
}

TrellisNetworkedComponent* SimpleSimulator::ApplicationMemoryInterface(long app) {
  return GetApplication(app)->memoryInterface;
}

// The list is a child component of the simulator, and the simulator's tree deletes it.
InstructionList* SimpleSimulator::CreateInstructionList() { return MakeChild<InstructionList>(this, this); }

bool SimpleSimulator::LoadExecutable(const char* fxFile, const char* executableFile, char** argv, char** argp) {
  return LoadExecutable(fxFile, executableFile, const_cast<const char**>(argv), const_cast<const char**>(argp));
}

bool SimpleSimulator::LoadExecutable(const char* fxFile, const char* executableFile, const char** argv,
                                     const char** argp) {
  // The application's id is its position in applications, which is the index a token's asid
  // selects.
  Application* application = new Application(static_cast<long>(applications.size()));
  application->canEnterFluxionMode = enableFluxionByDefault;
  applications.push_back(application);
  AddStatContainer(application);
  application->Initialize(this);
  // The names are set before loading, because the load's messages use fluxionExecutableFile.
  application->AddPrefix(FullName() + "/" + executableFile + "/");
  application->alphaExecutableFile = executableFile;
  application->fluxionExecutableFile = fxFile;
  bool result = application->LoadExecutable(fxFile, executableFile, argv, argp);
  // A read that a signal interrupted fails the load: the run ends on the signal.
  Regression::EndIfSignalled();
  // The application is added even when its load failed; the caller acts on the result.
  AddApplication(application);
  if (generateProfile) {
    if (profileFactory == nullptr) SIM_CRASH("Profiling (-%s/profile) is not available in this program", FullName().c_str());
    // The profile is made here and initialized with the application being loaded.
    profile = profileFactory();
    profile->Initialize(application, 0);
  }
  if (!result)
    SimOutput::PrintError("Application %ld (Fluxion binary %s, Alpha executable %s) failed to load.\n",
                          static_cast<long>(application->applicationID), fxFile, executableFile);
  return result;
}

bool SimpleSimulator::LoadApplications(char** envp) { return LoadApplications(const_cast<const char**>(envp)); }

// Each line not starting with '#' gives the dataflow binary as its first word and the Alpha
// executable as its third; the executable and every later word form argv. For example, "p.fx x
// p.alpha 10 20" loads p.fx with argv {"p.alpha", "10", "20"}. A line with fewer than three words,
// a blank line included, ends the run, and so does a failed load.
bool SimpleSimulator::LoadApplications(const char** argp) {
  File f(false);
  if (f.Open(applicationSpecName, File::READ_FLAGS, File::DEFAULT_MODE) != File::SUCCESS)
    SIM_CRASH("Can't open application spec file %s: %s\n", applicationSpecName.c_str(), strerror(f.Errno()));
  f.SetCrashOnError(true);
  int loaded = 0;
  int lineNumber = 0;
  std::string line;
  File::FileStatus status;
  static const char* const separators = " \t\n\v\f\r";
  while ((status = f.Read(line, '\n')) == File::SUCCESS) {
    lineNumber++;
    if (!line.empty() && line[0] == '#') continue;
    // The line without its newline, for messages.
    const std::string written = line.substr(0, line.find('\n'));
    std::vector<std::string> words;
    std::size_t pos = 0;
    while ((pos = line.find_first_not_of(separators, pos)) != std::string::npos) {
      std::size_t end = line.find_first_of(separators, pos);
      words.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
      pos = end;
    }
    if (words.size() < 3) {
      ReleaseHeldStatus();
      SIM_CRASH("Malformed line in application spec file %s: line %d \"%s\" needs at least three words",
                applicationSpecName.c_str(), lineNumber, written.c_str());
    }
    std::vector<const char*> argv;
    for (std::size_t i = 2; i < words.size(); i++) {
      // The arguments wait in heldStatus, separated by '|', until the run starts or a crash prints
      // them.
      heldStatus += words[i] + "|";
      argv.push_back(words[i].c_str());
    }
    // argv points into words, which outlives the LoadExecutable call; the null entry ends the
    // list.
    argv.push_back(nullptr);
    if (!LoadExecutable(words[0].c_str(), words[2].c_str(), argv.data(), argp)) {
      ReleaseHeldStatus();
      SIM_CRASH("Can't load the application of line \"%s\" in application spec file %s", written.c_str(),
                applicationSpecName.c_str());
    }
    loaded++;
  }
  // Any other status, such as the end of the file, ends the loop quietly.
  if (status == File::ERROR) SIM_CRASH("Error while reading application spec file.");
  f.Close();
  // The summary waits in heldStatus until SimulationLoop releases it.
  heldStatus += "Initialized " + std::to_string(loaded) + " applications.\n";
  return true;
}

// Printing clears the text, so a second call prints nothing.
void SimpleSimulator::ReleaseHeldStatus() {
  // On lines of its own: a crash may follow at once.
  if (!heldStatus.empty() && heldStatus.back() != '\n') heldStatus += '\n';
  if (!heldStatus.empty()) SimOutput::Print("%s", heldStatus.c_str());
  heldStatus.clear();
}

// ---- Instances, messages and injection -----------------------------------------------------------

InstructionState* SimpleSimulator::NewInstructionState(Instruction* inst, long instanceNumber) {
  return MakeChild<InstructionState>(this, inst, instanceNumber, this);
}

InstructionState* SimpleSimulator::GetOrAllocateSrcInstructionInstance(
    Instruction* srcInst, const std::vector<TrellisValue::ConstRef>& inputs, TrellisValue::ConstRef output) {
  // The instance is the output token's thread. For OP_tc it is the thread of the second input's
  // tag, which must exist.
  long instanceNumber = output->tag.thread;
  if (srcInst->opcode == OP_tc) {
    TRELLIS_ASSERT(inputs.size() > 1 && inputs[1].isValid());
    instanceNumber = inputs[1]->tag.thread;
  }
  return GetOrAllocateInstructionInstance(srcInst, output->tag.asid, instanceNumber);
}

void SimpleSimulator::InjectMessage(TrellisMessageConstRef m) {
  if (SIM_IF_TRACE(SimpleSimulator)) SimOutput::ctrace << "Injecting " << m->ToString() << "\n";
  if (orb == nullptr) SIM_CRASH("No interconnect to inject a message into");
  orb->ReceiveMessage(m);
}

void SimpleSimulator::InjectValue(TrellisValue::ConstRef v, Instruction* inst, Instruction::InputType input) {
  // The token enters with no source address, as if from outside the graph. Its asid and thread
  // choose the destination instance.
  InstructionState* dst = GetOrAllocateInstructionInstance(inst, v->tag.asid, v->tag.thread);
  TrellisMessageRef m = NewMessage(v, OutputAddress(nullptr, 0), InputAddress(dst, input), nullptr);
  InjectMessage(m);
}

void SimpleSimulator::CatchFluxionOutput(const InstructionState* sink, TrellisDataValue::ConstRef v) {
  GetApplication(v->tag.asid)->CatchFluxionOutput(sink, v);
}

void SimpleSimulator::ReceiveStubValue(Instruction* inst, TrellisValue::Ref v) {
  TRELLIS_ASSERT(v.isValid());
  GetApplication(v->tag.asid)->ReceiveStubValue(inst, v);
}

// ---- The run -------------------------------------------------------------------------------------------

bool SimpleSimulator::Initialize() {
  Domain::Initialize();
  Regression::Initialize();
  Quill::AlphaProcessor::InitializeAlphaDecodingEngine();
  Quill::AlphaProcessor::InitializeAlphaExecutionEngine();
  // The start of the seconds and currentSeconds statistics.
  startSeconds = time(nullptr);
  UpdateNames();
  return true;
}

void SimpleSimulator::SetUpSimulation() {
  SetupApplications();
  Finalize();
}

void SimpleSimulator::RunSimulation() {
  // From here a crash also prints statistics through CallOnCrash.
  currentSimulator = this;
  simulationStartMachineCycle = simulationCurrentMachineCycle = MachineTimestamp();
  SimulationLoop();
  simulationCurrentMachineCycle = MachineTimestamp();
  // A run the no-progress rule stopped has failed whatever
  // strictTerminationCondition says (it governs the check of values left
  // allocated only): what it left in flight is reported.
  if (!stoppingEarly || diedLiveLocked != 0) {
    // CheckForCompletion returns true when a check failed; only then is the first application's
    // state dumped.
    if (CheckForCompletion() && !applications.empty()) {
      applications[0]->instructions->DumpInstructions(File::Stderr);
      if (applications[0]->memoryInterface != nullptr) {
        std::string text;
        SimOutput::Print("%s\n", applications[0]->memoryInterface->ToString(text));
      }
    }
  }
}

// The first statistics and the held status print before any cycle. Each cycle, in order: a pending
// signal may end the run, debug output is set, the cycle runs, the per-cycle bookkeeping is done,
// and the stop test follows.
void SimpleSimulator::SimulationLoop() {
  DoStatsOutput();
  ReleaseHeldStatus();
  if (fullStatsPeriod == 0)
    SIM_WARN("-%s/fullStatsPeriod is 0: no periodic statistics are printed", FullName().c_str());
  WarnOfDelaysBeyondTheWindow();
  for (Application* a : applications) a->StartRunning();
  int idle = 0;
  for (;;) {
    // A signal that the handler recorded ends the run between two cycles.
    Regression::EndIfSignalled();
    SetPerCycleDebugging();
    DoCycle();
    EveryCycle();
    StopStatus s = TimeToStop();
    if (s == CleanStop) {
      stoppingEarly = true;
      break;
    }
    if (s == CrashStop) break;
    // Seven consecutive cycles with no work end the loop; one cycle with work resets the count.
    idle = WorkToDo() ? 0 : idle + 1;
    if (idle >= 7) break;
  }
  FinishAllApplications();
  // Only a run that was not stopped early is reset, so a stopped run keeps what it left in flight
  // for RunSimulation's report.
  if (!stoppingEarly) Reset();
}

void SimpleSimulator::FinishAllApplications() {
  for (Application* a : applications) a->EndProgram();
}

void SimpleSimulator::SetPerCycleDebugging() {
  if (!printDebugCycles.IsEmpty()) SimOutput::supressDebugAll = !printDebugCycles.Contains(CurrentCycle);
}

void SimpleSimulator::EveryCycle() {
  // The threads of this cycle become one histogram entry, and the set is emptied for the next
  // cycle.
  threadsExeucutingPerCycle.Increment(static_cast<uint32_t>(threadsThisCycle.size()), 1);
  threadsThisCycle.clear();
  if (CurrentCycle == startDumpingTraceCycle) SimOutput::ForceDebug(true);
  if (fullStatsPeriod != 0 && CurrentCycle % fullStatsPeriod == 0 && !quickAndDirty) DoStatsOutput();
  // lastCompletedInstructions changes only in PrintStatusLine. This counts cycles in which the
  // total still equals its value at the last status line, so any instruction since then holds the
  // count at 0. With periodSize 0 that value stays 0.
  if (totalInstructionsExecuted == lastCompletedInstructions)
    noProgressCycles++;
  else
    noProgressCycles = 0;
  // Cycle 0 is not counted toward a period.
  if (CurrentCycle != 0 && periodSize != 0) {
    periodSizeCounter++;
    if (periodSizeCounter >= periodSize) PrintStatusLine();
  }
}

// Total ipc divides by CurrentCycle - 1 and period ipc by periodSize; the period ipc also goes
// into ipcHistogram.
void SimpleSimulator::PrintStatusLine() {
  currentSeconds = time(nullptr);
  const uint64_t thisPeriod = totalInstructionsExecuted - lastCompletedInstructions;
  const double periodIpc = Quotient(thisPeriod, periodSize);
  SimOutput::err.Print(
      "cycle %lld total completed instructions %lld this period %lld ipc total %.2f ipc this period %.2f; "
      "aipc %.2f %d pending; %llu seconds; %llu live values; Messages sent %llu\n",
      static_cast<long long>(CurrentCycle), static_cast<long long>(totalInstructionsExecuted),
      static_cast<long long>(thisPeriod), Util::UnsignedNaN(Quotient(totalInstructionsExecuted, CurrentCycle - 1)),
      Util::UnsignedNaN(periodIpc), Util::UnsignedNaN(Quotient(totalAlphaInstructionsExecuted, lastInstructionExecutionCycle)),
      static_cast<int>(ScheduledComponents.GetSize()),
      static_cast<unsigned long long>(currentSeconds - startSeconds),
      static_cast<unsigned long long>(TrellisDataValue::liveValues),
      static_cast<unsigned long long>(messagesSentCount - lastMessagesSentCount));
  ipcHistogram.Increment(static_cast<float>(periodIpc), 1);
  lastMessagesSentCount = messagesSentCount;
  lastCompletedInstructions = totalInstructionsExecuted;
  // Keeps status lines on multiples of periodSize: with 10000, a line at cycle 10000 sets the
  // counter to 0.
  periodSizeCounter = CurrentCycle % periodSize;
  PrintPoolLine();
}

void SimpleSimulator::PrintPoolLine() { FreeListAllocatedBase<0>::DumpStats(); }

SimpleSimulator::StopStatus SimpleSimulator::TimeToStop() {
  // The instruction limits stop the run when reached and the cycle limit once passed.
  bool limit = totalInstructionsExecuted >= maxInstructionsToExecute ||
               totalAlphaInstructionsExecuted >= maxAlphaInstructionsToExecute || CurrentCycle > maxCyclesToExecute;
  bool liveLocked = noProgressCycles > noProgressThreshhold;
  // Waiting more than noProgressThreshhold cycles fails the run. Both kinds of stop return
  // CleanStop, and diedLiveLocked is what tells RunSimulation which one happened.
  if (liveLocked) {
    diedLiveLocked = 1;
    // A run that never finished never passes.
    Regression::Fail("%s\n", WatchStopText("no-progress", noProgressCycles,
                                           "more than " + NoProgressKey() + " " + std::to_string(noProgressThreshhold))
                                  .c_str());
  }
  return (limit || liveLocked) ? CleanStop : NoStop;
}

std::string SimpleSimulator::NoProgressKey() const { return OptionLimits::Key(this, "noProgressThreshhold"); }

std::string SimpleSimulator::WatchStopText(const char* watch, uint64_t cyclesWaited, const std::string& window) {
  // For example, ("no-progress", 20001, "more than K 20000") gives "The no-progress watch stopped
  // the run: no instruction completed in 20001 cycles, more than K 20000".
  return std::string("The ") + watch + " watch stopped the run: no instruction completed in " +
         std::to_string(cyclesWaited) + " cycles, " + window;
}

void SimpleSimulator::WarnOfDelaysBeyondTheWindow() {
  // Runs before the first cycle, warning of each configured delay longer than the no-progress
  // window, since a run waiting on it would be stopped.
  for (const auto& d : ConfiguredDelays())
    if (d.second > noProgressThreshhold)
      SIM_WARN("%s %llu is longer than the no-progress window, %s %llu cycles: a run that waits on it is stopped "
               "as live-locked unless %s is raised above it",
               d.first.c_str(), static_cast<unsigned long long>(d.second), NoProgressKey().c_str(),
               static_cast<unsigned long long>(noProgressThreshhold), NoProgressKey().c_str());
}

void SimpleSimulator::Reset() {
  // Clears the store buffers, the interconnect and every scheduled component.
  ResetStoreBuffers();
  if (orb != nullptr) orb->Reset();
  ScheduledComponents.Clear();
}

// Reports each failed check and returns true if any failed. The checks are pool objects still in
// use, values still allocated (only with strictTerminationCondition), and memory requests left in
// any application.
bool SimpleSimulator::CheckForCompletion() {
  bool failed = false;
  if (FreeListAllocatedBase<0>::GetPool().inUse != 0) {
    PrintPoolLine();
    Regression::Fail("Objects still in use.\n");
    failed = true;
  }
  if (strictTerminationCondition && TrellisValue::allocated != 0) {
    Regression::Fail("Values still in use.\n");
    failed = true;
  }
  for (Application* a : applications) {
    if (a->memoryInterface != nullptr && a->memoryInterface->MessagesRemain()) {
      Regression::Fail("Memory requests remain in app %s.\n", a->alphaExecutableFile.c_str());
      failed = true;
    }
  }
  return failed;
}

void SimpleSimulator::DumpReadyComponents() {
  // A heading only for a cycle that holds a component: a schedule that
  // reaches far ahead would otherwise print a heading for every empty cycle.
  Cycle cycle = CurrentCycle;
  // Pops every scheduled component, so the schedule is empty afterwards.
  while (ScheduledComponents.GetSize() != 0) {
    bool headed = false;
    while (ClockedComponent* c = ScheduledComponents.Pop(cycle)) {
      if (!headed) SimOutput::Print("Cycle = %lld\n", static_cast<long long>(cycle));
      headed = true;
      SimOutput::Print("   %s\n", c->Name().c_str());
    }
    cycle++;
  }
}

void SimpleSimulator::Finish() {
  if (generateProfile) {
    // Profiling requires an output file name; the profile is written only if one was made.
    if (profileOutputFileName.empty())
      SIM_CRASH("Cannot generate profile without filename to which to write results (-%s/profile/output)",
                FullName().c_str());
    // Named from the directory the run started in, whatever the program's chdir did.
    if (profile != nullptr) profile->WriteToFile(Quill::OutputPaths::MakeAbsolute(profileOutputFileName));
  }
  // Statistics come before the success line and are skipped with quickAndDirty.
  if (!quickAndDirty) DoStatsOutput();
  Regression::PrintSuccess();
}
