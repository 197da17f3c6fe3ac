// The definitions of OspreyProcessingElement.h. osprey's processing element.
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"

#include <algorithm>
#include <string>

#include "Core/CommandLineOption.h"
#include "Core/Domain.h"
#include "Core/OptionLimits.h"
#include "Trellis/Dataflow/DataflowSimulator.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyPESimulator.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Util/Assert.h"
#include "Util/SeededTwister.h"
#include "Util/SimOutput.h"

namespace {
// The near-future ring of both scheduled queues.
constexpr int32_t kNearFuture = 16;
}  // namespace

// ---- Options ----------------------------------------------------------------------

OspreyProcessingElement::Options::Options(Component* parent)
    : Component(parent, "PE"),
      actualInputsPerCycle(TwoResolutionBuckets::Standard()),
      distinctInstructionInputsPerCycle(TwoResolutionBuckets::Standard()),
      inputQueueLength(TwoResolutionBuckets::Standard()),
      valuesWaitingAtInstruction(TwoResolutionBuckets::Standard()),
      instructionFanout(TwoResolutionBuckets::Standard()),
      instructionFanin(TwoResolutionBuckets::Standard()),
      fireQueueLength(TwoResolutionBuckets::Standard()),
      outputQueueLength(TwoResolutionBuckets::Standard()),
      outputPortsInUseCount(TwoResolutionBuckets::Standard()),
      queueHashDistribution(LinearBuckets<uint32_t>(10, 500)),
      argumentArrivalInterval(TwoResolutionBuckets::Standard()),
      inputPortOptions(nullptr) {
  // Every element passes this child to its three input ports.
  inputPortOptions = MakeChild<InputPortOptions>(this, "queueInputs");

  // Each element builds queueLength matching lines and outputPortCount
  // ports (at most 1024 each, and at most 2^21 of each over the machine).
  AddOption(&queueLength, "queueLength", 8u)
      .AtMost(OptionLimits::kMaxPartsPerOwner, "at most 1024 lines are built per element")
      .PerMachine(OptionLimits::MachinePart::kProcessingElements, "matching lines",
                  OptionLimits::kMaxElementPartsPerMachine);
  // queueAssoc has no limit of its own; it is checked against queueLength below, once both have
  // been read.
  AddOption(&queueAssoc, "queueAssoc", 1u);
  // Per-cycle limits and a queue length: at most 2^20 (the inputs at least 1).
  AddOption(&executePerCycle, "executePerCycle", 1u)
      .AtMost(OptionLimits::kMaxPerCycleOrQueue, "at most 1048576 fire per cycle");
  AddOption(&virtualInstructions, "virtualInstructions", 8u);
  AddOption(&virtualInstructionSlices, "virtualInstructionSlices", 1u);
  AddOption(&queueOverflowMethod, "queueOverflowMethod", std::string("trivial"));
  // The option's key is outputQueueLength while its member is maxOutputQueueLength, which leaves
  // the name outputQueueLength to the statistic registered below.
  AddOption(&maxOutputQueueLength, "outputQueueLength", "", 8u)
      .AtMost(OptionLimits::kMaxPerCycleOrQueue, "at most 1048576 are queued");
  AddOption(&outputPortCount, "outputPortCount", 2u)
      .AtMost(OptionLimits::kMaxPartsPerOwner, "at most 1024 ports are built per element")
      .PerMachine(OptionLimits::MachinePart::kProcessingElements, "output ports",
                  OptionLimits::kMaxElementPartsPerMachine);
  AddOption(&inputsPerQueuePerCycle, "inputsPerQueuePerCycle", 1u).Count(OptionLimits::kMaxPerCycleOrQueue);
  AddOption(&totalInputsPerCycle, "totalInputsPerCycle", 1000u);
  AddOption(&useSchedulePriority, "useSchedulePriority", false);
  AddOption(&trackQueueMissRate, "trackQueueMissRate", false);
  // The hash takes each shift modulo 32, so a shift of 33 acts as 1.
  AddOption(&threadShift, "threadShift", 0u);
  AddOption(&instShift, "instShift", 0u);
  AddOption(&waveShift, "waveShift", 0u);
  // The masks default to 0, which sends every key to set 0. With instMask 15, the other masks 0
  // and all shifts 0, instance number 13 in a table of 4 sets goes to set 13 % 4 = 1.
  AddOption(&threadMask, "threadMask", 0u);
  AddOption(&instMask, "instMask", 0u);
  AddOption(&waveMask, "waveMask", 0u);
  // addTrellisMissDelay defaults to on and addMatchTableMissDelay to off, so with the defaults the
  // combined bound below is not checked.
  AddOption(&addTrellisMissDelay, "addTrellisMissDelay", true);
  AddOption(&trellisMissDelay, "trellisMissDelay", 32u);
  AddOption(&magicDataDelay, "magicDataDelay", 0u);
  AddOption(&addMatchTableMissDelay, "addMatchTableMissDelay", false);
  AddOption(&queueFetchDelay, "queueFetchDelay", 10u);
  // Each delay is scheduled, and an invocation that misses in both the
  // instruction store and the matching table waits for their sum.
  OptionLimits::RequireScheduleDelay(this, "trellisMissDelay", trellisMissDelay);
  OptionLimits::RequireScheduleDelay(this, "queueFetchDelay", queueFetchDelay);
  OptionLimits::RequireScheduleDelay(this, "magicDataDelay", magicDataDelay);
  // When both penalties are added, their sum must stay a schedulable delay, so queueFetchDelay is
  // bounded by kMaxScheduleDelay minus trellisMissDelay; with the default of 32, that bound is
  // kMaxScheduleDelay - 32.
  if (addTrellisMissDelay && addMatchTableMissDelay)
    OptionLimits::RequireAtMost(this, "queueFetchDelay", queueFetchDelay,
                                OptionLimits::kMaxScheduleDelay - trellisMissDelay,
                                "with " + OptionLimits::Key(this, "trellisMissDelay") +
                                    " added, a delay must be below 2147483648 cycles");

  // Every element's table is built from these two; a table without a
  // complete set would take its set index modulo 0.
  if (queueAssoc == 0 || queueLength < queueAssoc)
    SIM_CRASH("The matching table of -sim/PE/queueLength %u lines in sets of -sim/PE/queueAssoc %u ways has no "
              "set: queueAssoc must be at least 1 and queueLength at least queueAssoc\n",
              queueLength, queueAssoc);

  // Registered after the option checks; the mean, median, max and miss-rate fields get values only
  // from Compute.
  AddStat(&queueHashDistribution, "queueHashDistribution");
  AddStat(&distinctInstructionInputsPerCycle, "distinctInstructionInputsPerCycle");
  AddStat(&actualInputsPerCycle, "actualInputsPerCycle");
  AddStat(&matchTableDelayed, "matchTableDelayed");
  AddStat(&trellisMissDelayed, "trellisMissDelayed");
  AddStat(&fireQueueLength, "fireQueueLength");
  AddStat(&meanFireQueueLength, "meanFireQueueLength");
  AddStat(&medianFireQueueLength, "medianFireQueueLength");
  AddStat(&outputQueueLength, "outputQueueLength");
  AddStat(&meanOutputQueueLength, "meanOutputQueueLength");
  AddStat(&medianOutputQueueLength, "medianOutputQueueLength");
  AddStat(&outputPortsInUseCount, "outputPortsInUseCount");
  AddStat(&meanOutputPortsInUseCount, "meanOutputPortsInUseCount");
  AddStat(&medianOutputPortsInUseCount, "medianOutputPortsInUseCount");
  AddStat(&inputQueueLength, "inputQueueLength");
  AddStat(&meanInputQueueLength, "meanInputQueueLength");
  AddStat(&medianInputQueueLength, "medianInputQueueLength");
  AddStat(&valuesWaitingAtInstruction, "valuesWaitingAtInstruction");
  AddStat(&meanValuesWaitingAtInstruction, "meanValuesWaitingAtInstruction");
  AddStat(&medianValuesWaitingAtInstruction, "medianValuesWaitingAtInstruction");
  AddStat(&instructionFanout, "instructionFanout");
  AddStat(&meanInstructionFanout, "meanInstructionFanout");
  AddStat(&medianInstructionFanout, "medianInstructionFanout");
  AddStat(&instructionFanin, "instructionFanin");
  AddStat(&meanInstructionFanin, "meanInstructionFanin");
  AddStat(&medianInstructionFanin, "medianInstructionFanin");
  AddStat(&outputsProduced, "outputsProduced");
  AddStat(&outputsRemoved, "outputsRemoved");
  AddStat(&outputsBuffered, "outputsBuffered");
  AddStat(&outputsDebuffered, "outputsDebuffered");
  AddStat(&outputsSent, "outputsSent");
  AddStat(&messagesProduced, "messagesProduced");
  AddStat(&messagesToSelf, "messagesToSelf");
  AddStat(&queueHits, "queueHits");
  AddStat(&queueMisses, "queueMisses");
  AddStat(&queueMissRate, "queueMissRate");
  AddStat(&argumentArrivalInterval, "argumentArrivalInterval");
  AddStat(&meanArgumentArrivalInterval, "meanArgumentArrivalInterval");
  AddStat(&medianArgumentArrivalInterval, "medianArgumentArrivalInterval");
  AddStat(&maxArgumentArrivalInterval, "maxArgumentArrivalInterval");
  AddStat(&emptyFireQueueFires, "emptyFireQueueFires");
  AddStat(&aluConflicts, "aluConflicts");

  // The one generator of every matching table's victims, in the machine's
  // fixed starting state; built once per run, before any element.
  SeededTwister::Set(Quill::GeneralCacheRandomEviction::rng);
}

