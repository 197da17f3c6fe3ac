/*
 * Models one processing element of the dataflow machine, with a shared Options component that
 * holds the settings and statistics of every element built from it. Messages reach an element
 * through three input ports (DoReceive) or directly by magic routing (MagicReceive), and they
 * gather in receivedMessages. Each cycle, ProcessIncomingMessages marks them in a set-associative
 * matching table before the base step runs, invocations wait in a wave-ordered fireQueue, and
 * ExecuteInstructions fires them while execute slots and output room last. A fired invocation
 * keeps its messages grouped on itself, may wait in delayBuffer for miss delays, then joins
 * outputQueue, takes a free output port and sends one group at a time. DoStartCycle fixes the
 * order of these steps.
 */
#include "Trellis/Detailed/OspreyProcessingElement.h"

#include <algorithm>
#include <string>

#include "Core/Domain.h"
#include "Core/OptionLimits.h"
#include "Trellis/Dataflow/DataflowSimulator.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Detailed/OspreyInstructionState.h"
#include "Trellis/Detailed/OspreyPESimulator.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Util/Assert.h"
#include "Util/CommandLineOption.h"
#include "Util/SeededTwister.h"
#include "Util/SimOutput.h"

namespace {
// The near-future ring of both scheduled queues.
constexpr int32_t kNearFuture = 16;

// One bucket layout for every histogram in Options, matching the fine-stats queue histogram.
TwoResolutionBuckets StandardBuckets() { return TwoResolutionBuckets(1, 100, 100, 500); }
}  // namespace

// Live count of element-side fireables: each constructor adds one and each destructor takes one
// away.
uint64_t OspreyProcessingElement::OspreyFireable::allocated = 0;

// ---- Options ----------------------------------------------------------------------

