#pragma once
// The single place through which the simulators write their own text: the
// output channels, the print, warning, crash, debug and trace routines, and
// the per-class debug switches (declared as "output/debug<Class>" options by
// Core/DebugSwitches.h).
//
// Trace points:
//   SIM_CRASH(fmt, ...)            crash line, failed verdict, abort; never returns
//   SIM_WARN(fmt, ...)             warning line; goes on
//   SIM_DEBUG(Cls, fmt, ...)       debug line "[file:line]:  ..." (glider, switch Cls)
//   SIM_TRACE(Cls, fmt, ...)       trace text, closing newline added when missing
//   SIM_TRACE_NONL(Cls, fmt, ...)  trace text, the line left open
//   SIM_IF_TRACE(Cls)              the gate, as an expression:
//       if (SIM_IF_TRACE(Domain)) { SimOutput::ctrace << ... ; }
//   SIM_TRACE_STREAM(Cls, a << b)  insertions into SimOutput::ctrace under the gate
//   SIM_DEBUG_STREAM(Cls, a << b)  the same into SimOutput::cdebug, with the debug prefix
// The gate is open only in glider, and then when forceDebugAll is set or when
// supressDebugAll is clear and debug<Cls> is set. A closed gate evaluates none
// of the arguments.

#include <cstdio>

#include "Util/File.h"
#include "Util/FileOstream.h"
#include "Util/Flavour.h"

// The class switches, in declaration order (after the three global ones).
#define SIM_OUTPUT_DEBUG_CLASSES(X) \
  X(General) X(Coherence) X(AbstractCoherence) X(AbstractProcessingElement) X(AlphaProcessor) \
  X(AnalyzeTrace) X(BigVectorTest) X(BoundedClockedInputPort) X(CTTypes) X(Cache) X(CacheBlock) \
  X(CacheBlockTest) X(ClockedComponent) X(ClockedInputPort) X(CmdLineTest) X(ComboPlacement) \
  X(RandomPackingPlacement) X(RandomSpreadingPlacement) X(CommandLine) X(CommandLineOption) \
  X(Component) X(Contendable) X(CoreTest) X(CrossbarDomainInterconnect) X(BroadcastInterconnect) \
  X(DCCoherenceMonitor) X(DCCoherenceTester) X(DCEntry) X(DCEntryCreator) X(DCOptions) X(DCStats) \
  X(DCStatsRecorders) X(DirectoryCoherence) X(DirectoryCoherenceCreator) X(DfsBinpacker) X(Domain) \
  X(DomainInterconnect) X(DotReader) X(DotWriter) X(DumpTrace) X(DumpTrace2) X(Engine) \
  X(ExpPlacement1) X(ExpPlacement2) X(ExpPlacement3) X(ExpPlacement4) X(ExpPlacement5) \
  X(ExpPlacement6) X(File) X(FileBackedMapTest) X(FileOstream) X(FilePlacement) X(FileTest) \
  X(FixedBackingStore) X(FlexiInterconnect) X(SharedBusDomainInterconnect) X(FlowControlTest) \
  X(FreeListAllocated) X(FunctionCallStub) X(FunctionDefs) X(FunctionInfo) X(FunctionalInterconnect) \
  X(FunctionalMemoryInterface) X(FunctionalProcessingElement) X(FunctionalSimulator) \
  X(FunctionalStoreBuffer) X(FunctionalSubstrate) X(GenericSwitch) X(PeContentionCostComponent) \
  X(Profile) X(GraphTest) X(GreedyPlacement) X(HijackNewDelete) X(IdealDomainInterconnect) \
  X(InputPort) X(Instruction) X(InstructionFormat) X(InstructionImpl) X(InstructionList) \
  X(InstructionState) X(IntraClusterSwitch) X(IntraClusterSwitchConfiguration) \
  X(IntraClusterSwitchOptions) X(Osprey) X(OspreyDomain) X(OspreyCluster) X(OspreyILSAccessor) \
  X(OspreyInstructionLoader) X(OspreyInstructionState) X(OspreyInterconnect) \
  X(OspreyMemoryInterface) X(OspreyNetworkSwitch) X(OspreyNetworkSwitchAux) \
  X(OspreyNetworkSwitchOptions) X(OspreyPlacementStrategy) X(OspreyProcessingElement) \
  X(OspreySimulator) X(OspreyStoreBuffer) X(OspreySubstrate) X(L1CacheLineStateMachineEdges) \
  X(L2CacheLineStateMachineEdges) X(LRUEvictionPolicy) X(LRUTest) X(Layout) X(LayoutAnnealer) \
  X(LayoutChange) X(LayoutCostModel) X(Loader) X(Location) X(MOESICreator) X(MemoryInterface) \
  X(Message) X(NewDfsPlacement) X(NewStripePlacement) X(NoDelayOutputPort) X(NoSharingCreator) \
  X(OptionSet) X(OutputPort) X(Printable) X(QueuedOutputPort) X(RandomPlacement) X(ReadyEntrySet) \
  X(RealCoherence) X(RealCoherenceController) X(RealCoherenceStoreBufferState) X(Regression) \
  X(ResourceUsage) X(RoundRobinEvictionPolicy) X(ScrambledDfsPlacement) X(SimOutput) \
  X(SimpleCoherence) X(SharingCoherence) X(SharingCoherenceController) \
  X(SharingCoherenceStoreBuffer) X(SimplePlacement) X(SimpleProcessingElement) X(SimpleSimulator) \
  X(SimpleStoreBuffer) X(SimulatorMain) X(SingletonTest) X(Sparse64BitMap) X(Spill) X(StackTracer) \
  X(StateMachine) X(StateMachineAux) X(StateMachineTest) X(StatsContainer) X(StaticPlacement) \
  X(StripePlacement) X(StripableLocation) X(Glider) X(SwitchConfiguration) X(SystemTrapHandler) \
  X(Test) X(Test2) X(TestClockedComponent) X(TestComponent) X(TestContainerComponent) \
  X(TestDomain) X(TestMessage) X(ThreadMemoryInterface) X(TrivialCoherence) \
  X(TrivialPlacementStrategy) X(VisTool) X(FxOpCode) X(TrellisDataValue) X(TrellisMessage) \
  X(TrellisNetworkedComponent) X(TrellisOptions) X(TrellisValue) X(TrellisValueStateMachine) \
  X(WeightedRandomSelector) X(WildCardTest) X(Fx2dot) X(ZFile) X(ZFileTest) \
  X(MinPingPongDataCostComponent) X(MaxPingPongDataCostComponent) X(DataCostComponent) \
  X(NetworkLatencyCostComponent) X(NetworkBandwidthCostComponent) X(WorstCaseLayout)

