// The definitions of InstructionList.h. The static dataflow program of one
// application and the table of its dynamic instruction instances.
#include "Trellis/Dataflow/InstructionList.h"

#include <algorithm>
#include <cstring>

#include "Trellis/Dataflow/DataflowSimulator.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Util/File.h"
#include "Util/HostCycleCount.h"
#include "Util/SimOutput.h"

// Sampled host time of all instance look-ups, shared by every list. TimedLookUp adds the ticks of
// each timed call multiplied by kSampledTimingPeriod, so the total estimates the untimed calls as
// well.
InstructionList::MachineTimestampType InstructionList::_hostCyclesInGetInstructionInstance = 0;

// nativeEntry stays null until LoadProgram meets a function record with isNativeEntry set; if
// several records set it, the last one wins.
InstructionList::InstructionList(Component* parent, DataflowSimulator* sim)
    : Component(parent, "NO NAME"), simulator(sim), nativeEntry(nullptr) {}

// The list owns its program: the instructions and the functions (stubs among
// them) that LoadProgram made.
InstructionList::~InstructionList() {
  for (Instruction* inst : instructions) delete inst;
  // Stubs are also in functions, so this loop deletes them too; functionCallStubsByID,
  // functionsByPC and mainEntryFunctionsByPC only point at these same objects.
  for (FunctionInfo* f : functions) delete f;
}

// The simulator argument is unused here. LoadProgram calls this once per record, after
// CheckRecord, so an override only ever sees records whose ids and ports are in range.
Instruction* InstructionList::CreateInstruction(_ENCODED_INSTRUCTION* eInst, DataflowSimulator*) {
  return Instruction::Create(eInst);
}

namespace {
// The name bytes need not end in a NUL: copying stops at the first NUL or after length bytes,
// whichever comes first. A length of 8 holding "main" and four NULs gives "main"; an empty or
// absent name gives "".
std::string NameOf(const _ENCODED_FUNCTION& f) {
  if (f.name.length == 0 || f.name.items == nullptr) return std::string();
  const char* p = reinterpret_cast<const char*>(f.name.items);
  size_t n = 0;
  while (n < f.name.length && p[n] != '\0') ++n;
  return std::string(p, n);
}

// Ends the load when an entry of r's port lists (its producers by input, or
// its consumers by output) names no instruction of the program's count, or
// a port of the other side past the four.
template <class PortLists>
void CheckPortLists(const _ENCODED_INSTRUCTION& r, const PortLists& lists, const char* entry, const char* ownSide,
                    const char* otherSide, uint32_t count) {
  // lists.length is the number of ports on r's own side, and the index is reported as that port.
  // Each entry names another instruction (e.inst) and a port on that instruction's other side
  // (e.type).
  for (uint32_t port = 0; port < lists.length; ++port) {
    const auto& list = lists.items[port];
    for (uint32_t k = 0; k < list.length; ++k) {
      const auto& e = list.items[k];
      // With count 10, an inst of -1 or of 10 both end the load; the sign test comes first so a
      // negative id is judged before the cast.
      if (e.inst < 0 || static_cast<uint32_t>(e.inst) >= count)
        SIM_CRASH(
            "Fluxion program: instruction %ld (line %ld): %s %ld of %s %u is not an instruction of the "
            "program (%u instructions)\n",
            static_cast<long>(r.id), static_cast<long>(r.lineno), entry, static_cast<long>(e.inst), ownSide, port,
            count);
      // The limit of four is the same for every class; CheckPortsAgainstClasses later narrows it
      // to the target's own port count. The cast makes a negative type fail this test too.
      if (static_cast<uint32_t>(e.type) >= 4)
        SIM_CRASH("Fluxion program: instruction %ld (line %ld): %s %ld of %s %u names %s port %u\n",
                  static_cast<long>(r.id), static_cast<long>(r.lineno), entry, static_cast<long>(e.inst), ownSide, port,
                  otherSide, static_cast<unsigned>(e.type));
    }
  }
}
}  // namespace

