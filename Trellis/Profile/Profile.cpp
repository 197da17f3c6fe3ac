#include "Trellis/Profile/Profile.h"

#include <cstdio>
#include <vector>

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Util/Assert.h"
#include "Util/File.h"
#include "Util/SimOutput.h"

namespace {
const char* const kInstrNodesBanner = "/************* InstrNodes *************/\n";
const char* const kCacheLineNodesBanner = "/************* CacheLineNodes *************/\n";
const char* const kOpndArcsBanner = "/************* OpndArcs *************/\n";
const char* const kMemoryAccessArcsBanner = "/************* MemoryAccessArcs *************/\n";
const char* const kTemporalArcsBanner = "/************* TemporalArcs *************/\n";

enum Section { NONE, INSTR_NODES, CACHE_LINE_NODES, OPND_ARCS, MEMORY_ACCESS_ARCS, TEMPORAL_ARCS };
}  // namespace

OpndArc::OpndArc(Node* s, Node* d, int32_t w) : Arc(w) {
  TRELLIS_ASSERT(s != nullptr && s->IsInstrNode());
  TRELLIS_ASSERT(d != nullptr && d->IsInstrNode());
  src = static_cast<InstrNode*>(s);
  dst = static_cast<InstrNode*>(d);
}

MemoryAccessArc::MemoryAccessArc(Node* d, Node* i, int32_t w) : Arc(w) {
  TRELLIS_ASSERT(d != nullptr && d->IsCacheLineNode());
  TRELLIS_ASSERT(i != nullptr && i->IsInstrNode());
  data = static_cast<CacheLineNode*>(d);
  instr = static_cast<InstrNode*>(i);
}

Profile::Profile() : window{-1, -1} {}

Profile::Profile(std::string fileName) : Profile() {
  if (!fileName.empty()) ReadFromFile(fileName);
}

// Nodes and arcs live as long as the run; a profile is not destroyed while
// one runs.
Profile::~Profile() {}

ExecutionProfile* Profile::NewExecutionProfile() { return new Profile(); }

void Profile::Initialize(SimpleSimulator::Application* application, int initVal) {
  TRELLIS_ASSERT(application != nullptr && application->instructions != nullptr);
  const std::vector<Instruction*> code = application->instructions->instructions;
  for (Instruction* inst : code) {
    if (inst == nullptr) continue;
    if (FindInstrNode(inst->id) == nullptr) {
      SIM_TRACE(Profile, "\tadding node %d\n", int(inst->id));
      AddInstrNode(inst->id, initVal);
    }
    for (const Instruction::OutputState& output : inst->outputs) {
      for (const Instruction::ConsumerState& consumer : output.consumers) {
        const InstructionID c = consumer.inst != nullptr ? consumer.inst->id : consumer.id;
        if (FindInstrNode(c) == nullptr) {
          SIM_TRACE(Profile, "\tadding node %d\n", int(c));
          AddInstrNode(c, initVal);
        }
        if (FindOpndArc(inst->id, c) == nullptr) {
          SIM_TRACE(Profile, "\tadding arc (%d,%d)\n", int(inst->id), int(c));
          AddOpndArc(inst->id, c, initVal);
        }
      }
    }
  }
}

void Profile::AddInstrNode(InstructionID id, int32_t w) {
  if (instrNodes.count(id) == 0) instrNodes[id] = new InstrNode(id, w);
}

void Profile::AddCacheLineNode(DataID id, int32_t w) {
  if (cacheLineNodes.count(id) == 0) cacheLineNodes[id] = new CacheLineNode(id, w);
}

void Profile::AddOpndArc(InstructionID s, InstructionID d, int32_t w) {
  InstrNode* src = FindInstrNode(s);
  InstrNode* dst = FindInstrNode(d);
  TRELLIS_ASSERT(src != nullptr && dst != nullptr);
  OpndArc* arc = new OpndArc(src, dst, w);
  src->opndSuccs.push_back(arc);
  dst->opndPreds.push_back(arc);
  opndArcs.push_back(arc);
}

void Profile::AddTemporalArc(InstructionID earlier, InstructionID later) {
  InstrNode* e = FindInstrNode(earlier);
  InstrNode* l = FindInstrNode(later);
  TRELLIS_ASSERT(e != nullptr && l != nullptr);
  TemporalArc* arc = new TemporalArc(e, l);
  e->temporalSuccs.push_back(arc);
  l->temporalPreds.push_back(arc);
  temporalArcs.push_back(arc);
}

