// The detailed simulator itself: its options and statistics, its
// initialisation, the messages it makes and counts, the run and its end.
#include "Trellis/Osprey/OspreySimulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Core/CommandLineOption.h"
#include "Core/OptionLimits.h"
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "Trellis/Dataflow/AbstractProcessingElement.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Detailed/Cluster/OspreyClusterOptions.h"
#include "Trellis/Detailed/Element/OspreyFineStats.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Mesh/OspreyNetworkSwitch.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Trellis/Memory/ThreadMemoryInterface.h"
#include "Trellis/Network/OspreyNetworkSwitchOptions.h"
#include "Trellis/Network/SwitchConfigurationOptions.h"
#include "Trellis/Osprey/MachineHeap.h"
#include "Trellis/Osprey/OspreyInterconnect.h"
#include "Trellis/Placement/OspreyPlacementStrategy.h"
#include "Trellis/Profile/Profile.h"
#include "Trellis/SharingCoherence/SharingMessages.h"
#include "Util/Assert.h"
#include "Util/FreeListAllocated.h"
#include "Util/Regression.h"
#include "Util/SimOutput.h"

// The message classes whose live instances the statistics report. The
// sharing protocol's are its own; of the others only the names are needed
// here (no protocol of this program makes them, so their counts stay 0).
using SharingCoherence::ReadSharedRequest;
using SharingCoherence::SelfInvalidationRequest;
using SharingCoherence::CacheLineDemotion;
using SharingCoherence::CacheLineDemotionAck;
using SharingCoherence::InvalidateWrite;
using SharingCoherence::InvalidateWriteAck;
using SharingCoherence::InvalidateReadAck;
using SharingCoherence::InvalidateRead;
using SharingCoherence::SharedGrantAck;
using SharingCoherence::ReadSharedGrant;
// Declared here only so that the tracking macro in the constructor can name these classes.
class CoherenceLoadRequest;
class LoadCacheMiss;
class CoherenceStoreRequest;
class StoreCacheMiss;
class Ack;
class LastAck;
class Invalidate;
class InvalidateSharers;
class CoherenceLoadLine;
class CoherenceEvictLine;
class CoherenceRelease;
class LastRelease;
class ExclusiveMiss;
class SharedMiss;
class InvalidateAndForwardForRead;
class CoherenceForwardChain;
class ReadExclusiveRequest;
class ReadExclusiveGrant;

// Entry i is the class id that MaskFor tests with IsA for counter i. It must stay parallel to
// messageCounterNames, and both tables hold kMessageCounterCount entries.
const uint8_t OspreySimulator::messageCounterClassIds[kMessageCounterCount] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
    28, 29, 30, 31, 32, 34, 39, 42, 43, 44, 45, 46, 47, 48, 50, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// The stat name of each messageCounters slot, registered by the constructor in the same order as
// messageCounterClassIds, so index i names the counter whose class id is
// messageCounterClassIds[i].
const char* const OspreySimulator::messageCounterNames[kMessageCounterCount] = {
    "ValueCount",
    "MemoryRequestCount",
    "LoadRequestCount",
    "StoreDataRequestCount",
    "StoreAddressRequestCount",
    "StoreFullRequestCount",
    "NoopRequestCount",
    "NoopPingRequestCount",
    "WaveAdvanceRequestCount",
    "SwapRequestCount",
    "CompareAndSwapRequestCount",
    "ThreadCreateRequestCount",
    "ThreadDestroyRequestCount",
    "TestAndSetRequestCount",
    "UnorderedLoadRequestCount",
    "UnorderedStoreFullRequestCount",
    "IndirectValueCount",
    "CoherenceValueCount",
    "DirectoryCoherenceValueCount",
    "CoherenceStoreRequestCount",
    "CoherenceLoadRequestCount",
    "LoadCacheMissCount",
    "StoreCacheMissCount",
    "AckCount",
    "LastAckCount",
    "SharedMissCount",
    "LastReleaseCount",
    "ExclusiveMissCount",
    "CoherenceReleaseCount",
    "WriteExclusiveRequestCount",
    "ReadSharedRequestCount",
    "WriteExclusiveGrantCount",
    "InvalidateCount",
    "InvalidateSharersCount",
    "CoherenceLoadLineCount",
    "CoherenceEvictLineCount",
    "SpecialCaseCount",
    "ReadExclusiveRequestCount",
    "ReadExclusiveGrantCount",
    "ReadSharedGrantCount",
    "InvalidateAndForwardCount",
    "GrantAckCount",
    "DummyValueCount",
    "DummyPingValueCount",
    "PlacementRequestCount",
    "PlacementResponseCount",
    "LoadInstructionRequestCount",
    "LoadInstructionResponseCount",
    "UnloadInstructionRequestCount",
    "UnloadInstructionResponseCount",
    "ILSLocationRequestCount",
    "ILSLocationResponseCount",
    "PEDoLoadInstructionRequestCount",
    "PEDoLoadInstructionResponseCount",
};