// The ids and port numbers of one record, before anything is built from it.
void InstructionList::CheckRecord(const _ENCODED_INSTRUCTION& r, uint32_t position, uint32_t count) const {
  // Everything after loading indexes instructions by id, so record 3 carrying id 4 ends the load
  // here.
  if (r.id < 0 || static_cast<uint32_t>(r.id) != position)
    SIM_CRASH("Fluxion program: instruction record %u carries id %ld; ids must equal positions\n", position,
              static_cast<long>(r.id));
  CheckPortLists(r, r.inputs, "producer", "input", "output", count);
  CheckPortLists(r, r.outputs, "consumer", "output", "input", count);
}

namespace {
// Ends the load when port `named` of `target` (an instruction that `inst`
// names as its `entry`) lies past the `count` ports of that side.
void CheckNamedPort(const Instruction* inst, const char* entry, const char* ownSide, unsigned ownPort,
                    const Instruction* target, const char* targetSide, unsigned named, unsigned count) {
  // Ports count from zero: a target with two outputs accepts 0 and 1, and 2 ends the load.
  if (named < count) return;
  SIM_CRASH("Fluxion program: instruction %ld (line %ld, %s): %s %ld of %s %u names %s port %u; instruction %ld "
            "(%s) has %u %ss\n",
            static_cast<long>(inst->id), static_cast<long>(inst->lineno), FxOpCodeName[inst->opcode], entry,
            static_cast<long>(target->id), ownSide, ownPort, targetSide, named, static_cast<long>(target->id),
            FxOpCodeName[target->opcode], count, targetSide);
}
}  // namespace

// Runs only after every instruction is built, because it needs each target's class port counts. It
// indexes instructions by id, which CheckRecord tied to positions.
void InstructionList::CheckPortsAgainstClasses() const {
  for (const Instruction* inst : instructions) {
    for (const Instruction::InputState& in : inst->inputs)
      for (const Instruction::ProducerState& p : in.producers) {
        const Instruction* producer = instructions[static_cast<size_t>(p.id)];
        CheckNamedPort(inst, "producer", "input", in.inputType, producer, "output", p.outputType,
                       producer->outputCount);
      }
    for (const Instruction::OutputState& out : inst->outputs)
      for (const Instruction::ConsumerState& c : out.consumers) {
        const Instruction* consumer = instructions[static_cast<size_t>(c.id)];
        CheckNamedPort(inst, "consumer", "output", out.outputType, consumer, "input", c.inputType,
                       consumer->inputCount);
      }
  }
}

namespace {
// One arc as one side names it: producer and its output port, consumer and its input port.
struct NamedArc {
  int64_t producer;
  unsigned output;
  int64_t consumer;
  unsigned input;
  // Lexicographic order on producer, output, consumer and input. std::sort and std::binary_search
  // in Names both rely on it, and two arcs are equal only when all four fields are.
  bool operator<(const NamedArc& o) const {
    if (producer != o.producer) return producer < o.producer;
    if (output != o.output) return output < o.output;
    if (consumer != o.consumer) return consumer < o.consumer;
    return input < o.input;
  }
};

// arcs must already be sorted by NamedArc's operator<. A duplicated arc is still found.
bool Names(const std::vector<NamedArc>& arcs, const NamedArc& arc) {
  return std::binary_search(arcs.begin(), arcs.end(), arc);
}
}  // namespace