class SimOutput {
 public:
  // Channels. They are never destroyed: a crash, a signal's verdict or a
  // destructor may write to them while the program's statics are being
  // destroyed.
  static File& err;         // warnings, crashes, SimOutput::cerr
  static File& programErr;  // the regression verdict only; always standard error
  static File& out;         // Print
  static File& debug;       // _Debug, SimOutput::cdebug
  static File& trace;       // _Trace, SimOutput::ctrace
  // Streams over the channels (they refer to the channel objects).
  static FileOstream& cerr;
  static FileOstream& cout;
  static FileOstream& cdebug;
  static FileOstream& ctrace;

  // Switches.
  static bool debugAll;
  static bool forceDebugAll;
  static bool supressDebugAll;
#define SIM_OUTPUT_DECLARE_SWITCH(N) static bool debug##N;
  SIM_OUTPUT_DEBUG_CLASSES(SIM_OUTPUT_DECLARE_SWITCH)
#undef SIM_OUTPUT_DECLARE_SWITCH
  // Guards the memory image's read and write traces; nothing sets it.
  static bool traceMemory;

  static void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void PrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void _Warn(bool newline, const char* file, int line, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  [[noreturn]] static void _Crash(bool newline, const char* file, int line, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  static void _Debug(bool newline, const char* file, int line, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  static void _Trace(bool newline, const char* file, int line, const char* format, ...)
      __attribute__((format(printf, 4, 5)));

  static void ForceDebug(bool on) { forceDebugAll = on; }
  static void Noop() {}

  static void SetErr(const File& f) { err = f; }
  static void SetErr(FILE* f) { err.SetFile(f); }
  static void SetPrint(const File& f) { out = f; }
  static void SetPrint(FILE* f) { out.SetFile(f); }
  static void SetDebug(const File& f) { debug = f; }
  static void SetDebug(FILE* f) { debug.SetFile(f); }
  static void SetTrace(const File& f) { trace = f; }
  static void SetTrace(FILE* f) { trace.SetFile(f); }
};

#define SIM_IF_TRACE(Cls)                                                                 \
  (__builtin_expect(Flavour::IsGlider() &&                                               \
                        (SimOutput::forceDebugAll ||                                      \
                         (!SimOutput::supressDebugAll && SimOutput::debug##Cls)), 0))

#define SIM_CRASH(...) SimOutput::_Crash(true, __FILE__, __LINE__, __VA_ARGS__)
#define SIM_WARN(...) SimOutput::_Warn(true, __FILE__, __LINE__, __VA_ARGS__)

#define SIM_DEBUG(Cls, ...)                                              \
  do {                                                                   \
    if (SIM_IF_TRACE(Cls)) SimOutput::_Debug(true, __FILE__, __LINE__, __VA_ARGS__); \
  } while (0)
#define SIM_TRACE(Cls, ...)                                              \
  do {                                                                   \
    if (SIM_IF_TRACE(Cls)) SimOutput::_Trace(true, __FILE__, __LINE__, __VA_ARGS__); \
  } while (0)
#define SIM_TRACE_NONL(Cls, ...)                                         \
  do {                                                                   \
    if (SIM_IF_TRACE(Cls)) SimOutput::_Trace(false, __FILE__, __LINE__, __VA_ARGS__); \
  } while (0)
#define SIM_TRACE_STREAM(Cls, insertions)                  \
  do {                                                     \
    if (SIM_IF_TRACE(Cls)) SimOutput::ctrace << insertions; \
  } while (0)
#define SIM_DEBUG_STREAM(Cls, insertions)                                              \
  do {                                                                                 \
    if (SIM_IF_TRACE(Cls))                                                             \
      SimOutput::cdebug << "[" << __FILE__ << ":" << __LINE__ << "]:  " << insertions; \
  } while (0)