// ---- Construction ---------------------------------------------------------------------------------

OspreySimulator::OspreySimulator(OptionSet& options, const std::string& name)
    : SimpleSimulator(options, name),
      maxQueueSize(0),
      magicDataRouting(false),
      magicMemoryRouting(false),
      useAnnealer(false),
      annealStartTemp(0),
      annealItersPerTemp(0),
      annealGuidedInstrSelection(false),
      substrateRows(0),
      substrateColumns(0),
      clusterColumns(0),
      clusterRows(0),
      domainRows(0),
      domainColumns(0),
      doBoundStoreBuffers(false),
      boundStoreBuffers(0),
      trackOldMessages(false),
      coherenceOptions(nullptr),
      coherenceStats(nullptr),
      processingElementOptions(nullptr),
      domainOptions(nullptr),
      clusterOptions(nullptr),
      switchOptions(nullptr),
      storeBufferOptions(nullptr),
      placementStrategy(nullptr),
      messageLatency(TwoResolutionBuckets::Standard()),
      messageLatencyPerHop(TwoResolutionBuckets::Standard()),
      dataMessageLatency(TwoResolutionBuckets::Standard()),
      memoryMessageLatency(TwoResolutionBuckets::Standard()),
      detailedMessageStats(false),
      fineStats(nullptr),
      openStoreBuffers(0),
      sortOfLiveLock(0),
      sortOfLiveLockTotal(0),
      vis(this),
      visualizerChunkPeriod(0),
      visualizerChunkCycles(0),
      visualizerChunkGranularity(0),
      doTraceMessages(false),
      traceMessages(false),
      visualizerLastInstructionsExecuted(0),
      coherenceController(nullptr),
      coherenceMode(nullptr) {
  // Runs first in the constructor body, before the counters, fine statistics, options and stats
  // are set up.
  PrepareHeapForTheMachine();
  // The counter array is not in the initialiser list, so every slot is zeroed here before AddStat
  // registers it.
  for (uint64_t& c : messageCounters) c = 0;

  // EveryCycle calls CollectFineStats through fineStats without a null check, so the child must
  // exist from construction on.
  CreateFineStats();

  // Going by RequireMachineFitsHost, rows and cols count clusters: the cluster count is
  // substrateColumns times substrateRows, so the defaults give 8 x 8 = 64 clusters, each of
  // clusterColumns x clusterRows domains.
  AddOption(&substrateRows, "rows", "Rows in the substrate", 8u);
  AddOption(&substrateColumns, "cols", "Columnss in the substrate", 8u);
  AddOption(&domainRows, "domainRows", "Rows in a domain", 2u);
  AddOption(&domainColumns, "domainColumns", "Columns in a domain", 4u);
  AddOption(&clusterRows, "clusterRows", "Rows in a cluster", 2u);
  AddOption(&clusterColumns, "clusterColumns", "Columns in a cluster", 2u);
  AddOption(&dynamicPlacementStrategy, "dynamicPlacement", "dynamic placement stategy", std::string("exp4"));
  AddOption(&useAnnealer, "dynamicPlacement/anneal", "turn on and off layout annealer", false);
  AddOption(&annealStartTemp, "dynamicPlacement/anneal/startTemp", "starting temperature for annealer", 1);
  AddOption(&annealItersPerTemp, "dynamicPlacement/anneal/iterationsPerTemp", "iterations per temperature", 100);
  AddOption(&annealChangeType, "dynamicPlacement/anneal/change",
            "method to propose change: randomSwap, targetedSwap, randomMove, creepMove", std::string("randomSwap"));
  AddOption(&annealCoolingSchedule, "dynamicPlacement/anneal/coolingSchedule", "cooling schedule: decrement, halve",
            std::string("decrement"));
  AddOption(&annealAcceptanceDisposition, "dynamicPlacement/anneal/acceptanceDisposition",
            "acceptance disposition: hillClimb or anneal?", std::string("hillClimb"));
  AddOption(&annealGuidedInstrSelection, "dynamicPlacement/anneal/guidedInstrSelection",
            "probabilistically guide annealer to freq. executed instrs", false);
  AddOption(&annealReportFileName, "dynamicPlacement/anneal/reportFile", "filename for annealing report, if any",
            std::string(""));
  AddOption(&annealReportStyle, "dynamicPlacement/anneal/reportStyle", "brief or verbose annealing report",
            std::string("brief"));
  AddOption(&layoutInputFileName, "dynamicPlacement/inputFile", "file from which to read instruction layout",
            std::string(""));
  AddOption(&layoutOutputFileName, "dynamicPlacement/outputFile", "file to which to write instruction layout",
            std::string(""));
  AddOption(&instLoaderType, "instructionLoader", "Instruction loader", std::string("trivial"));
  AddOption(&coherenceType, "coherenceMode", "What kind of coherence?", std::string("sharing"));
  // This overload and those from doBoundStoreBuffers to detailedMessageStats register an option
  // without a description text.
  AddOption(&ILSAccessorType, "ILSAccessorType", std::string("trivial"));
  AddOption(&visualizerChunkPeriod, "vis/period", "How frequently to record a chunk of visualizer data",
            static_cast<Cycle>(100000));
  AddOption(&visualizerChunkCycles, "vis/chunkSize", "How big are chunks of visualizer data",
            static_cast<Cycle>(10000));
  AddOption(&visualizerChunkGranularity, "vis/granularity", "How frequenty to collect aggragate visualizer data",
            static_cast<Cycle>(100));
  AddOption(&traceMessages, "vis/traceMessages", "Trace individual message traffic?", false);
  // Only read in Initialize, where it decides whether boundStoreBuffers is 4 per cluster or 0.
  AddOption(&doBoundStoreBuffers, "doBoundStoreBuffers", true);
  AddOption(&doWarmCaches, "doWarmCaches", true);
  AddOption(&magicDataRouting, "magicDataRouting", false);
  AddOption(&magicMemoryRouting, "magicMemoryRouting", false);
  AddOption(&trackOldMessages, "trackOldMessages", false);
  AddOption(&detailedMessageStats, "detailedMessageStats", false);

  // Every counter is registered whatever the options say; the counts only grow in NewMessage while
  // detailedMessageStats is on, so otherwise they stay 0.
  for (unsigned i = 0; i < kMessageCounterCount; i++)
    AddStat(&messageCounters[i], messageCounterNames[i]);
  AddStat(&capacityTrellisMisses, "capacityTrellisMisses");
  AddStat(&compulsoryTrellisMisses, "compulsoryTrellisMisses");
  AddStat(&trellisMissRate, "trellisMissRate");
  AddStat(&messageLatency, "messageLatency");
  AddStat(&messageLatencyMean, "messageLatencyMean");
  AddStat(&messageLatencyMedian, "messageLatencyMedian");
  AddStat(&messageLatencyMax, "messageLatencyMax");
  AddStat(&dataMessageLatency, "dataMessageLatency");
  AddStat(&dataMessageLatencyMean, "dataMessageLatencyMean");
  AddStat(&dataMessageLatencyMedian, "dataMessageLatencyMedian");
  AddStat(&dataMessageLatencyMax, "dataMessageLatencyMax");
  AddStat(&memoryMessageLatency, "memoryMessageLatency");
  AddStat(&memoryMessageLatencyMean, "memoryMessageLatencyMean");
  AddStat(&memoryMessageLatencyMedian, "memoryMessageLatencyMedian");
  AddStat(&memoryMessageLatencyMax, "memoryMessageLatencyMax");
  AddStat(&messageLatencyPerHop, "messageLatencyPerHop");
  AddStat(&messageLatencyPerHopMean, "messageLatencyPerHopMean");
  AddStat(&messageLatencyPerHopMedian, "messageLatencyPerHopMedian");
  AddStat(&messageLatencyPerHopMax, "messageLatencyPerHopMax");
  AddStat(&trellisHits, "trellisHits");
  AddStat(&trellisMisses, "trellisMisses");
  AddStat(&openStoreBuffers, "openStoreBuffers");
  AddStat(&totalMessages, "totalMessages");
  AddStat(&valueMessages, "valueMessages");
  AddStat(&memoryRequestMessages, "memoryRequestMessages");
  AddStat(&coherenceMessages, "coherenceMessages");
  AddStat(&otherMessages, "otherMessages");
  AddStat(&AbstractProcessingElement::Fireable::allocated, "AbstractProcessingElement::Fireable::allocated");
// The macro stringises its argument into the stat name: OSPREY_TRACKED(Ack) registers
// AllocationTracker<Ack>::liveInstances under the name "AllocationTracker<Ack>::liveInstances".
#define OSPREY_TRACKED(T) AddStat(&AllocationTracker<T>::liveInstances, "AllocationTracker<" #T ">::liveInstances")
  OSPREY_TRACKED(TrellisCoherenceValue);
  OSPREY_TRACKED(CoherenceLoadRequest);
  OSPREY_TRACKED(LoadCacheMiss);
  OSPREY_TRACKED(CoherenceStoreRequest);
  OSPREY_TRACKED(StoreCacheMiss);
  OSPREY_TRACKED(Ack);
  OSPREY_TRACKED(LastAck);
  OSPREY_TRACKED(WriteExclusiveRequest);
  OSPREY_TRACKED(ReadSharedRequest);
  OSPREY_TRACKED(Invalidate);
  OSPREY_TRACKED(SelfInvalidationRequest);
  OSPREY_TRACKED(CacheLineDemotion);
  OSPREY_TRACKED(CacheLineDemotionAck);
  OSPREY_TRACKED(InvalidateWrite);
  OSPREY_TRACKED(InvalidateWriteAck);
  OSPREY_TRACKED(InvalidateReadAck);
  OSPREY_TRACKED(InvalidateRead);
  OSPREY_TRACKED(InvalidateSharers);
  OSPREY_TRACKED(CoherenceLoadLine);
  OSPREY_TRACKED(CoherenceEvictLine);
  OSPREY_TRACKED(CoherenceRelease);
  OSPREY_TRACKED(LastRelease);
  OSPREY_TRACKED(ExclusiveMiss);
  OSPREY_TRACKED(SharedMiss);
  OSPREY_TRACKED(GrantAck);
  OSPREY_TRACKED(SharedGrantAck);
  OSPREY_TRACKED(InvalidateAndForward);
  OSPREY_TRACKED(InvalidateAndForwardForRead);
  OSPREY_TRACKED(TrellisDummyValue);
  OSPREY_TRACKED(TrellisDummyPingValue);
  OSPREY_TRACKED(CoherenceForwardChain);
  OSPREY_TRACKED(ReadExclusiveRequest);
  OSPREY_TRACKED(WriteExclusiveGrant);
  OSPREY_TRACKED(ReadExclusiveGrant);
  OSPREY_TRACKED(ReadSharedGrant);
  // A nested type works too; the name keeps its qualification, as in
  // "AllocationTracker<AbstractCoherence::MemoryTransaction>::liveInstances".
  OSPREY_TRACKED(AbstractCoherence::MemoryTransaction);
#undef OSPREY_TRACKED
  // This stat carries a description as a third argument, unlike the ones above.
  AddStat(&maxQueueSize, "maxQueueSize", "Max number of inputs in any queue.");

  sortOfLiveLock = 0;
  doTraceMessages = false;

  // The profile the base simulator builds when profiling is on.
  profileFactory = &Profile::NewExecutionProfile;
}