OspreyProcessingElement::Options::Options(Component* parent)
    : Component(parent, "PE"), actualInputsPerCycle(StandardBuckets()),
      distinctInstructionInputsPerCycle(StandardBuckets()), inputQueueLength(StandardBuckets()),
      valuesWaitingAtInstruction(StandardBuckets()), instructionFanout(StandardBuckets()),
      instructionFanin(StandardBuckets()), fireQueueLength(StandardBuckets()), outputQueueLength(StandardBuckets()),
      outputPortsInUseCount(StandardBuckets()), queueHashDistribution(LinearBuckets<uint32_t>(10, 500)),
      argumentArrivalInterval(StandardBuckets()), inputPortOptions(nullptr) {
  // The input ports' own settings live in a child component named queueInputs, which is passed to
  // all three ports of each element built with these Options.
  inputPortOptions = new InputPortOptions(this, "queueInputs");

  // Each option binds a member to a command-line key with its default; queueLength and queueAssoc
  // size each element's matching table, and executePerCycle sizes its execute slots.
  AddOption(CommandLineOption::New(this, &queueLength, "queueLength", "queueLength", 8u));
  AddOption(CommandLineOption::New(this, &queueAssoc, "queueAssoc", "queueAssoc", 1u));
  AddOption(CommandLineOption::New(this, &executePerCycle, "executePerCycle", "executePerCycle", 1u));
  AddOption(CommandLineOption::New(this, &virtualInstructions, "virtualInstructions", "virtualInstructions", 8u));
  AddOption(CommandLineOption::New(this, &virtualInstructionSlices, "virtualInstructionSlices",
                                   "virtualInstructionSlices", 1u));
  AddOption(CommandLineOption::New(this, &queueOverflowMethod, "queueOverflowMethod", "queueOverflowMethod",
                                   std::string("trivial")));
  // This key sets maxOutputQueueLength, the output-queue size at which ExecuteInstructions stops
  // firing; the stat of the same name is a different member.
  AddOption(CommandLineOption::New(this, &maxOutputQueueLength, "outputQueueLength", "", 8u));
  AddOption(CommandLineOption::New(this, &outputPortCount, "outputPortCount", "outputPortCount", 2u));
  AddOption(CommandLineOption::New(this, &inputsPerQueuePerCycle, "inputsPerQueuePerCycle",
                                   "inputsPerQueuePerCycle", 1u));
  AddOption(CommandLineOption::New(this, &totalInputsPerCycle, "totalInputsPerCycle", "totalInputsPerCycle", 1000u));
  AddOption(CommandLineOption::New(this, &useSchedulePriority, "useSchedulePriority", "useSchedulePriority", false));
  AddOption(CommandLineOption::New(this, &trackQueueMissRate, "trackQueueMissRate", "trackQueueMissRate", false));
  AddOption(CommandLineOption::New(this, &threadShift, "threadShift", "threadShift", 0u));
  AddOption(CommandLineOption::New(this, &instShift, "instShift", "instShift", 0u));
  AddOption(CommandLineOption::New(this, &waveShift, "waveShift", "waveShift", 0u));
  AddOption(CommandLineOption::New(this, &threadMask, "threadMask", "threadMask", 0u));
  AddOption(CommandLineOption::New(this, &instMask, "instMask", "instMask", 0u));
  AddOption(CommandLineOption::New(this, &waveMask, "waveMask", "waveMask", 0u));
  // A trellis miss adds trellisMissDelay cycles before a firing's output, except for OP_tc; a
  // matching-table miss adds queueFetchDelay only when addMatchTableMissDelay is set.
  AddOption(CommandLineOption::New(this, &addTrellisMissDelay, "addTrellisMissDelay", "addTrellisMissDelay", true));
  AddOption(CommandLineOption::New(this, &trellisMissDelay, "trellisMissDelay", "trellisMissDelay", 32u));
  AddOption(CommandLineOption::New(this, &magicDataDelay, "magicDataDelay", "magicDataDelay", 0u));
  AddOption(CommandLineOption::New(this, &addMatchTableMissDelay, "addMatchTableMissDelay", "addMatchTableMissDelay",
                                   false));
  AddOption(CommandLineOption::New(this, &queueFetchDelay, "queueFetchDelay", "queueFetchDelay", 10u));
  // Each delay is scheduled, and an invocation that misses in both the
  // instruction store and the matching table waits for their sum.
  OptionLimits::RequireScheduleDelay(this, "trellisMissDelay", trellisMissDelay);
  OptionLimits::RequireScheduleDelay(this, "queueFetchDelay", queueFetchDelay);
  OptionLimits::RequireScheduleDelay(this, "magicDataDelay", magicDataDelay);
  // EnqueueOutput adds both delays when both flags are on, so queueFetchDelay must leave room for
  // trellisMissDelay under the schedule limit; for example, a 32-cycle trellisMissDelay lowers
  // queueFetchDelay's bound by 32.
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

  // Registers each histogram and counter for output; the mean, median and miss-rate members are
  // filled in by Compute.
  AddStat(&queueHashDistribution, "queueHashDistribution", "queueHashDistribution");
  AddStat(&distinctInstructionInputsPerCycle, "distinctInstructionInputsPerCycle",
          "distinctInstructionInputsPerCycle");
  AddStat(&actualInputsPerCycle, "actualInputsPerCycle", "actualInputsPerCycle");
  AddStat(&matchTableDelayed, "matchTableDelayed", "matchTableDelayed");
  AddStat(&trellisMissDelayed, "trellisMissDelayed", "trellisMissDelayed");
  AddStat(&fireQueueLength, "fireQueueLength", "fireQueueLength");
  AddStat(&meanFireQueueLength, "meanFireQueueLength", "meanFireQueueLength");
  AddStat(&medianFireQueueLength, "medianFireQueueLength", "medianFireQueueLength");
  AddStat(&outputQueueLength, "outputQueueLength", "outputQueueLength");
  AddStat(&meanOutputQueueLength, "meanOutputQueueLength", "meanOutputQueueLength");
  AddStat(&medianOutputQueueLength, "medianOutputQueueLength", "medianOutputQueueLength");
  AddStat(&outputPortsInUseCount, "outputPortsInUseCount", "outputPortsInUseCount");
  AddStat(&meanOutputPortsInUseCount, "meanOutputPortsInUseCount", "meanOutputPortsInUseCount");
  AddStat(&medianOutputPortsInUseCount, "medianOutputPortsInUseCount", "medianOutputPortsInUseCount");
  AddStat(&inputQueueLength, "inputQueueLength", "inputQueueLength");
  AddStat(&meanInputQueueLength, "meanInputQueueLength", "meanInputQueueLength");
  AddStat(&medianInputQueueLength, "medianInputQueueLength", "medianInputQueueLength");
  AddStat(&valuesWaitingAtInstruction, "valuesWaitingAtInstruction", "valuesWaitingAtInstruction");
  AddStat(&meanValuesWaitingAtInstruction, "meanValuesWaitingAtInstruction", "meanValuesWaitingAtInstruction");
  AddStat(&medianValuesWaitingAtInstruction, "medianValuesWaitingAtInstruction", "medianValuesWaitingAtInstruction");
  AddStat(&instructionFanout, "instructionFanout", "instructionFanout");
  AddStat(&meanInstructionFanout, "meanInstructionFanout", "meanInstructionFanout");
  AddStat(&medianInstructionFanout, "medianInstructionFanout", "medianInstructionFanout");
  AddStat(&instructionFanin, "instructionFanin", "instructionFanin");
  AddStat(&meanInstructionFanin, "meanInstructionFanin", "meanInstructionFanin");
  AddStat(&medianInstructionFanin, "medianInstructionFanin", "medianInstructionFanin");
  AddStat(&outputsProduced, "outputsProduced", "outputsProduced");
  AddStat(&outputsRemoved, "outputsRemoved", "outputsRemoved");
  AddStat(&outputsBuffered, "outputsBuffered", "outputsBuffered");
  AddStat(&outputsDebuffered, "outputsDebuffered", "outputsDebuffered");
  AddStat(&outputsSent, "outputsSent", "outputsSent");
  AddStat(&messagesProduced, "messagesProduced", "messagesProduced");
  AddStat(&messagesToSelf, "messagesToSelf", "messagesToSelf");
  AddStat(&queueHits, "queueHits", "queueHits");
  AddStat(&queueMisses, "queueMisses", "queueMisses");
  AddStat(&queueMissRate, "queueMissRate", "queueMissRate");
  AddStat(&argumentArrivalInterval, "argumentArrivalInterval", "argumentArrivalInterval");
  AddStat(&meanArgumentArrivalInterval, "meanArgumentArrivalInterval", "meanArgumentArrivalInterval");
  AddStat(&medianArgumentArrivalInterval, "medianArgumentArrivalInterval", "medianArgumentArrivalInterval");
  AddStat(&maxArgumentArrivalInterval, "maxArgumentArrivalInterval", "maxArgumentArrivalInterval");
  AddStat(&emptyFireQueueFires, "emptyFireQueueFires", "emptyFireQueueFires");
  AddStat(&aluConflicts, "aluConflicts", "aluConflicts");

  // The one generator of every matching table's victims, in the machine's
  // fixed starting state; built once per run, before any element.
  SeededTwister::Set(Quill::GeneralCacheRandomEviction::rng);
}