// Each list is gathered into one sorted vector, and every entry of the other list is then
// binary-searched in it. This costs O(E log E) for E entries instead of matching the lists
// pairwise.
void InstructionList::WarnOfUnmirroredArcs() const {
  // Every arc appears twice: among the producer's consumers and among the
  // consumer's producers. Values travel by the consumer lists, so an arc that
  // one side lacks is dropped or never awaited; the load goes on regardless.
  std::vector<NamedArc> byConsumers, byProducers;
  for (const Instruction* inst : instructions) {
    for (const Instruction::OutputState& out : inst->outputs)
      for (const Instruction::ConsumerState& c : out.consumers)
        byConsumers.push_back({inst->id, out.outputType, c.id, c.inputType});
    for (const Instruction::InputState& in : inst->inputs)
      for (const Instruction::ProducerState& p : in.producers)
        byProducers.push_back({p.id, p.outputType, inst->id, in.inputType});
  }
  // Both sorts must finish before any lookup, since Names searches with binary_search.
  std::sort(byConsumers.begin(), byConsumers.end());
  std::sort(byProducers.begin(), byProducers.end());
  for (const Instruction* inst : instructions) {
    for (const Instruction::InputState& in : inst->inputs)
      for (const Instruction::ProducerState& p : in.producers)
        if (!Names(byConsumers, {p.id, p.outputType, inst->id, in.inputType})) {
          SIM_WARN("Fluxion program: instruction %ld (line %ld, %s): input %u names producer %ld output %u, "
                   "whose consumers do not name it; the producer and consumer lists disagree\n",
                   static_cast<long>(inst->id), static_cast<long>(inst->lineno), FxOpCodeName[inst->opcode],
                   static_cast<unsigned>(in.inputType), static_cast<long>(p.id), static_cast<unsigned>(p.outputType));
          // The return ends the whole check, so a program with many mismatches gives exactly one
          // warning.
          return;
        }
    for (const Instruction::OutputState& out : inst->outputs)
      for (const Instruction::ConsumerState& c : out.consumers)
        if (!Names(byProducers, {inst->id, out.outputType, c.id, c.inputType})) {
          SIM_WARN("Fluxion program: instruction %ld (line %ld, %s): output %u names consumer %ld input %u, "
                   "whose producers do not name it; the producer and consumer lists disagree\n",
                   static_cast<long>(inst->id), static_cast<long>(inst->lineno), FxOpCodeName[inst->opcode],
                   static_cast<unsigned>(out.outputType), static_cast<long>(c.id), static_cast<unsigned>(c.inputType));
          return;
        }
  }
}