OspreySimulator::~OspreySimulator() {}

// ---- Initialisation ---------------------------------------------------------------------------------

bool OspreySimulator::Initialize() {
  // Computed here rather than in the constructor because the option values are only final by
  // Initialize. The bound is four per cluster: the defaults of 8 x 8 clusters give 4 * 64 = 256,
  // and 0 when doBoundStoreBuffers is off.
  boundStoreBuffers = doBoundStoreBuffers ? 4 * substrateRows * substrateColumns : 0;

  // The visualisation log takes the cycle modulo both every cycle.
  if (visualizerChunkPeriod == 0)
    SIM_CRASH("-%s/vis/period is 0: the visualisation period must be at least 1 cycle", FullName().c_str());
  // A zero value is refused at initialisation rather than left to fail as a modulo by zero in the
  // per-cycle log.
  if (visualizerChunkGranularity == 0)
    SIM_CRASH("-%s/vis/granularity is 0: the visualisation granularity must be at least 1 cycle",
              FullName().c_str());

  // A wave may fire while it is below the thread's last finished wave plus
  // maxOpenWaves: with fewer than 2 the oldest unfinished wave never may.
  OptionLimits::RequireAtLeast(this, "maxOpenWaves", maxOpenWaves, 2,
                               "a wave fires only while it is below the last finished wave plus this bound, so the "
                               "oldest unfinished wave needs at least 2");

  // The coherence mode is chosen before the shared options are built, and both happen before the
  // base Initialize, which runs last and supplies the result.
  ChooseCoherenceMode();
  CreateSharedOptions();

  // These per-run counters are reset on every Initialize, not only at construction.
  periodSizeCounter = 0;
  lastCompletedInstructions = 0;
  visualizerLastInstructionsExecuted = 0;

  return SimpleSimulator::Initialize();
}