OspreyProcessingElement::Options::~Options() {}

// Derives the summary values from the histograms and counters as they stand at the time of the
// call.
void OspreyProcessingElement::Options::Compute() {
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
  medianArgumentArrivalInterval = static_cast<uint32_t>(argumentArrivalInterval.Median());
  maxArgumentArrivalInterval = static_cast<uint32_t>(argumentArrivalInterval.Max());
  // The 1.0 in the divisor keeps a run with no lookups from dividing by zero and biases the rate
  // slightly low: 3 misses and 6 hits give 3 / 10 = 0.3.
  queueMissRate = static_cast<float>(static_cast<double>(queueMisses) /
                                     (static_cast<double>(queueMisses) + static_cast<double>(queueHits) + 1.0));
}

// ---- Matching-table key and set index ---------------------------------------------------

void OspreyProcessingElement::MatchingTableIndex::Print(std::ostream& os) const {
  // Writes the key as <id=number tag=text>, with the tag rendered into a local string.
  std::string s;
  os << "<id=" << inst << " tag=" << tag.ToString(s) << ">";
}

uint32_t OspreyProcessingElement::MatchingTableHash::operator()(const MatchingTableIndex& index, uint32_t sets) const {
  // Each field is masked, then shifted by its shift taken modulo 32 so that no shift reaches the
  // word width, and the three results are ORed; with the default masks of 0, every key lands in
  // set 0. Example: inst 5 with mask 7, wave 2 with mask 3 shifted by 3, and a thread masked to 0
  // give 5 | 16 = 21, which falls in set 1 of 4 sets.
  const uint32_t i = (index.inst & options->instMask) << (options->instShift % 32);
  const uint32_t w = (static_cast<uint32_t>(index.tag.wave) & options->waveMask) << (options->waveShift % 32);
  const uint32_t t = (static_cast<uint32_t>(index.tag.thread) & options->threadMask) << (options->threadShift % 32);
  return (i | w | t) % sets;
}

// ---- Fireables -------------------------------------------------------------------------------

OspreyProcessingElement::OspreyFireable::OspreyFireable(InstructionState* i, const Instruction::InputSet& in,
                                                        const QueueLocationList& inputLocations, unsigned set,
                                                        const ArrivalInterval& arrivalInfo)
    : Fireable(i, in, inputLocations, set, arrivalInfo), outputMessages(), nextGroup(0), inputTag(0, 0, 0),
      trellisMissDelay(false), matchTableMiss(false) {
  ++allocated;
}

OspreyProcessingElement::OspreyFireable::~OspreyFireable() { --allocated; }

// Counts only the messages still to send, because groups before nextGroup have already been loaded
// onto an output port by PrepareToSend.
std::size_t OspreyProcessingElement::OspreyFireable::MessagesLeft() const {
  std::size_t n = 0;
  for (std::size_t g = nextGroup; g < outputMessages.size(); ++g) n += outputMessages[g].size();
  return n;
}

void OspreyProcessingElement::OspreyFireable::EraseFirstGroup() {
  // The emptied group keeps its slot so the indices of later groups hold; nextGroup then names the
  // next group to load.
  TRELLIS_ASSERT(nextGroup < outputMessages.size());
  outputMessages[nextGroup].clear();
  ++nextGroup;
}

void OspreyProcessingElement::OspreyFireable::AddMessage(const TrellisMessageConstRef& m) {
  // Messages from the same output share a group, searched from nextGroup on; here a new group
  // starts with fresh storage, and no spare vectors are reused.
  for (std::size_t g = nextGroup; g < outputMessages.size(); ++g) {
    Group& group = outputMessages[g];
    if (!group.empty() && group.front()->src.outputNumber == m->src.outputNumber) {
      group.push_back(m);
      return;
    }
  }
  // The storage is sized once from the instruction's outputs and their
  // consumers, so a firing's groups are not regrown message by message.
  const Instruction* code = inst->inst;
  if (outputMessages.empty()) outputMessages.reserve(code->outputs.size());
  outputMessages.emplace_back();
  Group& group = outputMessages.back();
  const unsigned output = m->src.outputNumber;
  if (output < code->outputs.size()) group.reserve(code->outputs[output].consumers.size());
  group.push_back(m);
}

// ---- The element ----------------------------------------------------------------------------------