void Profile::AddMemoryAccessArc(DataID d, InstructionID i, int32_t w) {
  CacheLineNode* line = FindCacheLineNode(d);
  InstrNode* instr = FindInstrNode(i);
  TRELLIS_ASSERT(line != nullptr && instr != nullptr);
  MemoryAccessArc* arc = new MemoryAccessArc(line, instr, w);
  instr->memoryAccesses.push_back(arc);
  line->accessors.push_back(arc);
  memoryAccessArcs.push_back(arc);
}

InstrNode* Profile::FindInstrNode(InstructionID id) const {
  auto it = instrNodes.find(id);
  return it == instrNodes.end() ? nullptr : it->second;
}

CacheLineNode* Profile::FindCacheLineNode(DataID id) const {
  auto it = cacheLineNodes.find(id);
  return it == cacheLineNodes.end() ? nullptr : it->second;
}

OpndArc* Profile::FindOpndArc(InstructionID s, InstructionID d) const {
  InstrNode* node = FindInstrNode(s);
  if (node == nullptr) return nullptr;
  for (OpndArc* arc : node->opndSuccs) {
    TRELLIS_ASSERT(arc->IsOpndArc());
    if (arc->dst->id == d) return arc;
  }
  return nullptr;
}

MemoryAccessArc* Profile::FindMemoryAccessArc(DataID d, InstructionID i) const {
  InstrNode* node = FindInstrNode(i);
  if (node == nullptr) return nullptr;
  for (MemoryAccessArc* arc : node->memoryAccesses) {
    TRELLIS_ASSERT(arc->IsMemoryAccessArc());
    if (arc->data->id == d) return arc;
  }
  return nullptr;
}

void Profile::IncrementInstrNode(InstructionID id) {
  InstrNode* node = FindInstrNode(id);
  // Callers seed the graph first; a firing of an unknown instruction gets
  // its node on the spot rather than a wild write.
  if (node == nullptr) {
    AddInstrNode(id, 0);
    node = FindInstrNode(id);
  }
  node->Increment();
}

void Profile::IncrementCacheLineNode(DataID id) {
  CacheLineNode* node = FindCacheLineNode(id);
  if (node == nullptr) {
    AddCacheLineNode(id, 0);
    node = FindCacheLineNode(id);
  }
  node->Increment();
}

void Profile::IncrementOpndArc(InstructionID s, InstructionID d) {
  OpndArc* arc = FindOpndArc(s, d);
  if (arc != nullptr)
    arc->Increment();
  else
    AddOpndArc(s, d, 1);
}

void Profile::IncrementMemoryAccessArc(DataID d, InstructionID i) {
  MemoryAccessArc* arc = FindMemoryAccessArc(d, i);
  if (arc != nullptr)
    arc->Increment();
  else
    AddMemoryAccessArc(d, i, 1);
  IncrementCacheLineNode(d);
}

void Profile::InstructionFiring(long id) { IncrementInstrNode(static_cast<InstructionID>(id)); }

void Profile::DataToken(long src, long dst) {
  const InstructionID s = static_cast<InstructionID>(src);
  const InstructionID d = static_cast<InstructionID>(dst);
  AddInstrNode(s, 0);
  AddInstrNode(d, 0);
  IncrementOpndArc(s, d);
  SIM_TRACE(Profile, "DataToken\n");
}

void Profile::MemoryAccess(long inst, DataID address) {
  const InstructionID i = static_cast<InstructionID>(inst);
  AddInstrNode(i, 0);
  AddCacheLineNode(address, 0);
  IncrementMemoryAccessArc(address, i);
  SIM_TRACE(Profile, "MemoryAccess\n");
}