// The fine statistics are a child component of the simulator; CollectFineStats forwards to them
// once per cycle from EveryCycle.
void OspreySimulator::CreateFineStats() { fineStats = MakeChild<OspreyFineStats>(this); }

void OspreySimulator::CollectFineStats() { fineStats->Collect(); }

// Builds the option children that every processing element, domain, cluster, switch and store
// buffer of the machine shares, and refuses the zero values that would stall the machine.
void OspreySimulator::CreateSharedOptions() {
  processingElementOptions = MakeChild<OspreyProcessingElement::Options>(this);
  domainOptions = MakeChild<OspreyDomain::OspreyDomainOptions>(this);
  // A machine whose elements fire, queue or send nothing, or whose domain
  // buses carry nothing, waits for ever. The parts themselves take 0 (their
  // tests build such parts), so the machine that runs refuses it here.
  OptionLimits::RequireNonZero(processingElementOptions, "executePerCycle", processingElementOptions->executePerCycle);
  // The limit is checked under the key outputQueueLength, although the field is
  // maxOutputQueueLength.
  OptionLimits::RequireNonZero(processingElementOptions, "outputQueueLength",
                               processingElementOptions->maxOutputQueueLength);
  OptionLimits::RequireNonZero(processingElementOptions, "outputPortCount", processingElementOptions->outputPortCount);
  OptionLimits::RequireNonZero(domainOptions, "peBusWidth", domainOptions->peBusWidth);
  // The cluster and store buffer options are created under the explicit names "cluster" and
  // "storeBuffer"; the others are created without a name argument.
  clusterOptions = MakeChild<OspreyClusterOptions>(this, "cluster");
  switchOptions = MakeChild<OspreyNetworkSwitchOptions>(this);
  storeBufferOptions = MakeChild<OspreyStoreBuffer::Options>(this, "storeBuffer");
}