OspreyProcessingElement::OspreyProcessingElement(Component* parent, Options* o, const std::string& name)
    : SimpleProcessingElement(parent, name), options(o), outputQueue(), outputPorts(),
      magicDelayQueue(0, kNearFuture), missMap(), theMatchingTableHash(o),
      matchingCache(this, "matchingCache", o->queueLength, o->queueAssoc, Quill::GeneralCacheRandomEviction(),
                    theMatchingTableHash),
      delayBuffer(0, kNearFuture), domainLocation(0, 0), executeSlots(this, o->executePerCycle, "executeSlots"),
      visInstructionsExecuted(0), domain(nullptr), outputs(),
      input0(this, this, &OspreyProcessingElement::ReceiveMessageCallBack, o->inputsPerQueuePerCycle, "input0",
             o->inputPortOptions),
      input1(this, this, &OspreyProcessingElement::ReceiveMessageCallBack, o->inputsPerQueuePerCycle, "input1",
             o->inputPortOptions),
      input2(this, this, &OspreyProcessingElement::ReceiveMessageCallBack, o->inputsPerQueuePerCycle, "input2",
             o->inputPortOptions),
      networkSwitch(nullptr), castFrom(nullptr), castTo(nullptr), delaySequence(0) {
  // One port for each count in outputPortCount, each a copy of a port built for this element.
  outputPorts.assign(o->outputPortCount, PEOutputPort(this));
  // The ports do not schedule the element themselves; DoReceive schedules it for the next cycle
  // when something has arrived.
  input0.SetDoScheduleExternally(true);
  input1.SetDoScheduleExternally(true);
  input2.SetDoScheduleExternally(true);
  // distinctScratch holds the distinct instances seen in one ProcessIncomingMessages pass; the
  // reserve only presizes it.
  distinctScratch.reserve(10);
  // Joining the class makes IsA(OspreyProcessingElementComponent) true, which HolderOf and
  // EnqueueOutputMessage assert before they cast.
  JoinClass(Trellis::OspreyProcessingElementComponent);
}

OspreyProcessingElement::~OspreyProcessingElement() {}

Cycle OspreyProcessingElement::Now() const { return GetDomain()->CurrentCycle; }

OspreyPESimulator* OspreyProcessingElement::GetSimulator() const {
  // The dynamic_cast is redone only when Simulator() returns a different object; castTo is null if
  // that simulator is not an OspreyPESimulator.
  const DataflowSimulator* s = Simulator();
  if (s != castFrom) {
    castFrom = s;
    castTo = dynamic_cast<OspreyPESimulator*>(Simulator());
  }
  return castTo;
}

OspreyProcessingElement::PEInputPort* OspreyProcessingElement::GetInput(unsigned n) {
  // Ports are numbered 0 to 2; any other number fails the assert.
  TRELLIS_ASSERT(n < 3);
  if (n == 0) return &input0;
  if (n == 1) return &input1;
  return &input2;
}

// ---- Receiving -------------------------------------------------------------------------------------

void OspreyProcessingElement::ReceiveMessageCallBack(InputPort* /*port*/, const MessageConstRef& message) {
  // The virtual entry: the uncached element bounces what reaches its ports.
  ReceiveMessage(message);
}

bool OspreyProcessingElement::DoReceive(MessageVector* pending) {
  // Every pending message must unwrap to a TrellisMessage or the downcast aborts; a message that
  // is not buffered only draws a warning and is still accepted.
  OspreyPESimulator* sim = GetSimulator();
  for (const MessageConstRef& delivered : *pending) {
    TrellisMessageConstRef m = UnwrapMessageSafely(delivered).downcast_or_abort<const TrellisMessage>();
    if (!delivered->isBuffered()) {
      std::string name = FullName();
      std::string text;
      m->ToString(text);
      SimOutput::_Warn(false, __FILE__, __LINE__, "PE %s GOT UNBUFFERED %s\n", name.c_str(), text.c_str());
    }
    RecordRecievedAsFlightData(m);
    AcceptMessage(delivered);
    sim->RecordMessageDelivery(m, this);
    // Queued messages wait for the next cycle, which the Schedule(1) below books, where
    // DoStartCycle hands them to ProcessIncomingMessages.
    receivedMessages.push_back(m);
  }
  if (!pending->empty()) Schedule(1);
  return true;
}

void OspreyProcessingElement::MagicReceive(const TrellisMessageConstRef& m) {
  // Magic deliveries skip the input ports and AcceptMessage, but they are recorded and queued like
  // port arrivals and likewise wake the element on the next cycle.
  Schedule(1);
  RecordRecievedAsFlightData(m);
  GetSimulator()->RecordMessageDelivery(m, this);
  receivedMessages.push_back(m);
}

bool OspreyProcessingElement::FindInstNumber(const InstructionState* instance, uint32_t& number) const {
  // An instance's matching-table number is its position in instructions; a missing instance yields
  // false, with number set to 0.
  for (std::size_t k = 0; k < instructions.size(); ++k)
    if (instructions[k] == instance) {
      number = static_cast<uint32_t>(k);
      return true;
    }
  number = 0;
  return false;
}