void Profile::WriteToFile(const std::string& fileName) {
  File f(true);
  if (f.Open(fileName, File::READ_WRITE_FLAGS | O_TRUNC, File::DEFAULT_MODE) != File::SUCCESS)
    SIM_CRASH("Profile: Cannot open profile file, exiting\n");
  f.Print("%s", kInstrNodesBanner);
  for (const auto& entry : instrNodes) f.Print("i%d : %d\n", int(entry.first), int(entry.second->GetWeight()));
  f.Print("%s", kCacheLineNodesBanner);
  for (const auto& entry : cacheLineNodes)
    f.Print("0x%llx : %d\n", static_cast<unsigned long long>(entry.first), int(entry.second->GetWeight()));
  f.Print("%s", kOpndArcsBanner);
  for (OpndArc* arc : opndArcs) {
    TRELLIS_ASSERT(arc->IsOpndArc());
    f.Print("(i%d,i%d) : %d\n", int(arc->src->id), int(arc->dst->id), int(arc->GetWeight()));
  }
  f.Print("%s", kMemoryAccessArcsBanner);
  for (MemoryAccessArc* arc : memoryAccessArcs) {
    TRELLIS_ASSERT(arc->IsMemoryAccessArc());
    f.Print("(i%d,0x%llx) : %d\n", int(arc->instr->id), static_cast<unsigned long long>(arc->data->id),
            int(arc->GetWeight()));
  }
  f.Print("%s", kTemporalArcsBanner);
  for (TemporalArc* arc : temporalArcs) {
    TRELLIS_ASSERT(arc->IsTemporalArc());
    f.Print("(i%d,i%d)\n", int(arc->src->id), int(arc->dst->id));
  }
  if (f.Close() != File::SUCCESS) SIM_CRASH("Profile: Cannot close profile file, exiting\n");
}

void Profile::ReadFromFile(std::string fileName) {
  // Read only: a missing file is an error, never created empty.
  File f(false);
  if (f.Open(fileName, File::READ_FLAGS) != File::SUCCESS)
    SIM_CRASH("Profile: Cannot open profile file, exiting\n");
  Section section = NONE;
  std::string line;
  for (bool last = false; !last;) {
    const File::FileStatus status = f.Read(line, '\n');
    if (status == File::ERROR) SIM_CRASH("Profile: Unsuccessful node line read\n");
    if (status == File::END_OF_FILE) {
      // A last line without a line feed is read as if it had one.
      if (line.empty()) break;
      line += '\n';
      last = true;
    }
    if (line == kInstrNodesBanner) { section = INSTR_NODES; continue; }
    if (line == kCacheLineNodesBanner) { section = CACHE_LINE_NODES; continue; }
    if (line == kOpndArcsBanner) { section = OPND_ARCS; continue; }
    if (line == kMemoryAccessArcsBanner) { section = MEMORY_ACCESS_ARCS; continue; }
    if (line == kTemporalArcsBanner) { section = TEMPORAL_ARCS; continue; }

    // Lines that do not match their section's pattern (blank lines,
    // comments, cut-off lines) are skipped. An arc must name nodes read
    // before it.
    int a = 0, b = 0, w = 0;
    unsigned long long address = 0;
    const char* text = line.c_str();
    switch (section) {
      case NONE:
        break;
      case INSTR_NODES:
        if (std::sscanf(text, "i%d : %d\n", &a, &w) == 2) AddInstrNode(a, w);
        break;
      case CACHE_LINE_NODES:
        if (std::sscanf(text, "0x%llx : %d\n", &address, &w) == 2) AddCacheLineNode(address, w);
        break;
      case OPND_ARCS:
        if (std::sscanf(text, "(i%d,i%d) : %d\n", &a, &b, &w) == 3) {
          if (FindInstrNode(a) == nullptr || FindInstrNode(b) == nullptr)
            SIM_CRASH("Profile: operand arc (i%d,i%d) names an instruction without a node in %s", a, b,
                      fileName.c_str());
          AddOpndArc(a, b, w);
        }
        break;
      case MEMORY_ACCESS_ARCS:
        if (std::sscanf(text, "(i%d,0x%llx) : %d\n", &a, &address, &w) == 3) {
          if (FindInstrNode(a) == nullptr || FindCacheLineNode(address) == nullptr)
            SIM_CRASH("Profile: memory-access arc (i%d,0x%llx) names a node that is missing in %s", a, address,
                      fileName.c_str());
          AddMemoryAccessArc(address, a, w);
        }
        break;
      case TEMPORAL_ARCS:
        if (std::sscanf(text, "(i%d,i%d)\n", &a, &b) == 2) {
          if (FindInstrNode(a) == nullptr || FindInstrNode(b) == nullptr)
            SIM_CRASH("Profile: temporal arc (i%d,i%d) names an instruction without a node in %s", a, b,
                      fileName.c_str());
          AddTemporalArc(a, b);
        }
        break;
    }
  }
  if (f.Close() != File::SUCCESS) SIM_CRASH("Profile: Cannot close profile file, exiting\n");
}