// Three limits are checked in turn: clusters, then domains, then processing elements. Then the
// per-kind totals and the protocol's own per-store-buffer needs are checked.
void OspreySimulator::RequireMachineFitsHost() const {
  using namespace OptionLimits;
  const OspreySubstrate* grid = GetSubstrate();
  // Each product is widened to 64 bits before multiplying, so large 32-bit row and column counts
  // cannot wrap before the comparison.
  const uint64_t elements = uint64_t(grid->totalColumns) * grid->totalRows;
  const uint64_t domains = uint64_t(grid->DomainGridColumns()) * grid->DomainGridRows();
  const uint64_t clusters = uint64_t(substrateColumns) * substrateRows;
  // Every cluster builds a network switch, a store buffer with its caches
  // and coherence state, and its domains, whatever its shape; every domain
  // its buses and ports: the clusters and the domains are bounded over the
  // machine as the parts they build are. The key is the largest factor of
  // the count refused, the one the user can lower (the first of rows,
  // columns, cluster rows, cluster columns, domain rows and domain columns
  // when several are equal).
  const struct {
    const char* option;
    uint32_t value;
  } factors[] = {{"rows", substrateRows},           {"cols", substrateColumns},
                 {"clusterRows", clusterRows},      {"clusterColumns", clusterColumns},
                 {"domainRows", domainRows},        {"domainColumns", domainColumns}};
  // factorCount limits the search to the options that enter the refused count. Clusters depend on
  // the first 2 factors, domains on the first 4 and elements on all 6, which is why the calls
  // below pass 2, 4 and 6.
  const auto refuse = [&](std::size_t factorCount, const std::string& why) {
    std::size_t largest = 0;
    // Starts at index 1 with a strict greater-than, so a tie keeps the earlier factor. With rows 8
    // and cols 8, refuse(2) names rows; with rows 8 and cols 16 it names cols.
    for (std::size_t i = 1; i < factorCount; ++i)
      if (factors[i].value > factors[largest].value) largest = i;
    Refuse(Key(this, factors[largest].option), factors[largest].value, why);
  };
  // Builds the machine's shape for the refusal text, each count after its option key. The defaults
  // read cols 8 x rows 8 clusters, each of clusterColumns 2 x clusterRows 2 domains of
  // domainColumns 4 x domainRows 2 processing elements.
  const auto shape = [&] {
    return "(" + Key(this, "cols") + " " + std::to_string(substrateColumns) + " x " + Key(this, "rows") + " " +
      std::to_string(substrateRows) + " clusters, each of " + Key(this, "clusterColumns") + " " +
      std::to_string(clusterColumns) + " x " + Key(this, "clusterRows") + " " + std::to_string(clusterRows) +
      " domains of " + Key(this, "domainColumns") + " " + std::to_string(domainColumns) + " x " +
      Key(this, "domainRows") + " " + std::to_string(domainRows) + " processing elements)";
  };
  if (clusters > kMaxClustersPerMachine)
    refuse(2, "the machine's " + std::to_string(clusters) + " clusters " + shape() +
                  " would each build a network switch, a store buffer and its caches; at most " +
                  std::to_string(kMaxClustersPerMachine) +
                  " clusters fit the host: fewer rows or columns");
  if (domains > kMaxDomainsPerMachine)
    refuse(4, "the machine's " + std::to_string(domains) + " domains " + shape() +
                  " would each build its buses and ports and a pair of ports of the network switch; at most " +
                  std::to_string(kMaxDomainsPerMachine) +
                  " domains fit the host: fewer clusters or domains per cluster");
  if (elements > kMaxElementsPerMachine)
    refuse(6, "the machine's " + std::to_string(elements) + " processing elements " + shape() + " are more than " +
                  std::to_string(kMaxElementsPerMachine) + ", the most that fit the host");
  // The totals that the options noted where they are declared, in their
  // order; then what the protocol builds per store buffer beyond them.
  uint64_t counts[kMachinePartKinds] = {};
  // Each cluster has one network switch and one store buffer, so both entries take the cluster
  // count; kinds not set here stay 0.
  counts[unsigned(MachinePart::kProcessingElements)] = elements;
  counts[unsigned(MachinePart::kDomains)] = domains;
  counts[unsigned(MachinePart::kNetworkSwitches)] = clusters;
  counts[unsigned(MachinePart::kStoreBuffers)] = clusters;
  RequireMachineTotals(*this, counts);
  // The protocol's own check is skipped when no coherence options exist.
  if (coherenceOptions != nullptr) coherenceOptions->RequireMachineFits(clusters);
}