OspreyProcessingElement::Options::~Options() {}

void OspreyProcessingElement::Options::Compute() {
  // Each derived figure copies its histogram's summary at the time of the call, so a later call
  // after more samples refreshes them.
  meanInputQueueLength = inputQueueLength.Mean();
  medianInputQueueLength = inputQueueLength.Median();
  meanOutputQueueLength = outputQueueLength.Mean();
  medianOutputQueueLength = outputQueueLength.Median();
  meanOutputPortsInUseCount = outputPortsInUseCount.Mean();
  medianOutputPortsInUseCount = outputPortsInUseCount.Median();
  meanFireQueueLength = fireQueueLength.Mean();
  medianFireQueueLength = fireQueueLength.Median();
  meanInstructionFanout = instructionFanout.Mean();
  medianInstructionFanout = instructionFanout.Median();
  meanInstructionFanin = instructionFanin.Mean();
  medianInstructionFanin = instructionFanin.Median();
  meanValuesWaitingAtInstruction = valuesWaitingAtInstruction.Mean();
  medianValuesWaitingAtInstruction = valuesWaitingAtInstruction.Median();
  meanArgumentArrivalInterval = argumentArrivalInterval.Mean();
  // The histogram's median and maximum are narrowed to the 32-bit statistic fields.
  medianArgumentArrivalInterval = static_cast<uint32_t>(argumentArrivalInterval.Median());
  maxArgumentArrivalInterval = static_cast<uint32_t>(argumentArrivalInterval.Max());
  // The added 1.0 keeps the rate defined when there are no look-ups (it gives 0) at the cost of a
  // slight underestimate: 3 misses and 6 hits give 3 / 10 = 0.3 rather than 1/3.
  queueMissRate = static_cast<float>(static_cast<double>(queueMisses) /
                                     (static_cast<double>(queueMisses) + static_cast<double>(queueHits) + 1.0));
}

