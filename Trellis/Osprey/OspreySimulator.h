#pragma once
// osprey's simulator: the base simulator on the detailed Trellis machine. It
// declares the machine-wide options and statistics, chooses the coherence
// protocol (Initialize) and the placement strategy, builds and wires the
// whole grid (BuildComponents), makes, counts and times every message of the
// machine, watches the run for a live lock and writes the visualisation log.
//
// The constructor builds nothing of the machine: it creates the children
// "fineStats" and "vis", declares the options and registers the statistics.
//
// Its sources: OspreySimulator.cpp (options, statistics, initialisation,
// messages, the run and its end), OspreySimulatorGrid.cpp (the machine's
// construction, and the CoherenceMesh beside the grid it describes),
// OspreySimulatorCoherence.cpp (the coherence modes), and one file for each
// other interface it implements for its parts: OspreySimulatorElement.cpp
// (OspreyPESimulator), OspreySimulatorMemory.cpp (OspreyMemorySimulator),
// OspreySimulatorPlacement.cpp (PlacementSimulator).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Core/BasicHistogram.h"
#include "Core/ListStat.h"
#include "Core/VisTool.h"
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/OspreyMemorySimulator.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Detailed/Element/OspreyPESimulator.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/Osprey/SubstrateMesh.h"
#include "Trellis/Placement/PlacementSimulator.h"
#include "Util/Types.h"

class OspreyFineStats;
class OspreySubstrate;
class OspreyInterconnect;
class OspreyClusterOptions;
class OspreyNetworkSwitchOptions;
class OspreyPlacementStrategy;