// Applications handed in here are ignored.
void OspreySimulator::AddApplication(Application*) {}

// Any call fails the assertion.
void OspreySimulator::KickInTheHead() { TRELLIS_ASSERT(0); }

// ---- Messages ------------------------------------------------------------------------------------------

const OspreySimulator::CounterMask& OspreySimulator::MaskFor(const TrellisValue& value) {
  // Masks are cached in one of 128 slots chosen by the class id's low seven bits, and each is
  // computed on its first use. Bit i is set when the value IsA messageCounterClassIds[i], so
  // kMessageCounterCount must not exceed the 64 bits of the mask.
  CounterMask& mask = counterMasks[value.Class() & 127];
  if (!mask.known) {
    for (unsigned i = 0; i < kMessageCounterCount; i++)
      if (value.IsA(messageCounterClassIds[i])) mask.bits |= uint64_t(1) << i;
    mask.known = true;
  }
  return mask;
}

// Every message the simulator makes or resends passes through here to the interconnect's
// preparation.
void OspreySimulator::PrepareForDelivery(const TrellisMessageConstRef& m) {
  GetInterconnect()->PrepareMessageForDelivery(m);
}

// Makes a message, counts it in the totals and classes, and prepares it for delivery before
// handing it back.
TrellisMessageRef OspreySimulator::NewMessage(TrellisValue::ConstRef value, const OutputAddress& src,
                                              const InputAddress& dst, InstructionState* srcInstruction) {
  // The reference is bound before value is moved into the message, so it reads the object that the
  // message now holds rather than a moved-from handle.
  const TrellisValue& v = *value;
  TrellisMessageRef m = TrellisMessage::Make(std::move(value), src, dst);
  m->srcInstruction = srcInstruction;
  // A message of interest switches debug output on from its creation. RecordMessageDelivery
  // switches it off again after printing the message.
  if (IsMessageIdOfInterest(m->Id())) SimOutput::supressDebugAll = false;

  totalMessages++;
  if (detailedMessageStats) {
    // Visits each set bit: ctzll gives the lowest set bit's index, and bits &= bits - 1 clears it.
    // A mask of 0b1010 increments messageCounters[1], then messageCounters[3].
    for (uint64_t bits = MaskFor(v).bits; bits != 0; bits &= bits - 1)
      messageCounters[__builtin_ctzll(bits)]++;
  }
  // The tests run in this order and only the first match counts, so each message adds to exactly
  // one of the four class totals as well as to totalMessages.
  if (v.IsA(Trellis::Value))
    valueMessages++;
  else if (v.IsA(Trellis::MemoryRequest))
    memoryRequestMessages++;
  else if (v.IsA(Trellis::TrellisCoherenceValue))
    coherenceMessages++;
  else
    otherMessages++;

  // The message is prepared as soon as it is made; a resend prepares it again through
  // ResetMessageForSend.
  PrepareForDelivery(m);
  return m;
}

void OspreySimulator::ResetMessageForSend(const TrellisMessageConstRef& message) { PrepareForDelivery(message); }