// The steps depend on their order. Stubs must exist before instructions can join them. Every
// instruction must exist before functions are read off by position. Ports are checked and resolved
// only once the whole program is built.
void InstructionList::LoadProgram(_ENCODED_PROGRAM* program) {
  const uint32_t nInstructions = program->instructions.length;

  // 1. Functions and call stubs.
  for (uint32_t i = 0; i < program->functions.length; ++i) {
    const _ENCODED_FUNCTION& rec = program->functions.items[i];
    FunctionInfo* f;
    // A nonzero stubID marks a call stub, which is also indexed by its id so that step 2 can
    // attach the stub's instructions.
    if (rec.stubID != 0) {
      FunctionCallStub* stub = new FunctionCallStub(rec.stubID, NameOf(rec), rec.pc);
      functionCallStubsByID[rec.stubID] = stub;
      f = stub;
    } else {
      f = new FunctionInfo(NameOf(rec), rec.pc);
    }
    // A later record with the same pc replaces this entry, while functions keeps both records.
    functionsByPC[rec.pc] = f;
    // In Splash compatibility mode the record's isMain flag decides. Otherwise every non-stub
    // function counts as a main entry, even one whose isMain is 0.
    bool isMainEntry = simulator->SplashCompatibility() ? rec.isMain != 0 : rec.stubID == 0;
    if (isMainEntry) {
      mainEntryFunctionsByPC[rec.pc] = f;
      f->isMain = true;
    }
    f->firstInstruction = rec.firstInstruction;
    if (rec.isNativeEntry != 0) {
      f->isNativeEntry = true;
      nativeEntry = f;
    }
    functions.push_back(f);
  }

  if (SIM_IF_TRACE(InstructionList)) {
    for (const auto& e : functionsByPC)
      SimOutput::_Trace(true, __FILE__, __LINE__, "0x%llx -> %s @ 0x%llx %p\n", static_cast<unsigned long long>(e.first),
                        e.second->name.c_str(), static_cast<unsigned long long>(e.second->pc),
                        static_cast<const void*>(e.second));
  }

  // 2. Instructions.
  instructions.reserve(nInstructions);
  for (uint32_t i = 0; i < nInstructions; ++i) {
    _ENCODED_INSTRUCTION* rec = &program->instructions.items[i];
    // The record is checked before anything is built from it, so a bad id or port ends the load
    // first.
    CheckRecord(*rec, i, nInstructions);
    Instruction* inst = CreateInstruction(rec, simulator);
    if (rec->stubID != 0) {
      auto found = functionCallStubsByID.find(rec->stubID);
      FunctionCallStub* stub = found == functionCallStubsByID.end() ? nullptr : found->second;
      if (stub == nullptr)
        SIM_CRASH("Fluxion program: instruction %ld (line %ld) belongs to call stub %ld, which the program "
                  "does not define\n",
                  static_cast<long>(rec->id), static_cast<long>(rec->lineno), static_cast<long>(rec->stubID));
      // A stub instruction whose opcode is neither the receive nor the send opcode stays in the
      // program but joins no stub.
      if (inst->opcode == FunctionCallStub::receiveOpcode)
        stub->AddReceive(inst);
      else if (inst->opcode == FunctionCallStub::sendOpcode)
        stub->AddSend(inst);
    }
    instructions.push_back(inst);
    // A pc of 0 is not indexed. A later instruction with the same pc replaces the earlier one.
    if (inst->pc != 0) instructionsByPC[inst->pc] = inst;
  }

  // 3. Sources and sinks of every function.
  const int32_t n = static_cast<int32_t>(instructions.size());
  for (size_t index = 0; index < functions.size(); ++index) {
    FunctionInfo* f = functions[index];
    // A function is the positional run starting at firstInstruction: input-opcode instructions
    // (its sources), then any others, then output-opcode instructions (its sinks). If positions 5
    // to 9 hold input, input, add, output, output, then 5 and 6 are sources and 8 and 9 are sinks.
    int32_t first = f->firstInstruction;
    // Checked before the trace reads instructions[first].
    if (first < 0 || first >= n)
      SIM_CRASH("Fluxion program: function %s starts at instruction %ld, outside the program (%ld "
                "instructions)\n",
                f->name.c_str(), static_cast<long>(first), static_cast<long>(n));
    SIM_TRACE(InstructionList, "Func %d:%s first is %d type %s\n", static_cast<int>(index), f->name.c_str(),
              static_cast<int>(first), FxOpCodeName[instructions[first]->opcode]);
    int32_t count = 0;
    while (first + count < n && instructions[first + count]->opcode == FunctionInfo::inputOpcode) {
      f->AddSource(instructions[first + count]);
      ++count;
    }
    while (first + count < n && instructions[first + count]->opcode != FunctionInfo::outputOpcode) ++count;
    SIM_TRACE(InstructionList, "=== %d\n", static_cast<int>(n));
    // Reaching n means the middle scan ran off the program without meeting an output opcode.
    if (first + count >= n)
      SIM_CRASH("Fluxion program: function %s (first instruction %ld) has no isret instruction before the end "
                "of the program\n",
                f->name.c_str(), static_cast<long>(first));
    while (first + count < n && instructions[first + count]->opcode == FunctionInfo::outputOpcode) {
      f->AddSink(instructions[first + count]);
      ++count;
    }
  }

  // A stub returns seven results and the wave token through its sends.
  for (const auto& entry : functionCallStubsByID) {
    FunctionCallStub* stub = entry.second;
    // Only the sends are counted; a stub's receives are not checked.
    if (stub->sends.size() < FunctionCallStub::kRequiredSends)
      SIM_CRASH("Fluxion program: call stub %s (stub %d) has %zu stub_send instructions; a stub needs at "
                "least %u\n",
                stub->name.c_str(), static_cast<int>(stub->stubID), stub->sends.size(),
                FunctionCallStub::kRequiredSends);
  }

  // 4. Producers and consumers to instructions.
  CheckPortsAgainstClasses();
  // This only warns: the load goes on with the lists as they are.
  WarnOfUnmirroredArcs();
  // Port numbers were checked against the class counts just before, so each mapping sees only
  // ports that exist.
  for (Instruction* inst : instructions) inst->MapConsumersAndProducers(this);

  if (SIM_IF_TRACE(InstructionList)) {
    SimOutput::_Trace(true, __FILE__, __LINE__, "Functions : \n");
    std::string s;
    for (const auto& e : functionsByPC)
      SimOutput::_Trace(true, __FILE__, __LINE__, e.second->stubID != 0 ? "STUB %s" : "FUNCTION %s",
                        e.second->ToString(s));
  }
}