class OspreySimulator : public SimpleSimulator,
                        public OspreyPESimulator,
                        public OspreyMemorySimulator,
                        public PlacementSimulator,
                        public CoherenceMesh {
 public:
  typedef BasicHistogram<uint64_t, TwoResolutionBuckets> LatencyHistogram;

  // One coherence mode, a row of the table in OspreySimulatorCoherence.cpp:
  // a new mode is one row there. Each entry may be null (nothing to build).
  struct CoherenceModeRow {
    const char* name;  // the value of -sim/coherenceMode
    // Sets coherenceStats, then coherenceOptions (children of the simulator),
    // at Initialize.
    void (*makeStatsAndOptions)(OspreySimulator& sim);
    // The controller, before any store buffer; BuildSubstrate then gives it
    // the simulator, options, statistics and interconnect.
    AbstractCoherence::Controller* (*makeController)(OspreySimulator& sim);
    // The coherence state of one store buffer, named name; BuildSubstrate
    // then gives it the store buffer, interconnect, options and statistics.
    AbstractCoherence::StoreBufferState* (*makeState)(OspreySimulator& sim, OspreyStoreBuffer* storeBuffer,
                                                      const std::string& name);
    // After every store buffer and its state is built: links between states.
    void (*linkStates)(OspreySimulator& sim);
  };

  // The number of per-class message counters.
  static constexpr unsigned kMessageCounterCount = 54;
  // The class id each per-class message counter counts, in counter order.
  static const uint8_t messageCounterClassIds[kMessageCounterCount];
  // The name of each per-class message counter, in counter order.
  static const char* const messageCounterNames[kMessageCounterCount];

  OspreySimulator(OptionSet& options, const std::string& name);
  ~OspreySimulator() override;

  // ---- SimpleSimulator --------------------------------------------------------
  void Compute() override;
  void SetupApplications() override;
  void AddApplication(Application* application) override;
  void BuildStoreBuffer(Application* application) override;
  void ResetStoreBuffers() override;
  void CleanUpStrayValues() override;
  void KickInTheHead() override;
  StopStatus TimeToStop() override;
  void InjectMessage(TrellisMessageConstRef m) override;
  void InjectValue(TrellisValue::ConstRef v, Instruction* inst, Instruction::InputType input) override;
  // The form by address is not used in osprey: an assertion failure.
  void InjectValue(TrellisValue::ConstRef v, const InputAddress& address);
  void EveryCycle() override;
  void RecordAlphaModeMemoryAccess(uint64_t address) override;
  bool Initialize() override;
  void BuildComponents() override;
  void OpenOutputFiles() override;
  bool CheckForCompletion() override;
  TrellisMessageRef NewMessage(TrellisValue::ConstRef value, const OutputAddress& src, const InputAddress& dst,
                               InstructionState* srcInstruction) override;
  InstructionState* NewInstructionState(Instruction* inst, long instanceNumber) override;
  void Finish() override;
  // A result of a dataflow function for the Alpha code. The Alpha code goes
  // on only once the memory interface has released every request of the
  // waves before the result's wave (their stores are then in the memory
  // image): until then the result waits, in arrival order.
  void CatchFluxionOutput(const InstructionState* sink, TrellisDataValue::ConstRef v) override;

  // ---- The machine ------------------------------------------------------------------
  void BuildSubstrate();
  void SetupPlacementStrategy();
  // Prepares a buffered message for another send attempt: the interconnect
  // stamps its locations again and makes both ends resident.
  void ResetMessageForSend(const TrellisMessageConstRef& message) override;
  // Called once by the component that finally receives a message: its
  // latency statistics.
  void RecordMessageDelivery(const TrellisMessageConstRef& message, Component* receiver) override;
  void WriteVisualizationLog();

  OspreySubstrate* GetSubstrate() const;

  // ---- CoherenceMesh: the grid's size from the options (known before the
  // substrate is built), the rest from the substrate once built.
  uint32_t Columns() const override { return substrateColumns; }
  uint32_t Rows() const override { return substrateRows; }
  Location ClusterToElement(const Location& cluster) const override;
  Location ElementToCluster(const Location& element) const override;
  InputPort* L2Input(const Location& cluster) const override;
  OspreyInterconnect* GetInterconnect() const;

  // ---- OspreyPESimulator ---------------------------------------------------------------
  bool MagicDataRouting() const override { return magicDataRouting; }
  void RecordTrellisOutcome(TrellisOutcome outcome) override;
  void RecordOpenStoreBuffer() override { openStoreBuffers++; }
  void MagicMemoryReceive(const TrellisMessageConstRef& message, const Location& from) override;
  OspreyProcessingElement* UncachedElement() override;
  Component* ClusterOf(OspreyProcessingElement* element) override;
  void RecordExecutionConflict(OspreyProcessingElement* element) override;
  void CountDomainInstructionExecuted(OspreyProcessingElement* element) override;

  // ---- OspreyMemorySimulator --------------------------------------------------------
  SimpleSimulator* MemoryBaseSimulator() override { return this; }
  bool MagicMemoryRouting() const override { return magicMemoryRouting; }
  void MagicDeliver(AbstractProcessingElement* element, const TrellisMessageConstRef& message) override;
  uint32_t BoundStoreBuffers() const override { return boundStoreBuffers; }
  uint64_t& OpenStoreBuffers() override { return openStoreBuffers; }
  OspreyStoreBuffer* StoreBufferOfElement(const Location& elementLocation) override;

  // ---- PlacementSimulator -------------------------------------------------------------
  SimpleSimulator* PlacementBase() override { return this; }
  PlacementGeometry PlacementGrid() const override;
  uint32_t VirtualInstructions() const override;
  uint32_t VirtualInstructionSlices() const override;
  std::string LayoutInputFileName() const override { return layoutInputFileName; }
  std::string LayoutOutputFileName() const override { return layoutOutputFileName; }
  VisTool* PlacementVis() override { return &vis; }
  AnnealSettings AnnealerSettings() const override {
    return AnnealSettings{annealStartTemp,        annealItersPerTemp,         annealChangeType,
                          annealCoolingSchedule,  annealAcceptanceDisposition, annealGuidedInstrSelection,
                          annealReportFileName,   annealReportStyle};
  }

  // ---- Members (public: the machine's parts read them) ------------------------------
  uint64_t maxQueueSize;
  std::string dynamicPlacementStrategy;
  std::string coherenceType;
  std::string instLoaderType;
  std::string ILSAccessorType;
  bool magicDataRouting;
  bool magicMemoryRouting;
  bool useAnnealer;
  int32_t annealStartTemp;
  int32_t annealItersPerTemp;
  std::string annealChangeType;
  std::string annealCoolingSchedule;
  std::string annealAcceptanceDisposition;
  bool annealGuidedInstrSelection;
  std::string annealReportFileName;
  std::string annealReportStyle;
  std::string layoutInputFileName;
  std::string layoutOutputFileName;
  uint32_t substrateRows;
  uint32_t substrateColumns;
  uint32_t clusterColumns;
  uint32_t clusterRows;
  uint32_t domainRows;
  uint32_t domainColumns;
  bool doBoundStoreBuffers;
  uint32_t boundStoreBuffers;
  bool trackOldMessages;
  // The protocol's option and statistics components ("coherence"), null in
  // mode "none".
  AbstractCoherence::Options* coherenceOptions;
  AbstractCoherence::Stats* coherenceStats;
  // The built substrate as the protocols' view of the mesh.
  std::unique_ptr<SubstrateMesh> substrateMesh;
  // The shared option components.
  OspreyProcessingElement::Options* processingElementOptions;
  OspreyDomain::OspreyDomainOptions* domainOptions;
  OspreyClusterOptions* clusterOptions;
  OspreyNetworkSwitchOptions* switchOptions;
  OspreyStoreBuffer::Options* storeBufferOptions;
  OspreyPlacementStrategy* placementStrategy;
  LatencyHistogram messageLatency;
  float messageLatencyMean;
  Counter messageLatencyMedian;
  Counter messageLatencyMax;
  LatencyHistogram messageLatencyPerHop;
  float messageLatencyPerHopMean;
  Counter messageLatencyPerHopMedian;
  Counter messageLatencyPerHopMax;
  LatencyHistogram dataMessageLatency;
  float dataMessageLatencyMean;
  Counter dataMessageLatencyMedian;
  Counter dataMessageLatencyMax;
  LatencyHistogram memoryMessageLatency;
  float memoryMessageLatencyMean;
  Counter memoryMessageLatencyMedian;
  Counter memoryMessageLatencyMax;
  ListStat<std::string, '\n'> oldMessages;
  uint64_t capacityTrellisMisses;
  uint64_t compulsoryTrellisMisses;
  uint64_t trellisMisses;
  uint64_t trellisHits;
  float trellisMissRate;
  uint64_t totalMessages;
  uint64_t valueMessages;
  uint64_t memoryRequestMessages;
  uint64_t coherenceMessages;
  uint64_t otherMessages;
  bool detailedMessageStats;
  uint64_t messageCounters[kMessageCounterCount];
  OspreyFineStats* fineStats;
  uint64_t openStoreBuffers;
  // The live-lock watch: consecutive cycles at whose end the total of
  // completed instructions stood where it stood at the end of the cycle
  // before (sortOfLiveLockTotal).
  uint64_t sortOfLiveLock;
  uint64_t sortOfLiveLockTotal;
  VisTool vis;
  Cycle visualizerChunkPeriod;
  Cycle visualizerChunkCycles;
  Cycle visualizerChunkGranularity;
  bool doTraceMessages;
  bool traceMessages;
  uint64_t visualizerLastInstructionsExecuted;

  // The coherence controller of the machine, null in mode "none".
  AbstractCoherence::Controller* coherenceController;

  // The shortest window of the live-lock watch: 23 status periods of the
  // default length, in cycles, whatever the period of the status line. The
  // window is the longer of this and noProgressThreshhold.
  static constexpr uint64_t kLiveLockPeriods = 23;
  static constexpr uint64_t kDefaultStatPeriod = 10000;
  static constexpr uint64_t kLiveLockLeastWindow = kLiveLockPeriods * kDefaultStatPeriod;
  uint64_t LiveLockWindow() const;
  // Latency above which a delivered message is kept in oldMessages.
  static constexpr Cycle kOldMessageLatency = 1000;

 private:
  // The per-class counters a value of class id c raises, worked out on the
  // first message of that class: bit k set raises counter k.
  struct CounterMask {
    bool known = false;
    uint64_t bits = 0;
  };
  const CounterMask& MaskFor(const TrellisValue& value);

  // The steps that touch the machine's parts (OspreySimulator.cpp,
  // OspreySimulatorCoherence.cpp, OspreySimulatorGrid.cpp and
  // OspreySimulatorPlacement.cpp).
  void CreateFineStats();
  void CollectFineStats();
  // Finds the row of -sim/coherenceMode (exact, case-sensitive; any other
  // name ends the run) and makes its statistics and options.
  void ChooseCoherenceMode();
  void CreateSharedOptions();
  // Once the grid's geometry is known and checked, before any of its parts
  // is built: refuses, naming the option, a count of parts per element,
  // domain, switch or store buffer whose total over the grid passes the
  // machine's bounds (Core/OptionLimits.h).
  void RequireMachineFitsHost() const;
  // The interconnect stamps the message's locations and send cycle.
  void PrepareForDelivery(const TrellisMessageConstRef& m);
  void RunPlacementPeriod();
  void BuildUncached();
  // One sample of the visualisation log (its counters are cleared even
  // when no trace file is open).
  void WriteVisualizationSample(Cycle cycle);

  struct DeferredOutput {
    const InstructionState* sink;
    TrellisDataValue::ConstRef value;
  };
  bool MemorySettledFor(const TrellisValue& v) const;
  void ReleaseDeferredOutputs();

  const CoherenceModeRow* coherenceMode;
  std::deque<DeferredOutput> deferredOutputs;
  CounterMask counterMasks[128];
};

// The activity byte of a ratio (a share of one event per cycle): 255 times
// the ratio, truncated toward zero, saturated at 0 and 255.
uint8_t OspreyActivityByte(double ratio);