// Records one delivery: it checks that the message is counted once, stamps the receive cycle and
// feeds the latency histograms.
void OspreySimulator::RecordMessageDelivery(const TrellisMessageConstRef& message, Component*) {
  const TrellisMessage* m = message.operator->();
  // A message whose latency was already counted fails here, so each message may be recorded only
  // once.
  TRELLIS_ASSERT(!m->metaData.latencyCounted);
  m->metaData.latencyCounted = true;
  m->metaData.receiveCycle = CurrentCycle;
  // The send cycle is the one the interconnect stamped when it prepared the message.
  const Cycle latency = m->metaData.receiveCycle - m->metaData.sendCycle;

  // Prints the message and its flight data, then suppresses debug output again, closing what
  // NewMessage opened.
  if (IsMessageIdOfInterest(m->Id())) {
    SimOutput::ctrace << "MESSAGE OF INTEREST" << std::endl;
    SimOutput::ctrace << m->ToString() << std::endl;
    SimOutput::ctrace << m->FlightDataText() << std::endl;
    SimOutput::ctrace << "END MESSAGE OF INTEREST" << std::endl;
    SimOutput::supressDebugAll = true;
  }

  // The fixed cluster locations, which the interconnect stamps on both ends.
  const Location& s = m->metaData.srcFixedClusterLoc;
  const Location& d = m->metaData.dstFixedClusterLoc;
  // The cluster hops plus one; the quotient rounded down, as the division
  // in doubles and its truncation give it for any latency below 2^53.
  const uint64_t hops = uint64_t(d.row > s.row ? d.row - s.row : s.row - d.row) +
                        uint64_t(d.column > s.column ? d.column - s.column : s.column - d.column) + 1;
  // With the source cluster at column 1, row 2 and the destination at column 3, row 0, hops is 2 +
  // 2 + 1 = 5, and a latency of 12 adds 2 per hop. The added one keeps the divisor at 1 or more
  // within a single cluster.
  messageLatencyPerHop.Increment(latency / hops, 1);
  messageLatency.Increment(latency, 1);
  // A message slower than kOldMessageLatency is kept as text only when trackOldMessages is on.
  if (latency > kOldMessageLatency && trackOldMessages) oldMessages.Append(m->ToString());
  // Only data values go to the data histogram; every other value, memory, coherence and other
  // alike, goes to the memory histogram.
  if (m->value->IsA(Trellis::Value))
    dataMessageLatency.Increment(latency, 1);
  else
    memoryMessageLatency.Increment(latency, 1);
}

// Forwards to the base simulator's injection unchanged.
void OspreySimulator::InjectValue(TrellisValue::ConstRef v, Instruction* inst, Instruction::InputType input) {
  SimpleSimulator::InjectValue(v, inst, input);
}

// Injection by input address alone is not supported here: any call fails the assertion.
void OspreySimulator::InjectValue(TrellisValue::ConstRef, const InputAddress&) { TRELLIS_ASSERT(0); }

// ---- Run control -------------------------------------------------------------------------------------------

void OspreySimulator::EveryCycle() {
  // Deferred results are released first, before this cycle's statistics, placement and
  // visualisation work and before the base cycle.
  if (!deferredOutputs.empty()) ReleaseDeferredOutputs();
  CollectFineStats();
  if (coherenceStats != nullptr) coherenceStats->Collect();
  RunPlacementPeriod();
  WriteVisualizationLog();
  // Counted in cycles: the period of the status line is a display option
  // and decides nothing here.
  if (totalInstructionsExecuted == sortOfLiveLockTotal) {
    // Counts consecutive cycles in which the executed-instruction total has not changed. After 500
    // idle cycles the counter reads 500.
    sortOfLiveLock++;
  } else {
    // Any progress restarts the count and records the new total to compare against.
    sortOfLiveLock = 0;
    sortOfLiveLockTotal = totalInstructionsExecuted;
  }
  // The base cycle runs last.
  SimpleSimulator::EveryCycle();
}

// The window is never shorter than kLiveLockLeastWindow, however small the no-progress threshold
// is set.
uint64_t OspreySimulator::LiveLockWindow() const { return std::max(kLiveLockLeastWindow, noProgressThreshhold); }

SimpleSimulator::StopStatus OspreySimulator::TimeToStop() {
  // Once the idle count reaches the window, the run fails the regression, dumps the components
  // that are still ready and stops as a crash. Otherwise the base simulator decides.
  if (sortOfLiveLock >= LiveLockWindow()) {
    const std::string window = "the longer of " + std::to_string(kLiveLockLeastWindow) + " cycles and " +
                               NoProgressKey() + " " + std::to_string(noProgressThreshhold);
    Regression::Fail("Sort of live lock\n%s\n", WatchStopText("live-lock", sortOfLiveLock, window).c_str());
    DumpReadyComponents();
    return CrashStop;
  }
  return SimpleSimulator::TimeToStop();
}

void OspreySimulator::Compute() {
  // The summary values are taken from the histograms before the base Compute runs.
  messageLatencyMean = messageLatency.Mean();
  messageLatencyMedian = messageLatency.Median();
  messageLatencyMax = messageLatency.Max();
  messageLatencyPerHopMean = messageLatencyPerHop.Mean();
  messageLatencyPerHopMedian = messageLatencyPerHop.Median();
  messageLatencyPerHopMax = messageLatencyPerHop.Max();
  dataMessageLatencyMean = dataMessageLatency.Mean();
  dataMessageLatencyMedian = dataMessageLatency.Median();
  dataMessageLatencyMax = dataMessageLatency.Max();
  memoryMessageLatencyMean = memoryMessageLatency.Mean();
  memoryMessageLatencyMedian = memoryMessageLatency.Median();
  memoryMessageLatencyMax = memoryMessageLatency.Max();
  // The miss rate is worked out in doubles, then narrowed to float: 3 misses and 9 hits give 3 /
  // 12 = 0.25.
  trellisMissRate = static_cast<float>(static_cast<double>(trellisMisses) /
                                       static_cast<double>(trellisMisses + trellisHits));
  SimpleSimulator::Compute();
}