// ---- Matching-table key and set index ---------------------------------------------------

void OspreyProcessingElement::MatchingTableIndex::Print(std::ostream& os) const {
  // Scratch string for the tag's text, alive until the whole output expression has run.
  std::string s;
  os << "<id=" << inst << " tag=" << tag.ToString(s) << ">";
}

// ---- The element ----------------------------------------------------------------------------------

OspreyProcessingElement::OspreyProcessingElement(Component* parent, Options* o, const std::string& name)
    : SimpleProcessingElement(parent, name), options(o), outputQueue(), storage(StorageBytes(o)),
      outputPorts(OspreyElementAllocator<PEOutputPort>(&storage)),
      magicDelayQueue(0, kNearFuture, OspreyElementAllocator<MagicDelayQueue::FutureBucket>(&storage)), missMap(),
      theMatchingTableHash(o),
      matchingCache(this, "matchingCache", o->queueLength, o->queueAssoc, Quill::GeneralCacheRandomEviction(),
                    theMatchingTableHash, OspreyElementAllocator<MatchingTableIndex>(&storage)),
      delayBuffer(0, kNearFuture, OspreyElementAllocator<DelayBuffer::FutureBucket>(&storage)), domainLocation(0, 0),
      executeSlots(this, o->executePerCycle, "executeSlots"),
      visInstructionsExecuted(0), domain(nullptr), numberInDomain(0), outputs(),
      input0(this, this, &OspreyProcessingElement::ReceiveMessageCallBack, o->inputsPerQueuePerCycle, "input0",
             o->inputPortOptions),
      input1(this, this, &OspreyProcessingElement::ReceiveMessageCallBack, o->inputsPerQueuePerCycle, "input1",
             o->inputPortOptions),
      input2(this, this, &OspreyProcessingElement::ReceiveMessageCallBack, o->inputsPerQueuePerCycle, "input2",
             o->inputPortOptions),
      networkSwitch(nullptr), castFrom(nullptr), castTo(nullptr), delaySequence(0) {
  // The block from StorageBytes holds exactly outputPortCount ports, so the vector reserves that
  // many once and the emplace_back calls below never reallocate.
  outputPorts.reserve(o->outputPortCount);
  for (uint32_t p = 0; p < o->outputPortCount; ++p) outputPorts.emplace_back(this);
  input0.SetDoScheduleExternally(true);
  input1.SetDoScheduleExternally(true);
  input2.SetDoScheduleExternally(true);
  JoinClass(Trellis::OspreyProcessingElementComponent);
}