// Only the LookUp itself is timed. With a period of 100, a call taking 40 ticks adds 4000.
InstructionState* InstructionList::TimedLookUp(const Instruction* inst, uint32_t instanceNumber) const {
  // Host time sampled as in InstructionState::Match.
  const uint64_t start = Util::GetMachineTimestamp();
  InstructionState* result = LookUp(inst, instanceNumber);
  _hostCyclesInGetInstructionInstance += (Util::GetMachineTimestamp() - start) * Util::kSampledTimingPeriod;
  return result;
}

// Row calls this only for numbers at or past kDirectRows. The const_cast hands a mutable row out
// of a const method.
std::vector<InstructionState*>* InstructionList::FarRow(uint32_t instanceNumber) const {
  auto it = instructionInstances.find(static_cast<int32_t>(instanceNumber));
  return it == instructionInstances.end() ? nullptr : const_cast<std::vector<InstructionState*>*>(&it->second);
}

void InstructionList::SetInstructionInstance(Instruction* inst, uint32_t instanceNumber, InstructionState* state) {
  // operator[] creates an empty row on first use. std::map nodes never move, so the pointer stored
  // in directRows stays valid as other rows are added.
  std::vector<InstructionState*>& v = instructionInstances[static_cast<int32_t>(instanceNumber)];
  if (instanceNumber < kDirectRows) {
    // directRows grows only up to the highest number set so far, padded with null. Setting
    // instance 5 first gives six entries with rows 0 to 4 null, which Row reports as missing.
    if (directRows.size() <= instanceNumber) directRows.resize(instanceNumber + 1, nullptr);
    directRows[instanceNumber] = &v;
  }
  size_t id = static_cast<size_t>(inst->id);
  // The row grows to id + 1, padded with null. Each (instance, instruction) pair may be set only
  // once, as the assertion demands.
  if (v.size() < id + 1) v.resize(id + 1, nullptr);
  TRELLIS_ASSERT(v[id] == nullptr);
  v[id] = state;
}

// Dumps in ascending instance number, then in ascending instruction id, skipping empty slots. The
// one string s is reused for every ToString call.
void InstructionList::DumpInstructions(File& f) {
  std::string s;
  for (const auto& entry : instructionInstances)
    for (InstructionState* state : entry.second)
      if (state != nullptr) f.Print("%s\n", state->ToString(s));
}

// A linear scan in load order that returns the first function with that pc. functionsByPC keeps
// the last one, so the two can differ when functions share a pc.
FunctionInfo* InstructionList::FindFunctionByPC(PC pc) const {
  for (FunctionInfo* f : functions)
    if (f->pc == pc) return f;
  return nullptr;
}

// Only functions chosen as main entries during LoadProgram are found here.
FunctionInfo* InstructionList::FindMainEntryFunctionByPC(PC pc) const {
  auto it = mainEntryFunctionsByPC.find(pc);
  return it == mainEntryFunctionsByPC.end() ? nullptr : it->second;
}