uint32_t OspreyProcessingElement::FindInstNumber(const InstructionState* instance) const {
  // Returns 0 both for the first instruction and for one not held here, so callers that must tell
  // these cases apart use the bool overload.
  uint32_t n = 0;
  FindInstNumber(instance, n);
  return n;
}

void OspreyProcessingElement::ProcessIncomingMessages() {
  uint32_t count = 0;
  distinctScratch.clear();
  // count includes the messages skipped below because their instance has moved to another element,
  // so actualInputsPerCycle counts every received message.
  for (std::size_t k = 0; k < receivedMessages.size(); ++k) {
    ++count;
    const TrellisMessage* m = static_cast<const TrellisMessage*>(receivedMessages[k].get());
    TrellisNetworkedComponent* dst = m->dst.dst;
    TRELLIS_ASSERT(dst != nullptr && dst->IsA(Trellis::InstructionState));
    InstructionState* inst = static_cast<InstructionState*>(dst);
    // A message for an instance no longer on this element takes no table line and no statistics
    // here.
    if (inst->currentProcessingElement != this) continue;
    const unsigned input = m->dst.inputNumber;
    // Records how many values were already queued at the destination input, or 0 for an input
    // number past the instance's queues.
    options->valuesWaitingAtInstruction.Increment(input < inst->inputQueues.size() ? inst->inputQueues[input].size()
                                                                                   : 0);
    MatchingTableIndex key(FindInstNumber(inst), m->value->tag);
    // For OP_tc input 0, the key's thread is replaced by the carried data value, so this input's
    // line is keyed on that value rather than on the message's own thread; the missMap entry below
    // uses the same changed tag.
    if (inst->inst->opcode == OP_tc && input == 0) {
      TRELLIS_ASSERT(m->value->Class() == Trellis::Value);
      key.tag.thread = static_cast<ThreadID>(
          static_cast<uint32_t>(static_cast<const TrellisDataValue*>(m->value.get())->value));
    }
    // A miss on writing the key is noted in missMap under the tag and instruction id, so that
    // ExecuteInstructions can mark the firing that consumes it; hits and misses together feed
    // queueMissRate.
    const MatchingCache::WriteResult r = matchingCache.Write(key, 0);
    if (r.status == MatchingCache::Miss) {
      missMap[std::make_pair(key.tag, static_cast<int32_t>(inst->inst->id))] = true;
      ++options->queueMisses;
    } else {
      ++options->queueHits;
    }
    // The linear search keeps distinctScratch free of duplicates, so its size is the cycle's count
    // of distinct destination instances.
    if (std::find(distinctScratch.begin(), distinctScratch.end(), inst) == distinctScratch.end())
      distinctScratch.push_back(inst);
  }
  // Recorded every time the step runs, even with no messages, so empty cycles weigh on the mean.
  options->inputQueueLength.Increment(matchingCache.CountValidLines());
  // With nothing received the core's step has nothing to do (and its
  // working storage is set up at the first message instead).
  if (receivedMessages.empty()) return;
  options->distinctInstructionInputsPerCycle.Increment(distinctScratch.size());
  options->actualInputsPerCycle.Increment(count);
  AbstractProcessingElement::ProcessIncomingMessages();
}

// ---- Invocations and firing -----------------------------------------------------------------------

AbstractProcessingElement::Fireable::Ref OspreyProcessingElement::NewFireable(InstructionState* i,
                                                                              Instruction::InputSet&& in,
                                                                              const QueueLocationList& inputLocations,
                                                                              unsigned invocationSet,
                                                                              const ArrivalInterval& arrivalInfo) {
  // The tag copied to inputTag comes from the first input of the invocation set, or from the
  // second for OP_tc, and that input must hold a value; EnqueueFireable orders by this tag and
  // WaveIsOpen judges by it.
  OspreyFireable* f = new OspreyFireable(i, in, inputLocations, invocationSet, arrivalInfo);
  Fireable::Ref ref(f);
  const Instruction* inst = i->inst;
  TRELLIS_ASSERT(invocationSet < inst->invocationSets.size());
  const std::vector<uint32_t>& listed = inst->invocationSets[invocationSet].inputs;
  const std::size_t pick = inst->opcode == OP_tc ? 1 : 0;
  TRELLIS_ASSERT(pick < listed.size() && listed[pick] < in.size() && in[listed[pick]].isValid());
  f->inputTag = in[listed[pick]]->tag;
  return ref;
}

void OspreyProcessingElement::EnqueueFireable(Fireable::Ref f) {
  OspreyFireable* of = AsOsprey(f);
  const Instruction* inst = of->inst->inst;
  // The arrival spread, end minus start of the arrival interval, is recorded only when the set has
  // more than one input.
  if (inst->invocationSets[of->invocationSet].inputs.size() > 1)
    options->argumentArrivalInterval.Increment(of->arrivalInfo.end - of->arrivalInfo.start);
  const Wave wave = of->inputTag.wave;
  // Ascending waves, equal waves in queueing order: the common case appends.
  if (fireQueue.empty() || AsOsprey(fireQueue.back())->inputTag.wave <= wave) {
    fireQueue.push_back(std::move(f));
    return;
  }
  // Otherwise the new entry goes after every entry whose wave is not above its own, keeping equal
  // waves in arrival order: waves 1, 3, 5 plus a new 3 become 1, 3, 3, 5.
  auto it = fireQueue.begin();
  while (it != fireQueue.end() && AsOsprey(*it)->inputTag.wave <= wave) ++it;
  fireQueue.insert(it, std::move(f));
}