// ---- The end of the run -----------------------------------------------------------------------------------

bool OspreySimulator::CheckForCompletion() {
  // Only the coherence controller's check sets the returned flag. The checks on the switches and
  // store buffers below report through Regression::Fail.
  bool failed = false;
  OspreySubstrate* grid = GetSubstrate();
  if (coherenceController != nullptr && !coherenceController->IsEmpty()) {
    Regression::Fail("coherence controller not finished.");
    failed = true;
  }
  // Visits every cluster position of the substrate, substrateColumns by substrateRows.
  for (uint32_t c = 0; c < substrateColumns; c++) {
    for (uint32_t r = 0; r < substrateRows; r++) {
      const Location at(c, r);
      // The place's text is made only for a report.
      auto where = [&at] { return at.ToString(); };
      OspreyNetworkSwitch* networkSwitch = grid->GetNetworkSwitch(at);
      if (networkSwitch->Occupancy() != 0)
        Regression::Fail("switch @%s occupancy is not zero.", where().c_str());
      // The switch's resident messages are dumped whatever its occupancy.
      networkSwitch->DumpResidentMessages();
      OspreyStoreBuffer* storeBuffer = grid->GetStoreBuffer(at);
      if (!storeBuffer->outboundMessages.empty())
        Regression::Fail("store buffer  @%s outbound queue not empty.", where().c_str());
      if (!storeBuffer->readyTransactions.empty())
        Regression::Fail("store buffer  @%s ready transactions queue not empty.", where().c_str());
      if (storeBuffer->coherence != nullptr && !storeBuffer->coherence->IsEmpty())
        Regression::Fail("coherence  @%s not empty.", where().c_str());
    }
  }
  // Every processing element in the full grid of totalColumns by totalRows dumps the outputs it is
  // still holding.
  for (uint32_t x = 0; x < grid->totalColumns; x++)
    for (uint32_t y = 0; y < grid->totalRows; y++) grid->GetProcessingElement(Location(x, y))->DumpWaitingOutputs();
  // The base check is the left operand, so it always runs; the result is true when it reports true
  // or when failed is set.
  return SimpleSimulator::CheckForCompletion() || failed;
}

void OspreySimulator::Finish() {
  // The placement strategy is finalised, when one exists, before the base Finish.
  if (placementStrategy != nullptr) placementStrategy->Finalize();
  SimpleSimulator::Finish();
}

// The results handed to the Alpha code wait until their thread's memory
// has settled.

bool OspreySimulator::MemorySettledFor(const TrellisValue& v) const {
  // A value whose asid is negative or beyond the application list counts as settled, so nothing
  // waits on it.
  if (v.tag.asid < 0 || static_cast<std::size_t>(v.tag.asid) >= applications.size()) return true;
  const MemoryInterface* memoryInterface = applications[static_cast<std::size_t>(v.tag.asid)]->memoryInterface;
  // A missing memory interface, an unknown thread or a null thread interface also count as
  // settled.
  if (memoryInterface == nullptr) return true;
  auto entry = memoryInterface->threadInterfaces.find(v.tag.thread);
  if (entry == memoryInterface->threadInterfaces.end() || entry->second.isNull()) return true;
  // Settled once the thread's last finished wave is at most one below the value's wave. With
  // lastFinishedWave 4, wave 5 is settled but wave 6 must wait. The signed casts keep the
  // comparison signed.
  return static_cast<int64_t>(entry->second->lastFinishedWave) + 1 >= static_cast<int64_t>(v.tag.wave);
}

void OspreySimulator::CatchFluxionOutput(const InstructionState* sink, TrellisDataValue::ConstRef v) {
  // A result goes straight through only when nothing is waiting. Otherwise it queues behind the
  // earlier results, even if it is settled itself, so results leave in the order they were caught.
  if (deferredOutputs.empty() && MemorySettledFor(*v)) {
    SimpleSimulator::CatchFluxionOutput(sink, v);
    return;
  }
  // A deferred result is held with its sink until ReleaseDeferredOutputs hands it on.
  deferredOutputs.push_back(DeferredOutput{sink, v});
}

void OspreySimulator::ReleaseDeferredOutputs() {
  // With nothing left to run, nothing can settle: the results go on as they are.
  while (!deferredOutputs.empty() && (MemorySettledFor(*deferredOutputs.front().value) || !WorkToDo())) {
    // Copied before pop_front, which destroys the front element.
    DeferredOutput d = deferredOutputs.front();
    deferredOutputs.pop_front();
    SimpleSimulator::CatchFluxionOutput(d.sink, d.value);
  }
}