OspreyProcessingElement::~OspreyProcessingElement() {}

// One region per user of the block: the ports, queueLength matching-table lines, and the two
// scheduled queues' rings of kNearFuture (16) buckets each. It must match what the constructor
// builds from the same options.
std::size_t OspreyProcessingElement::StorageBytes(const Options* o) {
  return OspreyElementStorage::BytesFor<PEOutputPort>(o->outputPortCount) +
         OspreyElementStorage::BytesFor<MatchingCache::CacheLine>(o->queueLength) +
         OspreyElementStorage::BytesFor<MagicDelayQueue::FutureBucket>(kNearFuture) +
         OspreyElementStorage::BytesFor<DelayBuffer::FutureBucket>(kNearFuture);
}

Cycle OspreyProcessingElement::Now() const { return GetDomain()->CurrentCycle; }

// Remembers which simulator was cast together with the result, so GetSimulator repeats the
// dynamic_cast only after Simulator() changes; both members are mutable because this runs from
// const methods.
OspreyPESimulator* OspreyProcessingElement::CastSimulator() const {
  castFrom = Simulator();
  // Null for a simulator that does not also derive from OspreyPESimulator, and that cached null is
  // what GetSimulator returns until the simulator changes.
  castTo = dynamic_cast<OspreyPESimulator*>(Simulator());
  return castTo;
}

// After the assertion, any n other than 0 and 1 yields input2.
OspreyProcessingElement::PEInputPort* OspreyProcessingElement::GetInput(unsigned n) {
  TRELLIS_ASSERT(n < 3);
  if (n == 0) return &input0;
  if (n == 1) return &input1;
  return &input2;
}

// ---- The instruction store -------------------------------------------------------------------------

void OspreyProcessingElement::AddInstruction(OspreyInstructionState* inst) {
  TRELLIS_ASSERT(inst != __null);
  // IsPlaced is also false while the uncached element holds the instance, so a removed instance
  // can be added again.
  TRELLIS_ASSERT(!inst->IsPlaced());
  inst->AttachToProcessingElement(this);
  // The number is the index push_back is about to give the instance, so FindInstNumber can confirm
  // instructions[number] == instance without searching.
  inst->elementNumber = static_cast<uint32_t>(instructions.size());
  instructions.push_back(inst);
}

void OspreyProcessingElement::RemoveInstruction(OspreyInstructionState* inst) {
  // The instance is detached here and its holder becomes the uncached element, which IsPlaced
  // treats as not placed; GetSimulator must be non-null for this call.
  inst->DetachFromProcessingElement();
  inst->AttachToProcessingElement(GetSimulator()->UncachedElement());
  // A linear search; the assertion below requires the instance to be held here.
  auto it = std::find(instructions.begin(), instructions.end(), static_cast<InstructionState*>(inst));
  const bool foundIt = it != instructions.end();
  // Erasing shifts the later instances down, and the loop renumbers them to match: removing b from
  // [a, b, c, d] gives c number 1 and d number 2.
  TRELLIS_ASSERT(foundIt);
  // The instances behind it move up one place.
  for (auto behind = instructions.erase(it); behind != instructions.end(); ++behind)
    static_cast<OspreyInstructionState*>(*behind)->elementNumber =
        static_cast<uint32_t>(behind - instructions.begin());
}

// Judges by the list itself rather than by elementNumber, so a stale number on the instance does
// not affect the answer.
bool OspreyProcessingElement::InstructionPresent(const OspreyInstructionState* inst) const {
  return std::find(instructions.begin(), instructions.end(), static_cast<const InstructionState*>(inst)) !=
         instructions.end();
}

// ---- The cycle --------------------------------------------------------------------------------------

bool OspreyProcessingElement::DoStartCycle() {
  // The order lets one cycle carry work through: invocations that fire or are released from delay
  // reach the output queue before PrepareToSend loads free ports, and SendMessages offers only
  // what has been loaded.
  SendMagicMessages();
  ProcessIncomingMessages();
  ExecuteInstructions();
  EnqueueDelayedOutputs();
  PrepareToSend();
  SendMessages();
  return true;
}

bool OspreyProcessingElement::DoEndCycle() {
  CleanupOutputBuffers();
  // From here, only a nonempty fire queue or output queue reschedules the element for the next
  // cycle; the delay and magic queues are not checked.
  if (!fireQueue.empty() || !outputQueue.empty()) Schedule(1);
  return true;
}