bool OspreyProcessingElement::WaveIsOpen(const OspreyFireable* f) {
  // The application of the invocation's own tag judges its wave.
  const long application = f->inputTag.asid;
  // The judge for each application is looked up once and cached in waveJudges, which grows as
  // needed; an application whose memory interface is not a MemoryInterface ends the run.
  if (application < 0 || static_cast<std::size_t>(application) >= waveJudges.size() ||
      waveJudges[static_cast<std::size_t>(application)] == nullptr) {
    TrellisNetworkedComponent* mi = GetMemoryInterface(application);
    const MemoryInterface* judge = dynamic_cast<const MemoryInterface*>(mi);
    if (judge == nullptr)
      SIM_CRASH("Application %ld has no wave-ordered memory interface to tell %s whether a wave is open\n",
                application, FullName().c_str());
    if (waveJudges.size() <= static_cast<std::size_t>(application))
      waveJudges.resize(static_cast<std::size_t>(application) + 1, nullptr);
    waveJudges[static_cast<std::size_t>(application)] = judge;
  }
  return waveJudges[static_cast<std::size_t>(application)]->IsOpenWave(f->inputTag);
}

void OspreyProcessingElement::ExecuteInstructions() {
  // Scans in fireQueue order: entries of closed waves are set aside and requeued at the end, and
  // the scan stops at the first open entry that finds the output queue full or no execute slot
  // left.
  setAsideScratch.clear();
  OspreyPESimulator* sim = GetSimulator();
  std::size_t k = 0;
  // Every entry before k has fired or been set aside.
  for (; k < fireQueue.size(); ++k) {
    Fireable::Ref f = fireQueue[k];
    OspreyFireable* of = AsOsprey(f);
    if (!WaveIsOpen(of)) {
      setAsideScratch.push_back(f);
      continue;
    }
    // A full output queue stops all firing for this cycle without counting a conflict.
    if (outputQueue.size() >= options->maxOutputQueueLength) break;
    // Running out of execute slots counts one conflict and ends the scan; executeSlots holds
    // executePerCycle slots.
    if (!executeSlots.CanTake(0)) {
      RecordExecutionConflict();
      break;
    }
    executeSlots.Take(0);
    // An instance that has left this element has no line here; number 0
    // would name another instance's line.
    uint32_t number = 0;
    if (FindInstNumber(of->inst, number)) matchingCache.Invalidate(MatchingTableIndex(number, of->inputTag));
    // The miss noted at arrival under (tag, instruction id) is consumed here and marks the firing,
    // which EnqueueOutput may then delay by queueFetchDelay; the erase keeps one miss from marking
    // a later firing with the same key.
    MissMap::iterator miss = missMap.find(std::make_pair(of->inputTag, static_cast<int32_t>(of->inst->inst->id)));
    of->matchTableMiss = miss != missMap.end() && miss->second;
    if (miss != missMap.end()) missMap.erase(miss);

    const std::size_t queued = fireQueue.size();
    ExecuteOneInstruction(f);
    // Firing hands messages on; nothing it starts queues an invocation here.
    TRELLIS_ASSERT(fireQueue.size() == queued && fireQueue[k] == f);

    // A firing with messages still to send joins the output path, possibly through delayBuffer;
    // one with none left is done once fireQueue drops it.
    if (!of->OutputFinished()) EnqueueOutput(OspreyFireableRef(of));
    if (of->inst->inst->opcode == OP_tc) sim->RecordOpenStoreBuffer();

    // left counts the entries after this one that are still queued. None left counts an
    // empty-queue fire, and anything beyond executePerCycle counts as ALU conflicts, so 5 left
    // with executePerCycle 1 adds 4.
    const std::size_t left = fireQueue.size() - (k + 1);
    if (left == 0) ++options->emptyFireQueueFires;
    if (left > options->executePerCycle) options->aluConflicts += static_cast<uint32_t>(left - options->executePerCycle);
  }
  // Removes every fired and set-aside entry in front of k; the set-aside entries survive through
  // the references held in setAsideScratch.
  fireQueue.erase(fireQueue.begin(), fireQueue.begin() + static_cast<std::ptrdiff_t>(k));
  // Requeued entries pass through EnqueueFireable, so they return in wave order among the unfired
  // ones.
  for (Fireable::Ref& f : setAsideScratch) EnqueueFireable(f);
  setAsideScratch.clear();
  // The histogram gets the length left after firing and requeueing.
  options->fireQueueLength.Increment(fireQueue.size());
}

void OspreyProcessingElement::RecordInstructionExecution(const Fireable::Ref& f, long application) {
  OspreyInstructionState* state = AsOspreyInstructionState(f->inst);
  TRELLIS_ASSERT(state != nullptr);
  OspreyFireable* of = AsOsprey(f);
  OspreyPESimulator* sim = GetSimulator();
  ++visInstructionsExecuted;
  sim->CountDomainInstructionExecuted(this);
  // Fanout is the number of messages grouped on the fireable at the moment of this call.
  options->instructionFanout.Increment(of->MessagesLeft());
  options->instructionFanin.Increment(state->inst->invocationSets[f->invocationSet].inputs.size());
  // An instance that is placed but not yet run, and not prefetched, counts as a trellis miss: a
  // capacity miss if it ran before, a compulsory miss if it never did. The flag on the fireable
  // lets EnqueueOutput add trellisMissDelay, and the outcome is judged before RecordExecution is
  // called on the instance.
  if (state->placedButNotExecuted && !state->prefetched) {
    sim->RecordTrellisOutcome(state->executedAtLeastOnce ? OspreyPESimulator::CapacityTrellisMiss
                                                         : OspreyPESimulator::CompulsoryTrellisMiss);
    of->trellisMissDelay = true;
  } else {
    sim->RecordTrellisOutcome(OspreyPESimulator::TrellisHit);
  }
  state->RecordExecution();
  SimpleProcessingElement::RecordInstructionExecution(f, application);
}

void OspreyProcessingElement::RecordExecutionConflict() { GetSimulator()->RecordExecutionConflict(this); }

// ---- The instruction store -------------------------------------------------------------------------

void OspreyProcessingElement::AddInstruction(OspreyInstructionState* inst) {
  // An instance may be placed on only one element; its index in instructions becomes its
  // matching-table number.
  TRELLIS_ASSERT(inst != __null);
  TRELLIS_ASSERT(!inst->IsPlaced());
  inst->AttachToProcessingElement(this);
  instructions.push_back(inst);
}

void OspreyProcessingElement::RemoveInstruction(OspreyInstructionState* inst) {
  // A removed instance is reattached to the simulator's uncached element; erasing it shifts the
  // numbers of every later instruction down by one.
  inst->DetachFromProcessingElement();
  inst->AttachToProcessingElement(GetSimulator()->UncachedElement());
  auto it = std::find(instructions.begin(), instructions.end(), static_cast<InstructionState*>(inst));
  const bool foundIt = it != instructions.end();
  TRELLIS_ASSERT(foundIt);
  instructions.erase(it);
}

bool OspreyProcessingElement::InstructionPresent(const OspreyInstructionState* inst) const {
  return std::find(instructions.begin(), instructions.end(), static_cast<const InstructionState*>(inst)) !=
         instructions.end();
}

// ---- The output path ---------------------------------------------------------------------------------

void OspreyProcessingElement::EnqueueOutputMessage(const Fireable::Ref& f, TrellisMessageConstRef m) {
  // messagesProduced counts every message, while outputsProduced counts only those left for the
  // output ports after magic routing.
  ++options->messagesProduced;
  TrellisNetworkedComponent* src = m->src.src;
  TRELLIS_ASSERT(src != nullptr && src->IsA(Trellis::OspreyProcessingElementComponent));
  TrellisNetworkedComponent* dst = m->dst.dst;
  OspreyInstructionState* dstInst = nullptr;
  if (dst != nullptr && dst->IsA(Trellis::InstructionState)) dstInst = AsOspreyInstructionState(dst);
  // A message goes to self when its destination instance lives on the sending element.
  if (dstInst != nullptr && dstInst->currentProcessingElement == src) ++options->messagesToSelf;

  OspreyPESimulator* sim = GetSimulator();
  // With magic data routing, data values skip the network: they go straight to the destination's
  // current holder, or after magicDataDelay through magicDelayQueue, stamped with a rising
  // sequence number.
  if (sim->MagicDataRouting() && m->value->Class() == Trellis::Value) {
    TRELLIS_ASSERT(dstInst != nullptr);
    if (options->magicDataDelay != 0) {
      // The queue's present is moved to this cycle before pushing an item due magicDataDelay
      // cycles later, and the element is booked to wake then.
      magicDelayQueue.AdvancePresent(Now());
      magicDelayQueue.Push(MagicItem(delaySequence++, m), Now() + options->magicDataDelay);
      Schedule(options->magicDataDelay);
      return;
    }
    HolderOf(dstInst)->MagicReceive(m);
    return;
  }
  // Under magic memory routing, memory requests go straight to the simulator with location (0, 0).
  if (sim->MagicMemoryRouting() && m->value->IsA(Trellis::MemoryRequest)) {
    sim->MagicMemoryReceive(m, Location(0, 0));
    return;
  }
  ++options->outputsProduced;
  // Every other message joins the fireable's group for its source output.
  AsOsprey(f)->AddMessage(m);
}

OspreyProcessingElement* OspreyProcessingElement::HolderOf(InstructionState* inst) {
  // Gives the element an instance currently sits on, after asserting that it is an Osprey element
  // so the cast holds.
  AbstractProcessingElement* pe = inst->currentProcessingElement;
  TRELLIS_ASSERT(pe != nullptr && pe->IsA(Trellis::OspreyProcessingElementComponent));
  return static_cast<OspreyProcessingElement*>(pe);
}

void OspreyProcessingElement::EnqueueOutput(const OspreyFireableRef& f) {
  // The delays add up: a trellis miss (not for OP_tc) gives trellisMissDelay, and a matching-table
  // miss adds queueFetchDelay, each only when its flag is on; with both, 32 and 10 make 42 cycles.
  uint32_t delay = 0;
  if (f->trellisMissDelay && options->addTrellisMissDelay && f->inst->inst->opcode != OP_tc) {
    ++options->trellisMissDelayed;
    delay = options->trellisMissDelay;
  }
  if (f->matchTableMiss && options->addMatchTableMissDelay) {
    ++options->matchTableDelayed;
    delay += options->queueFetchDelay;
  }
  // A delayed firing waits in delayBuffer, stamped with a rising sequence number, and the element
  // wakes when it is due; EnqueueDelayedOutputs then moves it to outputQueue.
  if (delay != 0) {
    delayBuffer.AdvancePresent(Now());
    delayBuffer.Push(DelayedItem(delaySequence++, f), Now() + delay);
    Schedule(delay);
    return;
  }
  outputQueue.push_back(f);
}

void OspreyProcessingElement::EnqueueDelayedOutputs() {
  // Due firings are sorted by DelayedItem's ordering before joining outputQueue, behind anything
  // ExecuteInstructions queued this cycle.
  if (delayBuffer.GetSize() == 0) return;
  dueFireables.clear();
  delayBuffer.PopAllDue(Now(), [this](const DelayedItem& d) { dueFireables.push_back(d); });
  std::sort(dueFireables.begin(), dueFireables.end());
  for (const DelayedItem& d : dueFireables) outputQueue.push_back(d.item);
  dueFireables.clear();
}

void OspreyProcessingElement::SendMagicMessages() {
  // The destination's holder is looked up at delivery, so an instance that moved during the delay
  // is reached on its new element.
  if (magicDelayQueue.GetSize() == 0) return;
  dueMagic.clear();
  magicDelayQueue.PopAllDue(Now(), [this](const MagicItem& d) { dueMagic.push_back(d); });
  std::sort(dueMagic.begin(), dueMagic.end());
  for (const MagicItem& d : dueMagic) {
    TrellisNetworkedComponent* dst = d.item->dst.dst;
    TRELLIS_ASSERT(dst != nullptr && dst->IsA(Trellis::InstructionState));
    HolderOf(static_cast<InstructionState*>(dst))->MagicReceive(d.item);
  }
  dueMagic.clear();
}

void OspreyProcessingElement::FillOutputPorts() {
  // Ports are filled in order, each free one taking the front of outputQueue; busy ports are
  // skipped, and the loop stops once the queue empties.
  for (PEOutputPort& port : outputPorts) {
    if (outputQueue.empty()) return;
    if (!port.Free()) continue;
    port.Fill(outputQueue.front());
    outputQueue.pop_front();
  }
}

void OspreyProcessingElement::PrepareToSend() {
  FillOutputPorts();
  // Recorded after filling, so the histogram sees what still waits for a port.
  options->outputQueueLength.Increment(outputQueue.size());
  for (PEOutputPort& port : outputPorts) {
    // A port loads its firing's next group only once its buffers are empty, so each port sends one
    // output's group at a time.
    if (port.Free() || !port.buffers.empty() || port.fireable->OutputFinished()) continue;
    OspreyFireable::Group& group = port.fireable->FirstGroup();
    port.LoadMessages(group.begin(), group.end());
    port.fireable->EraseFirstGroup();
  }
}

void OspreyProcessingElement::SendMessages() {
  // The simulator and the element's cluster are looked up only when some port has buffers to send;
  // every non-empty buffer is reset for sending and then sent with the cluster.
  OspreyPESimulator* sim = nullptr;
  Component* cluster = nullptr;
  for (PEOutputPort& port : outputPorts) {
    if (port.Free() || port.buffers.empty()) continue;
    if (sim == nullptr) {
      sim = GetSimulator();
      cluster = sim->ClusterOf(this);
      TRELLIS_ASSERT(cluster != nullptr);
    }
    for (MessageBuffer& b : port.buffers) {
      if (b.isEmpty()) continue;
      sim->ResetMessageForSend(b.Read().static_downcast<const TrellisMessage>());
      SendBufferedMessage(cluster, &b);
    }
  }
}

void OspreyProcessingElement::CleanupOutputBuffers() {
  for (PEOutputPort& port : outputPorts) {
    // After cleanup, a port that is still busy keeps the element scheduled for the next cycle; a
    // freed port must hold no buffers.
    port.Cleanup();
    if (!port.Free())
      Schedule(1);
    else
      TRELLIS_ASSERT(port.buffers.empty());
  }
}

void OspreyProcessingElement::DumpWaitingOutputs() {
  for (const TrellisMessageConstRef& m : outputs) (void)m;
}

// ---- The cycle --------------------------------------------------------------------------------------

bool OspreyProcessingElement::DoStartCycle() {
  // The step order matters. Due magic deliveries join receivedMessages before they are processed
  // this cycle, and firing comes before the release of delayed outputs, so those join outputQueue
  // behind this cycle's undelayed ones. Ports are filled and loaded before sending.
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
  // The element stays scheduled while invocations or outputs wait; pending delays already booked
  // their own wake-ups when they were pushed.
  if (!fireQueue.empty() || !outputQueue.empty()) Schedule(1);
  return true;
}
